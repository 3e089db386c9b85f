/*
 * Checks the daemon's log in two stages: how one message becomes a line, and how the installed
 * logger filters and stores such lines. The formatter is called directly with a fixed time, so
 * whole lines can be compared, while the InstalledLog tests replace spdlog's default logger, write
 * through it and read the file back. That logger is shared by the whole process, so the fixture
 * puts the earlier one back after each test.
 */
#include "core/daemon/daemon_log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.hpp"

namespace mw::daemon {
namespace {

namespace fs = std::filesystem;

// The source location and logger name are filled in so that their absence from the line can be
// seen.
std::string formatted(spdlog::level::level_enum level, std::chrono::system_clock::time_point time,
                      std::string_view text) {
  spdlog::details::log_msg message(time, spdlog::source_loc{"file.cpp", 12, "f"}, "some_target", level, text);
  spdlog::memory_buf_t out;
  DaemonLogFormatter().format(message, out);
  return std::string(out.data(), out.size());
}

TEST(DaemonLog, TheLineHasTheTimeTheLevelInFiveColumnsAndTheMessageOnly) {
  using namespace std::chrono;
  const auto at = sys_days{year{2026} / 12 / 19} + hours(19) + minutes(25) + seconds(3) + microseconds(42);
  struct Case {
    spdlog::level::level_enum level;
    std::string column;
  };
  for (const Case& c : {Case{spdlog::level::trace, "TRACE"}, Case{spdlog::level::debug, "DEBUG"},
                        Case{spdlog::level::info, " INFO"}, Case{spdlog::level::warn, " WARN"},
                        Case{spdlog::level::err, "ERROR"}}) {
    // Levels are padded on the left to five columns, and the 42 microseconds come out as six
    // digits, .000042.
    EXPECT_EQ(formatted(c.level, time_point_cast<system_clock::duration>(at), "Synced deleted=3"),
              "2026-12-19T19:25:03.000042Z " + c.column + " Synced deleted=3\n");
  }
}

// A cloud note's name in a message: one line still, its controls shown.
TEST(DaemonLog, ControlCharactersInAMessageAreEscapedOnItsOneLine) {
  const auto at = std::chrono::system_clock::time_point{};
  EXPECT_EQ(formatted(spdlog::level::info, at, "Materializing plan\n2026-01-01 ERROR forged\x1b[31m\tx\xC2\x85\x7f"),
            "1970-01-01T00:00:00.000000Z  INFO Materializing plan\\n2026-01-01 ERROR forged\\x1b[31m\\tx\\u0085"
            "\\x7f\n");
}

class InstalledLog : public ::testing::Test {
 protected:
  InstalledLog() : previous_(spdlog::default_logger()) {}
  ~InstalledLog() override { spdlog::set_default_logger(previous_); }

  std::string log_text() const {
    std::ifstream in(temp_ / "daemon.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test::TempDir temp_;
  std::shared_ptr<spdlog::logger> previous_;
};

TEST_F(InstalledLog, InfoAndAboveUnlessATargetIsRaisedAndTheFileIsPrivate) {
  // A bare level names no target and leaves the threshold at info, even when it asks for trace.
  ASSERT_TRUE(install_daemon_logger(temp_ / "daemon.log", std::string("trace")));
  spdlog::debug("hidden");
  spdlog::info("shown");
  // Read straight after the calls, so a line must reach the file without an explicit flush.
  EXPECT_EQ(log_text().find("hidden"), std::string::npos);
  EXPECT_NE(log_text().find(" INFO shown\n"), std::string::npos);
  EXPECT_EQ(fs::status(temp_ / "daemon.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(install_daemon_logger(temp_ / "daemon.log", std::string("other=warn,marblewick=debug")));
  spdlog::debug("raised");
  EXPECT_NE(log_text().find("DEBUG raised\n"), std::string::npos);
}

TEST_F(InstalledLog, TheLogDescriptorIsNotInheritedByChildren) {
  ASSERT_TRUE(install_daemon_logger(temp_ / "daemon.log", std::nullopt));
  bool found = false;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code code;
    if (fs::read_symlink(entry.path(), code) != fs::canonical(temp_ / "daemon.log")) continue;
    found = true;
    EXPECT_NE(::fcntl(std::stoi(entry.path().filename().string()), F_GETFD) & FD_CLOEXEC, 0);
  }
  // Fails if the loop matched no descriptor at all.
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace mw::daemon
