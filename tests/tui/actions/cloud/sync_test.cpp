// Sync now, the sync switches and settings sync over the back end.

#include <gtest/gtest.h>

#include "tests/tui/actions/cloud/cloud_actions_fixture.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui::testing {
namespace {

using SyncTest = CloudActionsTest;

// Runs a manual sync, the two sync switches and the push and pull of settings, either through a
// TuiAction or through CloudNotebookActions. State sits in three places that are checked against
// each other: the app's context, the preference store on this machine, and a scripted back end
// that records calls and saved settings and can be told to have no cloud or to fail its reloads.
// The switches and the manual sync answer with an alert, while push and pull report in the log.
// The helper here folds a failed read and an absent key into the same empty result, so a
// comparison with a value fails for both.
std::optional<std::string> stored(const config::platform::Store& store, std::string_view key) {
  auto value = store.get(key);
  return value ? *value : std::nullopt;
}

// Compared in full by the tests for the entry screen and for a notebook without a cloud, which
// must give the same answer.
constexpr std::string_view kSyncElsewhere =
    "This program does not sync notes: the daemon syncs them while this program is closed (Settings > General > "
    "Auto-start Daemon), and so does the desktop app with Cloud Sync on.";
constexpr std::string_view kSettingsElsewhere =
    "This program keeps its preferences on this machine: only the desktop app stores its settings in your account.";

// The entry screen says what any notebook this program opens says: who
// syncs; nothing is switched or stamped.
TEST_F(SyncTest, SyncNowAndCloudSyncWithoutABackEndSayWhoSyncs) {
  App& a = make();
  // Both values are set beforehand, so a stamp or a switch made despite the refusal would show up
  // below.
  a.context.last_sync = "2026-01-01 00:00:00 UTC";
  a.context.auto_sync = true;
  for (const TuiActionKind kind : {TuiActionKind::SyncNow, TuiActionKind::ToggleAutoSync}) {
    // Cleared in each round, so the second action cannot pass on the alert left by the first.
    a.context.alert_message.reset();
    a.handle_tui_action(TuiAction(kind), std::nullopt);
    EXPECT_EQ(a.context.alert_message, kSyncElsewhere);
  }
  EXPECT_EQ(a.context.last_sync, "2026-01-01 00:00:00 UTC");
  EXPECT_TRUE(a.context.auto_sync);
}

// Failed reloads do not hold back the completion notice or the time stamp, and a hidden workspaces
// section means that its two lists are not fetched at all.
TEST_F(SyncTest, SyncNowStampsUtcEvenWhenEveryReloadFailsAndSkipsHiddenWorkspaces) {
  App& a = open_scripted();
  scripted->fail_reloads = true;
  a.context.show_workspaces_section = false;
  // Drops the calls recorded so far, so the counts below cover sync_now alone.
  scripted->calls.clear();
  // The clock reads 2026-01-01 00:00:00 UTC at first.
  clock.advance(std::chrono::days(4) + std::chrono::hours(9) + std::chrono::minutes(7) + std::chrono::seconds(3));
  // The start plus 4 days, 9 hours, 7 minutes and 3 seconds is 5 January, 09:07:03. The single
  // digits also check the zero padding in the stamp.
  CloudNotebookActions::of(a).sync_now();
  EXPECT_EQ(a.context.alert_message, "Sync completed");
  EXPECT_EQ(a.context.last_sync, "2026-01-05 09:07:03 UTC");
  EXPECT_EQ(calls_to("fetch_workspaces"), 0u);
  EXPECT_EQ(calls_to("fetch_user_shared_workspaces"), 0u);
}

// A notebook without a cloud has nothing to sync: each sync row says so and
// nothing is reloaded, switched, stored or pushed.
TEST_F(SyncTest, OnANotebookWithoutTheCloudEverySyncRowRefuses) {
  App& a = open_scripted();
  scripted->cloud = false;
  a.context.auto_sync = true;
  a.context.settings_sync_enabled = false;
  scripted->calls.clear();
  // The earlier value is kept for comparison, so the test does not depend on what the store holds
  // for this key at the start.
  const auto stored_before = stored(*store, "auto_sync");
  for (const TuiActionKind kind :
       {TuiActionKind::SyncNow, TuiActionKind::ToggleAutoSync, TuiActionKind::PushSettingsToCloud}) {
    a.context.alert_message.reset();
    a.handle_tui_action(TuiAction(kind), std::nullopt);
    // The push is left out here because its refusal is looked for in the log, with the same text
    // after "Settings sync: ".
    if (kind != TuiActionKind::PushSettingsToCloud) {
      EXPECT_EQ(a.context.alert_message, kSyncElsewhere);
    }
  }
  // No recorded call at all means that the refusal comes before any reload.
  EXPECT_TRUE(scripted->calls.empty());
  EXPECT_TRUE(scripted->saved_settings.empty());
  EXPECT_FALSE(a.context.last_sync);
  EXPECT_TRUE(a.context.auto_sync);
  EXPECT_FALSE(a.context.settings_sync_enabled);
  EXPECT_EQ(stored(*store, "auto_sync"), stored_before);
  EXPECT_EQ(log_text().find("Pushed settings to cloud"), std::string::npos);
  EXPECT_NE(log_text().find(std::string("Settings sync: ") + std::string(kSyncElsewhere)), std::string::npos);
}

// The switch flips the value in the context and stores it on each use, but the account hears of it
// only while settings sync is on. Here true to false is stored with no push, then false to true is
// stored with exactly one.
TEST_F(SyncTest, TheAutoSyncSwitchIsStoredAndPushedOnlyWithSettingsSyncOn) {
  App& a = open_scripted();
  a.context.auto_sync = true;
  CloudNotebookActions::of(a).toggle_auto_sync();
  EXPECT_EQ(a.context.alert_message, "Auto-sync disabled");
  EXPECT_EQ(stored(*store, "auto_sync"), "false");
  EXPECT_TRUE(scripted->saved_settings.empty());
  a.context.settings_sync_enabled = true;
  a.handle_tui_action(TuiAction(TuiActionKind::ToggleAutoSync), std::nullopt);
  EXPECT_EQ(a.context.alert_message, "Auto-sync enabled");
  ASSERT_EQ(scripted->saved_settings.size(), 1u);
  // The push carries the value after the flip, so the context has to be changed before the
  // settings are gathered.
  EXPECT_EQ(scripted->saved_settings[0].settings.auto_sync, true);
}

// Without the cloud notebook (the entry screen, any notebook this program
// opens) the switch does not turn on, and says who stores settings in the
// account; it always turns off, and with the cloud notebook it turns on
// and pushes.
TEST_F(SyncTest, TheSettingsSyncSwitchPushesWhenTurnedOnOnly) {
  CloudNotebookActions::of(make()).toggle_settings_sync();
  EXPECT_EQ(app->context.alert_message, kSettingsElsewhere);
  EXPECT_FALSE(app->context.settings_sync_enabled);
  // Only "true" is ruled out, because the key may be absent when the switch has never been stored.
  EXPECT_NE(stored(*store, "settings_sync_enabled"), "true");

  open_scripted();
  // The back end is open but reports no cloud, which must lead to the same refusal as having no
  // back end.
  scripted->cloud = false;
  CloudNotebookActions::of(*app).toggle_settings_sync();
  EXPECT_EQ(app->context.alert_message, kSettingsElsewhere);
  EXPECT_FALSE(app->context.settings_sync_enabled);
  EXPECT_TRUE(scripted->saved_settings.empty());

  // Turned on before: it turns off anywhere, and pushes nothing.
  app->context.settings_sync_enabled = true;
  // The cloud is still off at this point, so this shows that turning the switch off does not
  // depend on it.
  CloudNotebookActions::of(*app).toggle_settings_sync();
  EXPECT_EQ(app->context.alert_message, "Settings sync disabled: changes are no longer sent to your account.");
  EXPECT_FALSE(app->context.settings_sync_enabled);
  EXPECT_EQ(stored(*store, "settings_sync_enabled"), "false");
  EXPECT_TRUE(scripted->saved_settings.empty());

  scripted->cloud = true;
  CloudNotebookActions::of(*app).toggle_settings_sync();
  EXPECT_TRUE(app->context.settings_sync_enabled);
  EXPECT_EQ(stored(*store, "settings_sync_enabled"), "true");
  // The list has been empty until now, so this one entry comes from turning the switch on with the
  // cloud present.
  EXPECT_EQ(scripted->saved_settings.size(), 1u);
}

// Sets the context to known values and compares the whole pushed record, so a field that is missed
// or swapped shows as a difference.
TEST_F(SyncTest, ThePushFillsEveryFieldFromTheSettingsHere) {
  App& a = open_scripted();
  auto& c = a.context;
  c.show_line_numbers = true;
  c.show_editor_toolbar = false;
  c.auto_sync = true;
  c.git_remote = "origin";
  c.git_branch = "main";
  c.terminal.enabled = true;
  c.terminal.position = TerminalPosition::Bottom;
  c.terminal.size = 40;
  // An empty display mode goes out as "alias", so the account receives a named mode.
  c.note_display_mode = "";
  c.discovery_default_path = "/p";
  c.discovery_show_all_files = true;
  c.autosave_enabled = true;
  // The sum is 65566, and 30 is what goes out: the remainder after division by 65536.
  c.autosave_duration = 65536 + 30;
  // The three exclusion lists come from the store, not from the context. One is set here; the
  // other two are compared with whatever the store holds.
  ASSERT_TRUE(store->update("excluded_patterns", "*.tmp"));
  CloudNotebookActions::of(a).push_settings_to_cloud();
  ASSERT_EQ(scripted->saved_settings.size(), 1u);
  const auto& pushed = scripted->saved_settings[0];
  // A pull applies a record only when this flag is set, so a push has to set it for its settings
  // to be usable elsewhere.
  EXPECT_TRUE(pushed.sync_enabled);
  UserSettings expected{
      .theme = std::string(theme::CURRENT_THEME_ID.stored_name()),
      .show_line_numbers = true,
      .show_editor_toolbar = false,
      .auto_sync = true,
      .git_remote = "origin",
      .git_branch = "main",
      .terminal_enabled = true,
      .terminal_position = "bottom",
      .terminal_size = 40,
      .excluded_directories = stored(*store, "excluded_directories"),
      .excluded_extensions = stored(*store, "excluded_extensions"),
      .excluded_patterns = "*.tmp",
      .note_display_mode = "alias",
      .discovery_default_path = "/p",
      .discovery_show_all_files = true,
      .autosave_enabled = true,
      .autosave_duration = 30,
  };
  EXPECT_EQ(pushed.settings, expected);
  EXPECT_NE(log_text().find("Settings sync: Pushed settings to cloud"), std::string::npos);
}

// A pull is narrower than a push: the terminal and exclusion fields travel to the account but are
// not taken from it. What is applied must reach the context and the store, or it would be gone at
// the next start.
TEST_F(SyncTest, APullAppliesItsElevenFieldsAndNeverTheTerminalOrTheExclusions) {
  App& a = open_scripted();
  auto& c = a.context;
  // Off and 50 here against on and 80 in the record, so a pulled terminal field would be noticed.
  c.terminal.enabled = false;
  c.terminal.size = 50;
  ASSERT_TRUE(store->update("excluded_patterns", "mine"));
  UserSettingsRecord record;
  record.sync_enabled = true;
  record.settings = UserSettings{
      .theme = "forest",
      .show_line_numbers = false,
      .show_editor_toolbar = true,
      .auto_sync = false,
      .git_remote = "upstream",
      .git_branch = "dev",
      .terminal_enabled = true,
      .terminal_position = "bottom",
      .terminal_size = 80,
      .excluded_directories = "x",
      .excluded_extensions = "y",
      .excluded_patterns = "z",
      .note_display_mode = "filename",
      .discovery_default_path = "~/projects",
      .discovery_show_all_files = true,
      .autosave_enabled = true,
      .autosave_duration = 30,
  };
  scripted->settings_record = std::optional(record);
  // The theme is a global outside the app's context. It starts as something other than the pulled
  // one and is put back at the end, so that later tests do not inherit "forest".
  theme::set_current_theme(theme::ThemeId::Dark);
  a.handle_tui_action(TuiAction(TuiActionKind::PullSettingsFromCloud), std::nullopt);

  EXPECT_EQ(theme::CURRENT_THEME_ID, theme::ThemeId::Forest);
  EXPECT_FALSE(c.show_line_numbers);
  // Line numbers and the display mode are held twice, in the context and in the notebook. Both
  // copies must change, or the two would disagree.
  EXPECT_FALSE(c.notebook.show_line_numbers);
  EXPECT_TRUE(c.show_editor_toolbar);
  EXPECT_FALSE(c.auto_sync);
  EXPECT_EQ(c.git_remote, "upstream");
  EXPECT_EQ(c.git_branch, "dev");
  EXPECT_EQ(c.note_display_mode, "filename");
  EXPECT_EQ(c.notebook.note_display_mode, "filename");
  // "~/projects" is expanded against the home directory, and the store gets the expanded path as
  // well, not the tilde form.
  EXPECT_EQ(c.discovery_default_path, (home() / "projects").string());
  EXPECT_TRUE(c.discovery_show_all_files);
  EXPECT_TRUE(c.autosave_enabled);
  EXPECT_EQ(c.autosave_duration, 30u);
  // Applying a record also turns the local switch on, so later changes here are sent to the
  // account.
  EXPECT_TRUE(c.settings_sync_enabled);
  // Some store keys differ from the field names: the theme is kept as last_theme, and the remote
  // and branch as last_git_remote and last_git_branch.
  const std::pair<const char*, const char*> saved[] = {
      {"last_theme", "forest"},         {"show_line_numbers", "false"},
      {"show_editor_toolbar", "true"},  {"note_display_mode", "filename"},
      {"auto_sync", "false"},           {"last_git_remote", "upstream"},
      {"last_git_branch", "dev"},       {"discovery_show_all_files", "true"},
      {"autosave_enabled", "true"},     {"autosave_duration", "30"},
  };
  for (const auto& [key, value] : saved) EXPECT_EQ(stored(*store, key), value) << key;
  EXPECT_EQ(stored(*store, "discovery_default_path"), (home() / "projects").string());
  // Never pulled.
  EXPECT_FALSE(c.terminal.enabled);
  EXPECT_EQ(c.terminal.size, 50u);
  EXPECT_EQ(stored(*store, "excluded_patterns"), "mine");
  EXPECT_NE(log_text().find("Settings sync: Applied cloud settings"), std::string::npos);
  theme::set_current_theme(theme::ThemeId::Dark);
}

// Values are checked on arrival, and a rejected one leaves the local value in place. "Forest"
// fails because the stored name is "forest", in lower case; the remote and the branch start with a
// dash, which git would read as an option.
TEST_F(SyncTest, APulledValueThatIsNotValidHereIsSkipped) {
  App& a = open_scripted();
  auto& c = a.context;
  c.git_remote = "origin";
  c.git_branch = "main";
  UserSettingsRecord record;
  record.sync_enabled = true;
  record.settings.theme = "Forest";
  record.settings.git_remote = "--upload-pack=evil";
  record.settings.git_branch = "-x";
  scripted->settings_record = std::optional(record);
  // Light is neither the theme in the record nor the one restored at the end, so finding it
  // unchanged shows that nothing was applied.
  theme::set_current_theme(theme::ThemeId::Light);
  CloudNotebookActions::of(a).pull_settings_from_cloud();
  EXPECT_EQ(theme::CURRENT_THEME_ID, theme::ThemeId::Light);
  EXPECT_EQ(c.git_remote, "origin");
  EXPECT_EQ(c.git_branch, "main");
  // The store is checked as well as the context, since a value kept only there could come back at
  // a later start.
  EXPECT_NE(stored(*store, "last_git_remote"), "--upload-pack=evil");
  EXPECT_NE(stored(*store, "last_git_branch"), "-x");
  theme::set_current_theme(theme::ThemeId::Dark);
}

TEST_F(SyncTest, APullWithoutARecordOrWithSyncOffAppliesNothing) {
  App& a = open_scripted();
  a.context.auto_sync = true;
  // No record has been given to the scripted back end yet, so this is the case of an account
  // without settings.
  CloudNotebookActions::of(a).pull_settings_from_cloud();
  EXPECT_NE(log_text().find("Settings sync: No cloud settings found"), std::string::npos);
  UserSettingsRecord record;
  record.sync_enabled = false;
  // The opposite of the local value, so applying the record in spite of its disabled flag would be
  // seen.
  record.settings.auto_sync = false;
  scripted->settings_record = std::optional(record);
  CloudNotebookActions::of(a).pull_settings_from_cloud();
  EXPECT_NE(log_text().find("Settings sync: Cloud sync is disabled"), std::string::npos);
  EXPECT_TRUE(a.context.auto_sync);
  // The local switch stays off too: only a pull that applies a record turns it on.
  EXPECT_FALSE(a.context.settings_sync_enabled);
}

}  // namespace
}  // namespace mw::tui::testing
