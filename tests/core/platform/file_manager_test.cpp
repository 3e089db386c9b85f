/*
 * Checks how a note is shown in the desktop's file manager: by a `ShowItems` call over D-Bus if a
 * file manager is on the bus, otherwise by opening the note's folder with `xdg-open`. The bus is
 * private to the test and the file manager on it is a Python mock, whose recorded calls are read
 * back by a second script. The opener goes to a fake runner, so each test can tell which of the
 * two ways was taken, or that neither was.
 */
#include "core/platform/file_manager.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_process_runner.hpp"
#include "tests/support/files.hpp"
#include "tests/support/private_dbus.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::platform {
namespace {

namespace fs = std::filesystem;

// A file manager on the test's own bus that answers ShowItems and keeps a
// record of every call.
constexpr const char* file_manager_template = R"(import dbus
BUS_NAME = 'org.freedesktop.FileManager1'
MAIN_OBJ = '/org/freedesktop/FileManager1'
MAIN_IFACE = 'org.freedesktop.FileManager1'
SYSTEM_BUS = False

def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('ShowItems', 'ass', '', ''),
        ('ShowFolders', 'ass', '', ''),
        ('ShowItemProperties', 'ass', '', ''),
    ])
)";

// "wait": until the file manager's name has an owner; "calls": one line per
// ShowItems call, its URIs joined by tabs, then "|" and its startup id.
constexpr const char* bus_query_script = R"(import sys, time, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
name = 'org.freedesktop.FileManager1'
if sys.argv[2] == 'wait':
    for _ in range(400):
        if bus.name_has_owner(name):
            sys.exit(0)
        time.sleep(0.05)
    sys.exit(1)
mock = dbus.Interface(bus.get_object(name, '/org/freedesktop/FileManager1'), 'org.freedesktop.DBus.Mock')
for _, args in mock.GetMethodCalls('ShowItems'):
    print('\t'.join(str(uri) for uri in args[0]) + '|' + str(args[1]))
)";

// The bus starts without a file manager, so a test that does not call `start_file_manager`
// exercises the fallback to the opener.
class FileManagerRevealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programs_ = test::dbus_mock_programs();
    // Skipping in `SetUp` also keeps the test body from running, so the members left unset here
    // are not used.
    if (!programs_) GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    bus_ = std::make_unique<test::PrivateDbus>(*programs_);
    ASSERT_FALSE(bus_->address().empty()) << "dbus-daemon printed no address";
    test::write_file(scripts_ / "file_manager.py", file_manager_template);
    test::write_file(scripts_ / "bus_query.py", bus_query_script);
    reveal_ = std::make_unique<FreedesktopFileManagerReveal>(runner_, bus_->address());
  }

  void start_file_manager() {
    bus_->start_mock((scripts_ / "file_manager.py").string());
    // The mock may not own its name yet when `start_mock` returns. The script polls 400 times,
    // 0.05 s apart, so it gives up after about 20 s with status 1.
    const auto waited = query("wait");
    ASSERT_EQ(waited.status, 0) << "the mock file manager never came up: " << waited.err;
  }

  std::vector<std::string> show_items_calls() {
    const auto listed = query("calls");
    EXPECT_EQ(listed.status, 0) << listed.err;
    return test::lines_of(listed.out);
  }

  // Runs the query script in a child process, with the bus address as its first argument and
  // `what` ("wait" or "calls") as its second.
  test::ChildOutcome query(const std::string& what) {
    return test::run_child(programs_->python.string(), {(scripts_ / "bus_query.py").string(), bus_->address(), what},
                           {.env = test::dbus_child_env()});
  }

  std::optional<test::DbusMockPrograms> programs_;
  std::unique_ptr<test::PrivateDbus> bus_;
  test::TempDir scripts_;
  test::TempDir notes_;
  test::FakeProcessRunner runner_;
  // Declared last and so destroyed first, before the runner and the bus it was built with.
  std::unique_ptr<FreedesktopFileManagerReveal> reveal_;
};

