// The Appearance pane over a theme manager with its own store, this
// machine's preferences in a temporary home with the real core started
// there, and a temporary home for the ping dialogs' configuration: a theme
// picked is worn, stored and handed to the dialogs as "#RRGGBB"; a
// configuration that cannot be written leaves the theme changed and is said
// in the pane; the "Display file name" switch is stored before it is
// announced.

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/state/local_preferences.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/settings/appearance/appearance_pane_controller.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::views::settings {
namespace appearance_pane_tests {

namespace fs = std::filesystem;

// Picks themes and flips the file name switch on an AppearancePaneController, then reads the
// results back from outside it. The fixture keeps two temporary homes apart: home() holds the
// theme store and the preferences, ping_home_ the dialogs' config.toml. A pick changes the
// ThemeManager and its store, and its accent colour goes to config.toml; when that last part
// fails, accent_color_error() says so and the theme stays picked. read_file() and toml_value()
// take the written configuration apart, and signal counters show when the pane announced a change
// and when it kept quiet.
std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // No file gives nullopt, while an empty file gives an empty string, so a test can tell "not
  // written" from "written empty".
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of `key` inside "[table]" of a plain TOML file, as written.
std::optional<std::string> toml_value(const std::string& text, const std::string& table, const std::string& key) {
  std::istringstream lines(text);
  std::string line;
  // Lines above the first header belong to the table named "".
  std::string current;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.front() == '[') {
      // For "[dialog]" the bracket is found at 7, so six characters are taken from position 1:
      // "dialog".
      current = line.substr(1, line.find(']') - 1);
      continue;
    }
    if (current != table) continue;
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    // With "width = 420" the name is cut as "width " and the value as " 420"; the spaces beside
    // the equals sign are then dropped. Quotes stay, so a string value is compared with its quotes
    // on.
    std::string name = line.substr(0, equals);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name != key) continue;
    std::string value = line.substr(equals + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    return value;
  }
  return std::nullopt;
}

class AppearancePaneTest : public test::StartedStateHome {
 protected:
  fs::path config_file() const { return ping_home_.path() / ".config/marblewick-ping/config.toml"; }
  QString theme_store() const { return QString::fromStdString((home() / "theme.ini").string()); }

  // Declared before the HOME override that uses its path, since members are built in this order.
  // HOME is thus already redirected when the theme manager and the preferences below are made.
  test::TempDir ping_home_;
  // The dialogs' configuration is found below HOME; nothing reaches the real one.
  test::ScopedEnv ping_home_env_{"HOME", ping_home_.path().string()};
  kit::ThemeManager themes_{theme_store()};
  state::LocalPreferences preferences_{paths()};
};

