// The notebook-wide display mode between this machine's "showFileName" and
// the synced `noteDisplayMode`: the conversions both ways, and an incoming
// mode applied to the local choice only when it changes it, so that the
// state sends a mode it took from the cloud not back there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/platform/user_paths.hpp"
#include "desktop/state/local_preferences.hpp"
#include "desktop/views/sheets/notes/note_display_mode_setting.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

namespace setting = views::sheets::note_display_mode_setting;

TEST(NoteDisplayModeSettingTest, TheKeyAndModesAreTheSyncedTexts) {
  EXPECT_EQ(setting::show_file_name_defaults_key, "showFileName");
  EXPECT_EQ(setting::filename_mode, "filename");
  EXPECT_EQ(setting::alias_mode, "alias");
  EXPECT_EQ(setting::path_mode, "path");
  EXPECT_EQ(setting::mode_from_show_file_name(true), "filename");
  EXPECT_EQ(setting::mode_from_show_file_name(false), "alias");
}

TEST(NoteDisplayModeSettingTest, OnlyFilenameShowsFileNames) {
  struct Case {
    std::optional<std::string> mode;
    bool shows;
  } const cases[] = {
      {"filename", true}, {"alias", false},    {"path", false},    {std::nullopt, false},
      {"", false},        {"Filename", false}, {"columns", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.value_or("(none)"));
    EXPECT_EQ(setting::show_file_name_from(c.mode), c.shows);
  }
}

TEST(NoteDisplayModeSettingTest, AModeIsWrittenOnlyWhenItChangesTheStoredChoice) {
  struct Case {
    const char* what;
    std::optional<std::string> stored;  // the INI file's text, none for no key
    std::optional<std::string> mode;
    bool written;
    bool shows_after;
  } const cases[] = {
      {"filename over true", "true", "filename", false, true},
      {"alias over false", "false", "alias", false, false},
      {"alias over true", "true", "alias", true, false},
      {"filename over false", "false", "filename", true, true},
      {"path over true is alias", "true", "path", true, false},
      {"path over false is alias", "false", "path", false, false},
      {"no mode over true", "true", std::nullopt, true, false},
      {"no mode over false", "false", std::nullopt, false, false},
      {"nothing stored, filename", std::nullopt, "filename", true, true},
      {"nothing stored, a false value", std::nullopt, "alias", true, false},
      {"no boolean stored, alias", "yes", "alias", true, false},
      {"no boolean stored, filename", "1", "filename", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir home;
    const platform::UserPaths paths{.home = home.path()};
    if (c.stored) {
      const auto file = state::LocalPreferences::file_in(paths);
      std::filesystem::create_directories(file->parent_path());
      std::ofstream(*file) << "[General]\nshowFileName=" << *c.stored << "\n";
    }
    state::LocalPreferences defaults(paths);
    EXPECT_EQ(setting::apply_to_local_defaults(defaults, c.mode), c.written);
    EXPECT_EQ(defaults.show_file_name(), c.shows_after);
    EXPECT_EQ(state::LocalPreferences(paths).show_file_name(), c.shows_after) << "kept on disk";
    // Applying the same mode again finds nothing to change.
    EXPECT_FALSE(setting::apply_to_local_defaults(defaults, c.mode));
  }
}

}  // namespace
}  // namespace mw::test
