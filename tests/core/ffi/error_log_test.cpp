// The error log as the application reads and empties it: through the C
// entries, on the log file of a temporary home, with or without a notebook.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/daemon/error_log.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorLogEntry;

// The error a failed call's status carries (none when it did not fail); the
// status's buffer is freed.
ffi::FfiError status_error(MwCallStatus& status) {
  const Finished failed{.code = status.code, .bytes = std::string(ffi::abi::bytes_of(status.error_buf))};
  ffi::abi::release(status.error_buf);
  return status.code == 1 ? failed.error() : ffi::FfiError{};
}

std::string log_line(int n) {
  return R"({"timestamp":"t)" + std::to_string(n) + R"(","error_type":"discovery","message":"m)" + std::to_string(n) +
         R"(","context":"c)" + std::to_string(n) + R"("})" + "\n";
}

class ErrorLogBoundary : public BoundaryTest {
 protected:
  void SetUp() override {
    const auto path = daemon::error_log_path(paths_);
    ASSERT_TRUE(path);
    log_ = *path;
    // The log lies in the data directory the object names before any
    // notebook is open.
    const auto data = core_->core->data_dir();
    ASSERT_TRUE(data) << data.error().display();
    ASSERT_EQ(log_, *data / "errors.log");
  }

  void write_log(const std::string& text) {
    fs::create_directories(log_.parent_path());
    write_file(log_, text);
  }

  std::vector<FfiErrorLogEntry> recent(std::uint32_t count) {
    MwCallStatus status{};
    MwBuffer result = mw_core_get_recent_errors(core(), count, &status);
    EXPECT_EQ(status.code, 0) << ffi::abi::bytes_of(status.error_buf);
    ffi::abi::release(status.error_buf);
    auto entries = ffi::read_whole<std::vector<FfiErrorLogEntry>>(ffi::abi::bytes_of(result));
    ffi::abi::release(result);
    EXPECT_TRUE(entries) << entries.error();
    return entries ? *entries : std::vector<FfiErrorLogEntry>{};
  }

  // The call's status code, and its error when it failed.
  std::pair<std::int8_t, ffi::FfiError> clear() {
    MwCallStatus status{};
    mw_core_clear_error_log(core(), &status);
    return {status.code, status_error(status)};
  }

  fs::path log_;
};

TEST_F(ErrorLogBoundary, TheNewestEntriesComeOldestFirst) {
  std::string text;
  for (int n = 1; n <= 250; ++n) text += log_line(n);
  write_log(text);
  const auto entries = recent(200);
  ASSERT_EQ(entries.size(), 200U);
  EXPECT_EQ(entries.front(), (FfiErrorLogEntry{"t51", "discovery", "m51", "c51"}));
  EXPECT_EQ(entries.back(), (FfiErrorLogEntry{"t250", "discovery", "m250", "c250"}));
  EXPECT_EQ(recent(1000).size(), 250U);
  EXPECT_TRUE(recent(0).empty());
}

TEST_F(ErrorLogBoundary, BlankAndMalformedLinesAreSkippedAndContextMayBeMissing) {
  write_log(log_line(1) + "\n   \n" + R"({"timestamp":"t2","error_type":"x","message":"m2"})" + "\n" +
            R"({"timestamp":"t3","error_type":"x","message":"m3","context":null})" + "\n" +
            R"({"timestamp":"t4","error_type":"x")" + "\n" + log_line(5) + R"({"timestamp":)");
  EXPECT_EQ(recent(10), (std::vector<FfiErrorLogEntry>{
                            {"t1", "discovery", "m1", "c1"},
                            {"t2", "x", "m2", std::nullopt},
                            {"t3", "x", "m3", std::nullopt},
                            {"t5", "discovery", "m5", "c5"},
                        }));
}

// Reading and emptying need no notebook, and an open one does not move the
// log.
TEST_F(ErrorLogBoundary, ClearingEmptiesTheFileAndKeepsIt) {
  write_log(log_line(1) + log_line(2));
  adopt_notebook(dir_ / "data");
  EXPECT_EQ(recent(10).size(), 2U);
  const auto [code, error] = clear();
  ASSERT_EQ(code, 0) << error.display();
  ASSERT_TRUE(fs::is_regular_file(log_));
  EXPECT_EQ(fs::file_size(log_), 0U);
  EXPECT_TRUE(recent(10).empty());
}

TEST_F(ErrorLogBoundary, WithoutAFileThereIsNothingToReadAndClearingMakesNone) {
  EXPECT_TRUE(recent(10).empty());
  const auto [code, error] = clear();
  ASSERT_EQ(code, 0) << error.display();
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(ErrorLogBoundary, AFileThatCannotBeReplacedIsAnIoError) {
  fs::create_directories(log_.parent_path());
  write_file(dir_ / "elsewhere.log", log_line(1));
  fs::create_symlink(dir_ / "elsewhere.log", log_);
  const auto [code, error] = clear();
  ASSERT_EQ(code, 1);
  EXPECT_EQ(error.kind, ffi::FfiErrorKind::IoError);
  EXPECT_TRUE(error.message.starts_with("Failed to clear error log: ")) << error.message;
  EXPECT_EQ(read_file(dir_ / "elsewhere.log"), log_line(1));
}

// Without a home the log has no place until a notebook names its data
// directory.
TEST(ErrorLogWithoutHome, BothCallsFailAsTheDataDirectoryDoes) {
  MwCore* homeless = ffi::abi::new_handle(ffi::MarblewickCore::make(platform::UserPaths{}));
  const ffi::FfiError expected{ffi::FfiErrorKind::IoError,
                               "cannot determine home directory and no data path configured"};
  for (int call = 0; call < 2; ++call) {
    MwCallStatus status{};
    MwCallStatus clone_status{};
    MwCore* reference = mw_core_clone(homeless, &clone_status);
    if (call == 0) {
      ffi::abi::release(mw_core_get_recent_errors(reference, 10, &status));
    } else {
      mw_core_clear_error_log(reference, &status);
    }
    ASSERT_EQ(status.code, 1) << call;
    EXPECT_EQ(status_error(status), expected) << call;
  }
  MwCallStatus status{};
  mw_core_free(homeless, &status);
}

}  // namespace
}  // namespace mw::test