TEST_F(AppearancePaneTest, EachThemePickedIsWornStoredAndHandedToTheDialogsAsItsPrimaryColour) {
  struct Case {
    const char* raw;
    kit::ThemeId id;
    const char* accent;
  };
  // Dark is the manager's theme at first: picking it again would change nothing.
  const std::vector<Case> cases{
      {"forest", kit::ThemeId::forest, "#5AB464"},
      {"midnight", kit::ThemeId::midnight, "#7B9FFF"},
      {"dark", kit::ThemeId::dark, "#EBD255"},
  };
  AppearancePaneController pane({.themes = themes_, .preferences = preferences_, .home_directory = ping_home_.path()});
  // The order of the cases rests on this start: dark comes last, so that each of the three picks
  // is a real change.
  ASSERT_EQ(pane.selected_theme(), QStringLiteral("dark"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    pane.selectTheme(QString::fromLatin1(c.raw));
    EXPECT_EQ(pane.selected_theme(), QString::fromLatin1(c.raw));
    EXPECT_EQ(themes_.current_theme_id(), c.id);
    EXPECT_EQ(QSettings(theme_store(), QSettings::IniFormat).value("marblewick.theme").toString(),
              QString::fromLatin1(c.raw));
    const auto written = read_file(config_file());
    ASSERT_TRUE(written) << "no configuration written";
    // The expected text carries the quotes of a TOML string, as toml_value() leaves them on.
    EXPECT_EQ(toml_value(*written, "dialog", "accent_color"), "\"" + std::string(c.accent) + "\"") << *written;
  }
  // A later manager reads the last choice back.
  EXPECT_EQ(kit::ThemeManager(theme_store()).current_theme_id(), kit::ThemeId::dark);
}

TEST_F(AppearancePaneTest, TheDialogsOtherSettingsStayWhenTheAccentChanges) {
  fs::create_directories(config_file().parent_path());
  {
    std::ofstream out(config_file(), std::ios::binary);
    // One setting outside the table and one beside the accent: the first would be lost if the
    // whole file were replaced, the second if only [dialog] were.
    out << "sound = \"chime\"\n\n[dialog]\naccent_color = \"#000000\"\nwidth = 420\n";
  }
  AppearancePaneController pane({.themes = themes_, .preferences = preferences_, .home_directory = ping_home_.path()});
  pane.selectTheme(QStringLiteral("forest"));
  const auto written = read_file(config_file());
  ASSERT_TRUE(written);
  EXPECT_EQ(toml_value(*written, "dialog", "accent_color"), "\"#5AB464\"") << *written;
  EXPECT_EQ(toml_value(*written, "dialog", "width"), "420") << *written;
  EXPECT_NE(written->find("sound = \"chime\""), std::string::npos) << *written;
}

TEST_F(AppearancePaneTest, OpeningThePaneOrPickingTheThemeAlreadyPickedWritesNothing) {
  // Set on the manager before the pane exists, so the pane has to take its selection from there.
  themes_.set_theme(kit::ThemeId::midnight);
  AppearancePaneController pane({.themes = themes_, .preferences = preferences_, .home_directory = ping_home_.path()});
  int changes = 0;
  QObject::connect(&pane, &AppearancePaneController::selectedThemeChanged, [&] { ++changes; });
  pane.appear();
  EXPECT_EQ(pane.selected_theme(), QStringLiteral("midnight"));
  pane.selectTheme(QStringLiteral("midnight"));
  pane.selectTheme(QStringLiteral("Forest"));  // not a raw id
  pane.selectTheme(QString());
  EXPECT_EQ(changes, 0);
  // The dialogs' file is the one that must not appear; the theme store was already written by
  // set_theme() above.
  EXPECT_FALSE(fs::exists(config_file()));
  EXPECT_EQ(themes_.current_theme_id(), kit::ThemeId::midnight);
}

TEST_F(AppearancePaneTest, AConfigurationThatCannotBeWrittenLeavesTheThemeChanged) {
  // ".config" is a file: the dialogs' folder cannot be made.
  {
    std::ofstream out(ping_home_.path() / ".config", std::ios::binary);
    out << "not a folder";
  }
  AppearancePaneController pane({.themes = themes_, .preferences = preferences_, .home_directory = ping_home_.path()});
  pane.selectTheme(QStringLiteral("forest"));
  EXPECT_EQ(themes_.current_theme_id(), kit::ThemeId::forest);
  EXPECT_EQ(pane.selected_theme(), QStringLiteral("forest"));
  EXPECT_EQ(QSettings(theme_store(), QSettings::IniFormat).value("marblewick.theme").toString(), "forest");
  // The file in the way is neither replaced nor changed.
  EXPECT_EQ(read_file(ping_home_.path() / ".config"), "not a folder");
  // Only the opening words are compared; the reason after the colon is left open.
  EXPECT_TRUE(pane.accent_color_error().startsWith("The ping dialogs' accent color was not saved: "))
      << pane.accent_color_error().toStdString();
}

TEST_F(AppearancePaneTest, ARefusedWriteIsSaidAndTheNextGoodOneClearsIt) {
  // The dialogs' file is not UTF-8: rewriting it would lose its settings.
  fs::create_directories(config_file().parent_path());
  // 0xE9 is an accented e in Latin-1. In UTF-8 it opens a three-byte sequence, and the quote that
  // follows cannot continue one, so the text is invalid.
  const std::string latin1 = "[dialog]\nlabel = \"caf\xE9\"\n";
  {
    std::ofstream out(config_file(), std::ios::binary);
    out << latin1;
  }
  AppearancePaneController pane({.themes = themes_, .preferences = preferences_, .home_directory = ping_home_.path()});
  int said = 0;
  QObject::connect(&pane, &AppearancePaneController::accentColorErrorChanged, [&] { ++said; });
  pane.selectTheme(QStringLiteral("forest"));
  EXPECT_EQ(themes_.current_theme_id(), kit::ThemeId::forest) << "the theme changes all the same";
  EXPECT_EQ(said, 1);
  EXPECT_TRUE(pane.accent_color_error().startsWith("The ping dialogs' accent color was not saved: "))
      << pane.accent_color_error().toStdString();
  // The refused write left the file as it was, byte for byte.
  EXPECT_EQ(read_file(config_file()), latin1);

  // With the unreadable file gone, the next pick can write a new one.
  fs::remove(config_file());
  pane.selectTheme(QStringLiteral("midnight"));
  EXPECT_TRUE(pane.accent_color_error().isEmpty()) << pane.accent_color_error().toStdString();
  // One signal for the message appearing and a second for it being cleared.
  EXPECT_EQ(said, 2);
  ASSERT_TRUE(read_file(config_file()));
}

TEST_F(AppearancePaneTest, WithoutAHomeDirectoryNothingIsWrittenBelowTheWorkingDirectory) {
  const test::TempDir working;
  const fs::path before = fs::current_path();
  fs::current_path(working.path());
  // Declared after the temporary directory, so it is destroyed first: the working directory is
  // moved back before that folder is removed, also when an assertion ends the test early.
  struct Restore {
    fs::path path;
    ~Restore() { fs::current_path(path); }
  } restore{before};
  // An empty path counts as no home. Joined with ".config" it would give a relative path, which
  // lands in the working directory.
  for (const std::optional<fs::path>& home : {std::optional<fs::path>(), std::optional<fs::path>(fs::path())}) {
    AppearancePaneController pane({.themes = themes_, .preferences = preferences_, .home_directory = home});
    // The manager outlives both rounds: the first goes from dark to forest, the second from forest
    // to dark. A fixed choice would be no change the second time, and no write would be tried.
    pane.selectTheme(pane.selected_theme_id() == kit::ThemeId::forest ? QStringLiteral("dark") : QStringLiteral("forest"));
    EXPECT_EQ(pane.accent_color_error(),
              QStringLiteral("The ping dialogs' accent color was not saved: no home directory is known."));
  }
  EXPECT_FALSE(fs::exists(working.path() / ".config"));
}

TEST_F(AppearancePaneTest, DisplayFileNameIsStoredBeforeEachChangeIsAnnounced) {
  AppearancePaneController pane({.themes = themes_, .preferences = preferences_, .home_directory = ping_home_.path()});
  // Nothing stored: off.
  ASSERT_FALSE(preferences_.show_file_name());
  EXPECT_FALSE(pane.show_file_name());

  // Each entry is what a newly made LocalPreferences reads at the moment of the signal. Were the
  // signal sent before the value was stored, the first entry would not be true.
  std::vector<std::optional<bool>> stored_when_told;
  QObject::connect(&pane, &AppearancePaneController::noteDisplayPreferenceDidChange,
                   [&] { stored_when_told.push_back(state::LocalPreferences(paths()).show_file_name()); });
  pane.set_show_file_name(true);
  pane.set_show_file_name(true);
  pane.set_show_file_name(false);
  // Three calls give two entries, since setting true again announces nothing.
  EXPECT_EQ(stored_when_told, (std::vector<std::optional<bool>>{true, false}));
  EXPECT_EQ(preferences_.show_file_name(), false);
}

TEST_F(AppearancePaneTest, EachEntryShowsTheStoredDisplayChoiceWithoutAnnouncingIt) {
  AppearancePaneController pane({.themes = themes_, .preferences = preferences_, .home_directory = ping_home_.path()});
  int told = 0;
  QObject::connect(&pane, &AppearancePaneController::noteDisplayPreferenceDidChange, [&] { ++told; });
  // The main window changed it meanwhile.
  preferences_.set_show_file_name(true);
  // The pane was built before the preference changed, so the new value can only come from reading
  // it again here. It is shown without the signal, which stands for a change made in this pane.
  pane.appear();
  EXPECT_TRUE(pane.show_file_name());
  EXPECT_EQ(told, 0);
}

}  // namespace appearance_pane_tests
}  // namespace mw::views::settings
