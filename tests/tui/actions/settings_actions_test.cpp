/*
 * Calls the settings actions directly, with no app around them, and checks three things after each
 * step: the value in `context`, the value in the store, and the message shown. The actions get
 * what they need from env(); env(true) gives them a store whose writes fail. Context, store and
 * the counters `pushes` and `tree_refreshes` carry over from step to step within a test, so later
 * expectations rest on earlier calls and the steps cannot be reordered freely.
 */
#include "tui/actions/settings/settings.hpp"

#include <gtest/gtest.h>

#include "core/daemon/service.hpp"
#include "tests/support/memory_service_manager.hpp"
#include "tests/tui/actions/actions_fixture.hpp"

namespace mw::tui::actions::settings {
namespace {

// GoogleTest builds a new object for each test, so changes made to the fixture's members in one
// test do not reach the next.
class SettingsActions : public ::testing::Test, public tui::testing::ActionsFixture {};

TEST_F(SettingsActions, TogglesStoreReportAndKeepTheirValue) {
  // Pointers to the action and to the Context field let one loop run the same steps on three
  // settings; `key` is both the stored name and the name the failure message gives.
  struct Case {
    void (*toggle)(const SettingsEnvironment&);
    bool Context::*field;
    std::string_view key;
    std::string_view alert;
  };
  const Case cases[] = {
      {toggle_line_numbers, &Context::show_line_numbers, "show_line_numbers", "Line numbers "},
      {toggle_editor_toolbar, &Context::show_editor_toolbar, "show_editor_toolbar", "Editor toolbar "},
      {toggle_autosave, &Context::autosave_enabled, "autosave_enabled", "Autosave "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Starting from false makes the first toggle an enable, whatever the default is.
    context.*c.field = false;
    c.toggle(env());
    EXPECT_TRUE(context.*c.field);
    EXPECT_EQ(stored(c.key), "true");
    EXPECT_EQ(context.alert_message, std::string(c.alert) + "enabled");
    c.toggle(env());
    EXPECT_FALSE(context.*c.field);
    EXPECT_EQ(stored(c.key), "false");
    EXPECT_EQ(context.alert_message, std::string(c.alert) + "disabled");
    // A store that fails is said on screen and the change stands.
    ::testing::internal::CaptureStderr();
    // The third toggle goes from false to true in memory while the store keeps the "false" of the
    // second, so the two differ afterwards on purpose.
    c.toggle(env(true));
    // The failure belongs in the status message; text on stderr would land on the terminal the
    // interface is drawn on.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(context.status_message);
    EXPECT_TRUE(context.status_message->first.starts_with("Setting not saved: " + std::string(c.key) + ": "))
        << context.status_message->first;
    EXPECT_TRUE(context.*c.field);
    EXPECT_EQ(stored(c.key), "false");
  }
  // The first case ended with its failed store, which left line numbers on; the notebook's own
  // copy must have followed even that change.
  EXPECT_TRUE(context.notebook.show_line_numbers) << "the editor's copy follows";
  EXPECT_EQ(pushes, 0) << "settings sync is off";
}

// The count goes 0 with no back end, 1 for a toggle once one is open, 2 for a duration step, and
// stays 2 for two more changes after sync is turned off.
TEST_F(SettingsActions, ASyncedChangeIsPushedOnceOnlyWithSyncOnAndABackEnd) {
  context.settings_sync_enabled = true;
  toggle_line_numbers(env());
  EXPECT_EQ(pushes, 0) << "no back end open";
  backend_open = true;
  toggle_line_numbers(env());
  EXPECT_EQ(pushes, 1);
  increase_autosave_duration(env());
  EXPECT_EQ(pushes, 2);
  context.settings_sync_enabled = false;
  toggle_autosave(env());
  decrease_autosave_duration(env());
  EXPECT_EQ(pushes, 2);
}

TEST_F(SettingsActions, DisplayModeChangesOnlyWhenStored) {
  // Just the exact text "filename" turns into "alias". Other values, here the empty one and
  // "Filename" with a capital, fall back to "filename".
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"filename", "alias"}, {"alias", "filename"}, {"", "filename"}, {"Filename", "filename"}}) {
    context.note_display_mode = from;
    toggle_display_filename(env());
    EXPECT_EQ(context.note_display_mode, to) << from;
    EXPECT_EQ(context.notebook.note_display_mode, to);
    EXPECT_EQ(stored("note_display_mode"), to);
  }
  // One refresh for each of the four stored changes.
  EXPECT_EQ(tree_refreshes, 4);
  EXPECT_FALSE(context.alert_message);
  // Unlike the on/off toggles, this one does not stand when the store fails: the mode stays at the
  // "filename" the last case left.
  toggle_display_filename(env(true));
  EXPECT_EQ(context.note_display_mode, "filename");
  ASSERT_TRUE(context.alert_message);
  EXPECT_TRUE(context.alert_message->starts_with("Failed to update display mode: ")) << *context.alert_message;
  EXPECT_EQ(tree_refreshes, 4) << "the tree stays as it was";
}

