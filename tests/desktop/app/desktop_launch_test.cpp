// The desktop application as a person meets it: started on an X server of
// the test's own with a window manager, in a temporary home, driven with
// xdotool, and looked at in a screenshot.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/core.hpp"
#include "tests/desktop/app/markdown_files.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/holder_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

// Runs `words` to its end.
ChildOutcome run(std::vector<std::string> words, const std::map<std::string, std::string>& env) {
  const std::string program = words.front();
  words.erase(words.begin());
  return run_child(program, words, {.env = env});
}

// Polls `done` until it holds or the X reports' deadline has passed.
template <class Done>
bool within_deadline(Done done) {
  return eventually(std::move(done), x11_report_deadline);
}

// The first note id (a UUID) in a note file's text.
std::string id_in(const std::string& text) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::smatch found;
  return std::regex_search(text, found, uuid) ? found.str() : std::string();
}

class DesktopLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "openbox", "import"}) {
      if (!program_on_path(program)) GTEST_SKIP() << program << " is not installed";
    }
    xvfb_ = std::make_unique<XvfbSession>("1280x800x24");
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    fs::create_directories(home_.path() / "run");
    ::chmod((home_.path() / "run").c_str(), 0700);
    window_manager_ = std::make_unique<ReportingChild>(std::vector<std::string>{program_on_path("openbox")->string()},
                                                       environment());
  }

  // The home's own environment, on the test's display.
  [[nodiscard]] std::map<std::string, std::string> environment() const {
    std::map<std::string, std::string> env;
    if (const char* path = std::getenv("PATH")) env["PATH"] = path;
    env["HOME"] = home_.path().string();
    env["MARBLEWICK_CONFIG_DIR"] = config_dir().string();
    env["XDG_CONFIG_HOME"] = (home_.path() / "xdg").string();
    env["XDG_DATA_HOME"] = (home_.path() / "share").string();
    env["XDG_RUNTIME_DIR"] = (home_.path() / "run").string();
    env["DISPLAY"] = xvfb_->display();
    env["QT_QPA_PLATFORM"] = "xcb";
    return env;
  }
  [[nodiscard]] fs::path config_dir() const { return home_.path() / "config"; }

  [[nodiscard]] ChildOutcome xdotool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), program_on_path("xdotool")->string());
    return run(std::move(arguments), environment());
  }
  // The first window whose name matches `pattern`; empty when none shows.
  [[nodiscard]] std::string window_named(const std::string& pattern) const {
    std::string found;
    within_deadline([&] {
      const ChildOutcome search = xdotool({"search", "--onlyvisible", "--name", pattern});
      if (search.status != 0 || search.out.empty()) return false;
      found = search.out.substr(0, search.out.find('\n'));
      return true;
    });
    return found;
  }

  TempDir home_;
  std::unique_ptr<XvfbSession> xvfb_;
  std::unique_ptr<ReportingChild> window_manager_;
};

TEST_F(DesktopLaunchTest, CtrlNMakesANoteAndALinkFromASecondLaunchOpensIt) {
  auto app = std::make_unique<ReportingChild>(std::vector<std::string>{MW_DESKTOP}, environment());
  ASSERT_TRUE(app->wait_until([](const std::vector<std::string>& lines) {
    return std::ranges::any_of(lines, [](const std::string& line) {
      return line.find("Mirror source watcher initialized") != std::string::npos;
    });
  })) << "the notebook did not open";
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty()) << "no main window";

  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status, 0);
  const fs::path notes = config_dir() / "notes";
  ASSERT_TRUE(within_deadline([&] { return markdown_files(notes).size() == 1; })) << "Ctrl+N made no note";
  const fs::path made = markdown_files(notes).front();
  // The note opens: the window is named after it (the core's first name).
  EXPECT_EQ(window_named("^Untitled"), window);

  // A second note, then a second launch with a link to the first: it hands
  // the link to the running window, which opens that note, and exits.
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status, 0);
  ASSERT_TRUE(within_deadline([&] { return markdown_files(notes).size() == 2; })) << "the second Ctrl+N made no note";
  ASSERT_TRUE(within_deadline([&] { return xdotool({"getwindowname", window}).out != "Untitled — Marblewick\n"; }));
  const std::string first_id = id_in(read_file(made));
  ASSERT_FALSE(first_id.empty()) << read_file(made);
  const ChildOutcome second = run({MW_DESKTOP, "marblewick://note/" + first_id}, environment());
  EXPECT_EQ(second.status, 0) << second.out << second.err;
  EXPECT_TRUE(within_deadline([&] { return xdotool({"getwindowname", window}).out == "Untitled — Marblewick\n"; }))
      << xdotool({"getwindowname", window}).out;

  const fs::path screenshot = home_.path() / "desktop.png";
  EXPECT_EQ(run({program_on_path("import")->string(), "-window", "root", screenshot.string()}, environment()).status, 0);
  EXPECT_GT(fs::exists(screenshot) ? fs::file_size(screenshot) : 0, 0U);
  if (const char* keep = std::getenv("MW_KEEP_SCREENSHOT")) fs::copy_file(screenshot, keep, fs::copy_options::overwrite_existing);

  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  const ChildOutcome quit = xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+q"});
  ASSERT_EQ(quit.status, 0) << quit.out << quit.err;
  ASSERT_TRUE(within_deadline([&] { return app->has_exited(); })) << "Ctrl+Q did not quit";

  // Read back through the core, once the application let the notebook go.
  bridge::MarblewickCore core;
  ASSERT_TRUE(wait(core.open_local_backend(config_dir().string())));
  auto root = wait(core.get_root_directory());
  ASSERT_TRUE(root) << root.error().description();
  auto listed = wait(core.list_notes(root->id));
  ASSERT_TRUE(listed) << listed.error().description();
  ASSERT_EQ(listed->size(), 2U);
  bool found = false;
  for (const auto& note : *listed) {
    found = found || read_file(made).find(note.id) != std::string::npos;
  }
  EXPECT_TRUE(found) << "the file's id block names a note of the notebook";
}