TEST_F(FileManagerRevealTest, AsksTheFileManagerToShowTheFileByItsUri) {
  start_file_manager();
  // The name has a space and a `#`, which must be escaped as %20 and %23: a bare `#` would start a
  // URI fragment and cut the name short.
  const fs::path note = notes_ / "Meeting notes #2.md";
  test::write_file(note, "# Meeting\n");

  ASSERT_TRUE(reveal_->reveal(note));

  const std::string uri = "file://" + notes_.path().string() + "/Meeting%20notes%20%232.md";
  // Exactly one call with one URI. Nothing follows the "|" because the startup id is empty.
  EXPECT_EQ(show_items_calls(), (std::vector<std::string>{uri + "|"}));
  EXPECT_TRUE(runner_.commands().empty());
}

// A launcher behind a link, or a folder, must never reach the file manager
// or the opener.
TEST_F(FileManagerRevealTest, OnlyARegularFileIsShown) {
  start_file_manager();
  const fs::path note = notes_ / "note.md";
  test::write_file(note, "text");
  fs::create_directory(notes_ / "folder");
  fs::create_symlink(note, notes_ / "link.md");
  fs::create_directory_symlink(notes_ / "folder", notes_ / "folder-link");
  // An ordinary blocking open of a pipe waits for its other end, so a check that opened the file
  // that way would hang here.
  ASSERT_EQ(::mkfifo((notes_ / "pipe").c_str(), 0600), 0);

  // Links are refused even when their target is a regular file. The empty path is refused as well,
  // with a message that ends after the colon.
  for (const fs::path& refused : {notes_ / "folder", notes_ / "link.md", notes_ / "folder-link", notes_ / "missing.md",
                                  notes_ / "pipe", fs::path()}) {
    const auto outcome = reveal_->reveal(refused);
    ASSERT_FALSE(outcome) << refused;
    EXPECT_EQ(*outcome.error().text(), "Not a regular file: " + refused.string());
  }
  EXPECT_TRUE(show_items_calls().empty());
  EXPECT_TRUE(runner_.commands().empty());
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerTheFoldersOpenerRuns) {
  // The folder's name looks like an option, but the opener receives the full path, which does not
  // start with a dash.
  fs::create_directory(notes_ / "-rf");
  const fs::path note = notes_ / "-rf" / "plan.md";
  test::write_file(note, "text");

  ASSERT_TRUE(reveal_->reveal(note));

  ASSERT_EQ(runner_.commands().size(), 1u);
  // The whole command is compared: the opener gets the folder, not the note, and the largest
  // possible time-out, so it is not cut off while the user keeps it open.
  EXPECT_EQ(runner_.commands()[0], (Command{.program = "xdg-open",
                                            .arguments = {(notes_ / "-rf").string()},
                                            .discard_output = true,
                                            .timeout = std::chrono::milliseconds::max()}));
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerALinkOrFolderOpensNothing) {
  const fs::path note = notes_ / "note.md";
  test::write_file(note, "text");
  // The link leads to a regular note, yet it must be refused on this way too, before the opener is
  // run.
  fs::create_symlink(note, notes_ / "launcher.desktop");

  EXPECT_FALSE(reveal_->reveal(notes_ / "launcher.desktop"));
  EXPECT_FALSE(reveal_->reveal(notes_.path()));
  EXPECT_TRUE(runner_.commands().empty());
}

TEST_F(FileManagerRevealTest, AFailedOpenerIsReported) {
  const fs::path note = notes_ / "note.md";
  test::write_file(note, "text");
  // The outcomes are used in order: the first reveal cannot start the opener and passes on the
  // runner's text, the second sees it exit with 4 and names the program, the folder and the
  // status.
  runner_.fail(Error::io("program not found: xdg-open"));
  runner_.answer({.exit_code = 4});

  const auto not_started = reveal_->reveal(note);
  ASSERT_FALSE(not_started);
  EXPECT_EQ(*not_started.error().text(), "program not found: xdg-open");
  const auto failed = reveal_->reveal(note);
  ASSERT_FALSE(failed);
  EXPECT_EQ(*failed.error().text(), "Launcher xdg-open " + notes_.path().string() + " failed with exit status 4");
}

}  // namespace
}  // namespace mw::platform