TEST_F(SettingsActions, AutosaveLadder) {
  struct Case {
    std::uint64_t from, up, down;
  };
  // The steps are 30, 60, 90 and 120. Both ends hold: 120 goes up to 120 and 30 down to 30. A
  // value that is not a step, such as 45 or 0, goes to 60 in both directions.
  for (const Case& c :
       {Case{30, 60, 30}, Case{60, 90, 30}, Case{90, 120, 60}, Case{120, 120, 90}, Case{45, 60, 60}, Case{0, 60, 60}}) {
    EXPECT_EQ(next_autosave_duration(c.from), c.up) << c.from;
    EXPECT_EQ(previous_autosave_duration(c.from), c.down) << c.from;
  }
  context.autosave_duration = 30;
  // From 30 the four calls give 60, 90, 120 and 120 again, so the last one tests the upper end.
  for (int i = 0; i < 4; ++i) increase_autosave_duration(env());
  EXPECT_EQ(context.autosave_duration, 120U);
  EXPECT_EQ(stored("autosave_duration"), "120");
  // 45 is no step, so even a decrease raises it to 60.
  context.autosave_duration = 45;
  decrease_autosave_duration(env());
  EXPECT_EQ(stored("autosave_duration"), "60");
  EXPECT_FALSE(context.alert_message) << "no alert";
}

// The daemon's unit is written and removed through the service manager; a
// failure puts the flag back and stores nothing.
TEST_F(SettingsActions, AutoStartDaemonInstallsTheUnitOrRollsBack) {
  test::MemoryServiceManager manager(true);
  const platform::UserPaths paths{.home = home(), .config_dir = {}, .xdg_config_home = {}, .xdg_cache_home = {}};
  const daemon::DaemonBinarySources sources{
      .override_value = "/bin/sh", .current_executable = std::filesystem::path("/bin/sh"), .working_directory = "/"};
  const daemon::DaemonService service{manager, paths, sources};
  auto e = env();
  // The toggle reaches the service through this callback alone. It captures `service` by
  // reference, and `service` is built on `manager`, `paths` and `sources`, so these locals must
  // outlive `e`.
  e.daemon_service = [&](bool install) { return install ? service.install() : service.uninstall(); };

  toggle_auto_start_daemon(e);
  EXPECT_TRUE(context.auto_start_daemon);
  EXPECT_EQ(context.alert_message, "Auto-start daemon enabled");
  EXPECT_EQ(stored("auto_start_daemon"), "true");
  EXPECT_TRUE(service.is_installed());

  // The failure is used up by one call: the toggle after the failed one removes the unit without
  // anything being reset here.
  manager.fail_next("uninstall", "systemctl disable failed");
  toggle_auto_start_daemon(e);
  EXPECT_TRUE(context.auto_start_daemon);
  EXPECT_EQ(context.alert_message, "Failed to update daemon service: daemon error: systemctl disable failed");
  EXPECT_EQ(stored("auto_start_daemon"), "true");
  EXPECT_TRUE(service.is_installed());

  toggle_auto_start_daemon(e);
  EXPECT_FALSE(context.auto_start_daemon);
  EXPECT_EQ(context.alert_message, "Auto-start daemon disabled");
  EXPECT_FALSE(service.is_installed());
}