// The colour at (x, y) of a PNG, as ImageMagick names it ("srgb(27,27,27)").
std::string pixel_at(const fs::path& png, int x, int y, const std::map<std::string, std::string>& env) {
  const auto convert = program_on_path("convert");
  if (!convert) return {};
  const ChildOutcome read = run({convert->string(), png.string(), "-format",
                             "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"},
                            env);
  return read.out;
}

TEST_F(DesktopLaunchTest, TheKitGalleryTakesEachThemesColours) {
  auto gallery = std::make_unique<ReportingChild>(std::vector<std::string>{MW_DESKTOP, "--kit-gallery"}, environment());
  const std::string window = window_named("^Marblewick Kit$");
  ASSERT_FALSE(window.empty()) << "no gallery window";
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  struct Case {
    const char* key;
    const char* theme;
    const char* background;
    const char* primary;
  } const cases[] = {
      {"2", "midnight", "srgb(13,17,23)", "srgb(123,159,255)"},
      {"3", "forest", "srgb(26,36,32)", "srgb(90,180,100)"},
      {"1", "dark", "srgb(27,27,27)", "srgb(235,210,85)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.theme);
    ASSERT_EQ(xdotool({"key", "--window", window, c.key}).status, 0);
    const fs::path shot = home_.path() / (std::string(c.theme) + ".png");
    // The new colours are drawn on the next frame: look until they are.
    std::string background;
    std::string pill;
    within_deadline([&] {
      if (run({program_on_path("import")->string(), "-window", window, shot.string()}, environment()).status != 0) {
        return false;
      }
      background = pixel_at(shot, 8, 620, environment());
      pill = pixel_at(shot, 1240 - 16 - 50, 16 + 12, environment());
      return background == c.background && pill == c.primary;
    });
    EXPECT_EQ(background, c.background);
    EXPECT_EQ(pill, c.primary);
    if (const char* keep = std::getenv("MW_KEEP_SCREENSHOT")) {
      fs::copy_file(shot, std::string(keep) + "." + c.theme + ".png", fs::copy_options::overwrite_existing);
    }
  }
  // The choice is this machine's, kept for the next start.
  EXPECT_NE(read_file(home_.path() / "xdg/marblewick/desktop.ini").find("marblewick.theme=dark"), std::string::npos);
}

// Another program holding the notebook: the window says so; Escape ends
// the application with status 0; started again, Return tries again once the
// holder is gone and the notebook opens.
TEST_F(DesktopLaunchTest, ANotebookHeldElsewhereShowsTheLockedScreen) {
  const auto shown = [](const std::vector<std::string>& lines) {
    return std::ranges::any_of(lines, [](const std::string& line) {
      return line.find("held by another program") != std::string::npos;
    });
  };
  fs::create_directories(config_dir());
  HolderProcess holder({MW_LOCK_HOLDER, config_dir().string()});
  ASSERT_GT(holder.pid(), 0);
  {
    ReportingChild app({MW_DESKTOP}, environment());
    ASSERT_TRUE(app.wait_until(shown)) << "no locked screen";
    const std::string window = window_named("^Marblewick$");
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
    // Drawn in the theme's background once its first frame is up.
    const fs::path shot = home_.path() / "locked.png";
    EXPECT_TRUE(within_deadline([&] {
      return run({program_on_path("import")->string(), "-window", window, shot.string()}, environment()).status == 0 &&
             pixel_at(shot, 4, 120, environment()) == "srgb(27,27,27)";
    }));
    if (const char* keep = std::getenv("MW_KEEP_SCREENSHOT")) {
      fs::copy_file(shot, std::string(keep) + ".locked.png", fs::copy_options::overwrite_existing);
    }
    ASSERT_EQ(xdotool({"key", "--window", window, "Escape"}).status, 0);
    ASSERT_TRUE(within_deadline([&] { return app.has_exited(); })) << "Escape did not end it";
    EXPECT_EQ(app.exit_code(), 0);
  }

  ReportingChild app({MW_DESKTOP}, environment());
  ASSERT_TRUE(app.wait_until(shown)) << "no locked screen";
  ASSERT_TRUE(holder.release());
  const std::string window = window_named("^Marblewick$");
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "Return"}).status, 0);
  EXPECT_TRUE(app.wait_until([](const std::vector<std::string>& lines) {
    return std::ranges::any_of(lines, [](const std::string& line) {
      return line.find("Mirror source watcher initialized") != std::string::npos;
    });
  })) << "Return did not open the notebook";

  // The locked screen gone, Escape is the window's again and quits nothing:
  // a Ctrl+N after it still makes a note.
  ASSERT_EQ(xdotool({"key", "--window", window, "Escape"}).status, 0);
  ASSERT_EQ(xdotool({"key", "--window", window, "--clearmodifiers", "ctrl+n"}).status, 0);
  EXPECT_TRUE(within_deadline([&] { return markdown_files(config_dir() / "notes").size() == 1; }))
      << "the window took no keys after Escape";
  EXPECT_FALSE(app.has_exited()) << "Escape quit the application";
}

}  // namespace
}  // namespace mw::test
