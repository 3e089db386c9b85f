/*
 * Tests three helpers: cutting a text to a limit with an ellipsis, removing a file with one retry,
 * and clearing stored credentials. The removal tests share a fixture with a temporary folder and a
 * manual sleeper, whose recorded waits show whether a retry took place. The credentials test makes
 * every session removal fail and then checks both the log and the disk.
 */
#include "core/ffi/helpers.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/daemon/daemon_token_storage.hpp"
#include "core/text/utf8.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/memory_keychain.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::ffi {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Counts code points, not bytes: "é" adds one though it takes two bytes in UTF-8.
std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for ([[maybe_unused]] const utf8::CodePoint c : utf8::code_points(text)) ++count;
  return count;
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(TruncateWithEllipsis, KeepsWhatFitsAndCutsToExactlyTheLimit) {
  // These are 400 bytes but 200 characters, so a limit counted in bytes would cut them.
  const std::string fits = repeated("é", 200);
  EXPECT_EQ(truncate_with_ellipsis(fits, 200), fits);
  const std::string over = repeated("é", 201);
  const std::string cut = truncate_with_ellipsis(over, 200);
  EXPECT_EQ(characters(cut), 200U);
  // The ellipsis takes one of the places itself: 199 letters and one ellipsis make 200.
  EXPECT_EQ(cut, repeated("é", 199) + "\u2026");
  EXPECT_EQ(truncate_with_ellipsis("", 0), "");
  EXPECT_EQ(truncate_with_ellipsis("ab", 1), "\u2026");
}

class RemoveFile : public ::testing::Test {
 protected:
  test::TempDir dir_;
  test::ManualClock clock_;
  // Built from clock_, so it has to stay declared after it.
  test::ManualSleeper sleeper_{clock_};
};

TEST_F(RemoveFile, AMissingFileIsRemovedAtOnce) {
  EXPECT_TRUE(remove_file_with_retry(dir_ / "never.md", sleeper_));
  EXPECT_TRUE(sleeper_.waits().empty());
}

TEST_F(RemoveFile, AFileGoesWithoutAWait) {
  const fs::path file = dir_ / "note.md";
  std::ofstream(file) << "x";
  EXPECT_TRUE(remove_file_with_retry(file, sleeper_));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(sleeper_.waits().empty());
}

TEST_F(RemoveFile, AFailureIsTriedOnceMoreAfterFiftyMilliseconds) {
  // A folder with something in it cannot be removed as a file.
  const fs::path folder = dir_ / "folder.md";
  fs::create_directories(folder / "inside");
  const auto removed = remove_file_with_retry(folder, sleeper_);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::Io);
  // A single wait means two attempts, with no further wait after the second failure.
  EXPECT_EQ(sleeper_.waits(), std::vector<std::chrono::nanoseconds>{50ms});
  EXPECT_TRUE(fs::exists(folder));
}

TEST(ClearStoredCredentials, AFailedSessionRemovalIsLoggedAndTheLegacyTokenStillGoes) {
  test::TempDir dir;
  const fs::path config = dir / "config";
  fs::create_directories(config);
  // The session cannot leave the keychain, nor the file that stands in for it.
  auto keychain = std::make_unique<test::MemoryKeychain>();
  for (const char* account : {"access_token", "refresh_token", "user_id", "email", "expires_at", "device_token"}) {
    keychain->fail_removal_of.insert(account);
  }
  fs::create_directories(config / std::string(fallback_token_file) / "x");
  std::ofstream(config / std::string(legacy_ping_file)) << R"({"token":"t"})";
  // The store takes over the keychain here, so the failures have to be set before this line.
  DaemonTokenStorage store(std::move(keychain), config);

  // Capturing has to begin before the call whose message is looked for.
  test::LogCapture log;
  clear_stored_credentials(store);
  EXPECT_NE(log.text().find("Failed to clear keychain session during sign out"), std::string::npos) << log.text();
  EXPECT_FALSE(fs::exists(config / std::string(legacy_ping_file)));
}

}  // namespace
}  // namespace mw::ffi