TEST_F(SettingsActions, PreviewOnlyForMarkdownInTheEditor) {
  // Sets the mode back to the editor each time, because a case that previews leaves the notebook
  // in Preview, where the next toggle would go back instead of in.
  const auto tab_at = [&](std::optional<std::string> path) {
    store::Tab tab;
    tab.note.id = "n1";
    tab.path = std::move(path);
    context.notebook.tabs = {tab};
    context.notebook.active_tab = 0;
    context.notebook.mode = NotebookModeKind::EditorNormal;
  };
  const auto now = platform::Clock::Time(std::chrono::hours(24));
  const auto status = [&] { return context.status_message ? context.status_message->first : std::string(); };
  struct Case {
    std::optional<std::string> path;
    bool previews;
  };
  // Letter case does not matter, and the last extension decides, so "a.md.txt" is refused. A tab
  // without a path and a name without an extension both preview.
  for (const Case& c :
       {Case{"/n/README.MD", true}, Case{"/n/a.mdx", true}, Case{"/n/a.Markdown", true}, Case{std::nullopt, true},
        Case{"/n/notes", true}, Case{"/n/notes.txt", false}, Case{"/n/.md", true}, Case{"/n/a.md.txt", false}}) {
    tab_at(c.path);
    // Clearing both messages keeps one from an earlier case from satisfying the checks below.
    context.alert_message.reset();
    context.status_message.reset();
    toggle_preview(context, now);
    EXPECT_EQ(context.notebook.mode.kind == NotebookModeKind::Preview, c.previews) << c.path.value_or("none");
    // The mode change in the status line, which takes no key; a refusal in an alert.
    if (c.previews) {
      EXPECT_EQ(status(), "View mode");
      EXPECT_FALSE(context.alert_message);
    } else {
      EXPECT_EQ(context.alert_message, "View mode only available for Markdown files");
    }
  }
  tab_at("/n/a.md");
  // Entering the preview starts at the top, whatever scroll an earlier one left.
  context.notebook.preview_scroll = 7;
  toggle_preview(context, now);
  EXPECT_EQ(context.notebook.preview_scroll, 0);
  toggle_preview(context, now);
  EXPECT_EQ(context.notebook.mode.kind, NotebookModeKind::EditorNormal);
  EXPECT_EQ(status(), "Edit mode");
  // The mode is the editor's again here, so the refusal comes from the missing tab, with the same
  // words as for a wrong file type.
  context.notebook.active_tab.reset();
  toggle_preview(context, now);
  EXPECT_EQ(context.alert_message, "View mode only available for Markdown files");
  // There is still no active tab, yet the message is the other one: the mode is judged before the
  // tab.
  context.notebook.mode = NotebookModeKind::NoteTree;
  toggle_preview(context, now);
  EXPECT_EQ(context.alert_message, "Preview only available in editor");
}

// The open prompt with `text` typed in place of what it held.
void retype(Context& c, std::string_view text) {
  ASSERT_TRUE(c.prompt);
  // The action is read from the old prompt while the new one is being built, before the assignment
  // replaces it; the prompt must therefore still be open.
  c.prompt = ContextPrompt::with_mask({}, c.prompt->action(), text, std::nullopt, false);
}

TEST_F(SettingsActions, GitRemoteAndBranch) {
  // The prompt is filled from the stored branch, so the store has to hold one before it opens.
  ASSERT_TRUE(store->update("last_git_branch", "develop"));
  configure_git_branch(env());
  ASSERT_TRUE(context.prompt);
  EXPECT_EQ(context.prompt->text(), "develop");
  ASSERT_EQ(context.prompt->title().size(), 2U);
  EXPECT_EQ(context.prompt->action(), Action(TuiAction(TuiActionKind::SaveGitBranch)));

  // Outer spaces are trimmed before the name is checked and kept.
  retype(context, "  feature/x  ");
  save_git_branch(env());
  EXPECT_EQ(context.git_branch, "feature/x");
  EXPECT_EQ(stored("last_git_branch"), "feature/x");
  EXPECT_EQ(context.alert_message, "Git branch set to: feature/x");
  EXPECT_FALSE(context.prompt);

  struct Refusal {
    bool remote;
    std::string typed;
    std::string alert_start;
  };
  // A refusal opens the prompt again with the text exactly as typed: "   " comes back as three
  // spaces, though it was judged as empty. "up.stream" fails as a remote because of its dot.
  for (const Refusal& r :
       {Refusal{false, "topic.lock", "Invalid branch: security: "}, Refusal{false, "-x", "Invalid branch: security: "},
        Refusal{false, "a..b", "Invalid branch: security: "}, Refusal{false, "a b", "Invalid branch: security: "},
        Refusal{false, "   ", "Git branch cannot be empty"},
        Refusal{true, "up.stream",
                "Invalid remote: security: git remote name contains invalid "
                "characters (use alphanumeric, underscore, or hyphen)"},
        Refusal{true, "a/b", "Invalid remote: security: "}, Refusal{true, "", "Git remote cannot be empty"}}) {
    SCOPED_TRACE(r.typed);
    if (r.remote)
      configure_git_remote(env());
    else
      configure_git_branch(env());
    retype(context, r.typed);
    if (r.remote)
      save_git_remote(env());
    else
      save_git_branch(env());
    ASSERT_TRUE(context.alert_message);
    EXPECT_TRUE(context.alert_message->starts_with(r.alert_start)) << *context.alert_message;
    ASSERT_TRUE(context.prompt) << "reopened";
    EXPECT_EQ(context.prompt->text(), r.typed);
  }
  // None of the refused names reached the store or the context; both still hold the one accepted
  // earlier.
  EXPECT_EQ(stored("last_git_branch"), "feature/x");
  EXPECT_EQ(context.git_branch, "feature/x");

  // Saving with no prompt open is reported on stderr and then treated like empty input.
  context.prompt.reset();
  ::testing::internal::CaptureStderr();
  save_git_remote(env());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: git remote prompt must not be none\n");
  EXPECT_EQ(context.alert_message, "Git remote cannot be empty");
}

}  // namespace
}  // namespace mw::tui::actions::settings
