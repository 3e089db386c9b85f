// The user's settings as the application calls them, through the C entries:
// the local notebook keeps none. Also every call of the version history and
// device families, which like these need an open notebook.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/ffi/conversions.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

using ffi::FfiUserSettings;
using ffi::FfiUserSettingsRecord;

// Builds a settings record with all its fields filled, then uses it in two ways. The conversion
// test sends it through from_ffi and to_ffi and expects an equal record back. The boundary tests
// run the C calls, first with no notebook, where they must give one identical error, and then on a
// local notebook, where a save succeeds but the next read still finds nothing.
FfiUserSettings every_field() {
  return {.theme = "dark",
          .show_line_numbers = true,
          .show_editor_toolbar = false,
          .auto_sync = true,
          .git_remote = "origin",
          .git_branch = "main",
          .terminal_enabled = true,
          .terminal_position = "bottom",
          .terminal_size = 30,
          .excluded_directories = "node_modules, target",
          .excluded_extensions = ".tmp,.bak",
          .excluded_patterns = "*~",
          .note_display_mode = "title",
          .discovery_default_path = "/home/someone/notes",
          .discovery_show_all_files = false,
          .autosave_enabled = true,
          .autosave_duration = 65535};
}

// Every field crosses both ways, the lists as the single texts they are; one
// left out would come back absent.
TEST(UserSettingsConversions, EveryFieldCrossesBothWays) {
  const UserSettings kept = ffi::from_ffi(every_field());
  // These two checks look at the form in the middle. A mistake made in both directions, such as
  // two fields swapped and swapped back, would pass the round trip unseen. 65535 needs all sixteen
  // bits, so a narrower or signed 16-bit field would alter it.
  EXPECT_EQ(kept.excluded_directories, "node_modules, target");
  EXPECT_EQ(kept.autosave_duration, 65535);
  EXPECT_EQ(ffi::to_ffi(kept), every_field());
  // Absent fields must stay absent and not come back filled with defaults.
  EXPECT_EQ(ffi::to_ffi(ffi::from_ffi(FfiUserSettings{})), FfiUserSettings{});
  EXPECT_EQ(
      ffi::to_ffi(UserSettingsRecord{.user_id = "u", .settings = kept, .sync_enabled = true, .updated_at = "t"}),
      (FfiUserSettingsRecord{.user_id = "u", .settings = every_field(), .sync_enabled = true, .updated_at = "t"}));
}

class UserSettingsBoundary : public BoundaryTest {
 protected:
  Finished get() { return finish_buffer(mw_core_get_user_settings(core())); }
  // The flag crosses the C interface as an integer, 1 or 0, while the settings travel as one
  // encoded value.
  Finished save(const FfiUserSettings& settings, bool sync_enabled) {
    return finish_void(mw_core_save_user_settings(core(), value(settings), sync_enabled ? 1 : 0));
  }
};

TEST_F(UserSettingsBoundary, WithoutANotebookEveryNotebookCallIsRefused) {
  const std::string id(unknown_id);
  // The calls run while the array is built, so the loop only reads results. The finish helper must
  // fit what the call returns: a buffer, a 64-bit number or nothing.
  const std::pair<std::string_view, Finished> calls[] = {
      {"get_user_settings", get()},
      {"save_user_settings", save({}, true)},
      {"get_note_versions", finish_buffer(mw_core_get_note_versions(core(), text(id)))},
      {"get_note_version", finish_buffer(mw_core_get_note_version(core(), text(id), 1))},
      {"restore_note_version", finish_buffer(mw_core_restore_note_version(core(), text(id), 1))},
      {"diff_note_versions", finish_buffer(mw_core_diff_note_versions(core(), text(id), 1, 2))},
      {"get_note_version_number", finish_i64(mw_core_get_note_version_number(core(), text(id)))},
      {"set_note_version_number", finish_void(mw_core_set_note_version_number(core(), text(id), 3))},
      {"register_device", finish_buffer(mw_core_register_device(core(), text("Desk"), text("linux")))},
      {"get_device", finish_buffer(mw_core_get_device(core(), text(id)))},
      {"get_devices", finish_buffer(mw_core_get_devices(core()))},
      {"touch_device", finish_void(mw_core_touch_device(core(), text(id)))},
      {"remove_device", finish_void(mw_core_remove_device(core(), text(id)))},
      {"get_device_mappings", finish_buffer(mw_core_get_device_mappings(core(), text(id)))},
      {"get_note_path", finish_buffer(mw_core_get_note_path(core(), text(id), text(id)))},
      {"set_note_path", finish_void(mw_core_set_note_path(core(), text(id), text(id), text("/p.md")))},
      {"remove_note_path", finish_void(mw_core_remove_note_path(core(), text(id), text(id)))},
      {"reconcile_orphaned_mappings", finish_buffer(mw_core_reconcile_orphaned_mappings(core()))},
  };
  for (const auto& [method, finished] : calls) {
    ASSERT_EQ(finished.code, 1) << method;
    // Compares the whole error, not just its kind, so a call that added its own message would fail
    // here.
    EXPECT_EQ(finished.error(), ffi::FfiError::not_initialized()) << method;
    EXPECT_EQ(finished.error().display(), "Backend not initialized") << method;
  }
}

TEST_F(UserSettingsBoundary, TheLocalNotebookKeepsNoSettingsWhateverIsSaved) {
  adopt_notebook(dir_ / "data");
  const Finished before = get();
  ASSERT_EQ(before.code, 0) << before.error().display();
  // Having no settings is a successful answer holding an empty optional, not an error.
  EXPECT_EQ(before.value<std::optional<FfiUserSettingsRecord>>(), std::nullopt);

  for (const auto& [what, settings] :
       {std::pair{"all absent", FfiUserSettings{}}, std::pair{"all present", every_field()}}) {
    // Gives four saves, empty and full settings with syncing off and on, and a read after each
    // one. The save must report success even though nothing is kept, so a caller cannot take code
    // 0 as proof that the settings were stored.
    for (const bool sync_enabled : {false, true}) {
      const Finished saved = save(settings, sync_enabled);
      ASSERT_EQ(saved.code, 0) << what << ": " << saved.error().display();
      const Finished after = get();
      ASSERT_EQ(after.code, 0) << what << ": " << after.error().display();
      EXPECT_EQ(after.value<std::optional<FfiUserSettingsRecord>>(), std::nullopt) << what;
    }
  }
}

}  // namespace
}  // namespace mw::test
