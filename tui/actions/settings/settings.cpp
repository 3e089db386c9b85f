/*
 * Changes local preferences held in the Context, writes them as text to the settings store and
 * pushes them on when sync allows. Most handlers follow one path: change the Context, call
 * store_value, raise an alert if the change needs one, then call push_if_synced. The daemon and
 * display-mode toggles differ, because an outside step that can fail must succeed before the
 * Context changes. The git remote and branch share one pair of functions driven by a GitSetting:
 * configure_git opens a prompt, whose submission leads to save_git. The preview switch changes
 * only the notebook's mode and scroll and the messages shown, and stores nothing.
 */
#include "tui/actions/settings/settings.hpp"

#include <algorithm>

#include "core/security/path.hpp"
#include "tui/app/services.hpp"
#include "tui/theme/theme.hpp"
#include "tui/util/log_result.hpp"

namespace mw::tui::actions::settings {
namespace {

// The stored form of a flag; state_text gives the wording for the user, so changing the alert text
// leaves the stored values alone.
std::string_view flag_text(bool on) { return on ? "true" : "false"; }
std::string_view state_text(bool on) { return on ? "enabled" : "disabled"; }

// Flips a flag, stores it, reports it and pushes it.
void toggle(const SettingsEnvironment& env, bool& flag, std::string_view key, std::string_view what) {
  // Flipped first, because the stored text and the alert are both made from the new value. `what`
  // must end in a space: "Autosave " and "enabled" give "Autosave enabled".
  flag = !flag;
  store_value(env, key, flag_text(flag));
  Feedback::alert(env.context, std::string(what) + std::string(state_text(flag)));
  push_if_synced(env);
}

void set_autosave_duration(const SettingsEnvironment& env, std::uint64_t seconds) {
  // No alert is raised here, unlike in toggle. At an end of the ladder the unchanged value is
  // still stored and pushed: increasing from 120 writes 120 again.
  env.context.autosave_duration = seconds;
  store_value(env, "autosave_duration", std::to_string(seconds));
  push_if_synced(env);
}

// What differs between the remote and the branch, so that one configure_git and one save_git serve
// both. The instances are filled by position and most fields are string views, so swapping two of
// them would still compile and show or store the wrong text.
struct GitSetting {
  std::string_view key;
  std::string_view title;
  std::string_view hint;
  // The action the prompt sends on submission; it has to be the one that leads back to save_git
  // with this same setting.
  TuiActionKind save;
  std::string_view missing;
  std::string_view empty;
  std::string_view refused;
  std::string_view saved;
  // Returns the value to store, or an error whose text follows `refused` in the alert.
  Result<std::string> (*validate)(std::string_view);
  // A pointer to member: `c.*setting.field` picks git_remote or git_branch in whichever Context is
  // passed.
  std::string Context::*field;
};

const GitSetting kRemote{"last_git_remote",
                         "Enter the Git remote name:",
                         "Used for sync operations (e.g., origin, upstream)",
                         TuiActionKind::SaveGitRemote,
                         "git remote prompt must not be none",
                         "Git remote cannot be empty",
                         "Invalid remote: ",
                         "Git remote set to: ",
                         security::validate_git_remote,
                         &Context::git_remote};
const GitSetting kBranch{"last_git_branch",
                         "Enter the Git branch name:",
                         "Branch to sync with (e.g., main, master)",
                         TuiActionKind::SaveGitBranch,
                         "git branch prompt must not be none",
                         "Git branch cannot be empty",
                         "Invalid branch: ",
                         "Git branch set to: ",
                         security::validate_git_branch,
                         &Context::git_branch};

void open_git_prompt(Context& c, const GitSetting& setting, std::string_view initial) {
  const Color muted = (*theme::CURRENT_THEME_PTR)[theme::Slot::text_tertiary];
  c.prompt = ContextPrompt::with_mask({Line(std::string(setting.title)), Line(std::string(setting.hint), fg(muted))},
                                      Action(TuiAction(setting.save)), initial, std::nullopt, false);
}

void configure_git(const SettingsEnvironment& env, const GitSetting& setting) {
  // Stays empty without a store or when the store yields no value; the prompt then opens blank.
  std::optional<std::string> stored;
  if (env.store) {
    if (auto value = env.store->get(setting.key)) stored = std::move(*value);
  }
  open_git_prompt(env.context, setting, stored.value_or(""));
}

void save_git(const SettingsEnvironment& env, const GitSetting& setting) {
  Context& c = env.context;
  // With no prompt input the text becomes empty and takes the same way out as a blank entry: an
  // alert and a newly opened prompt. The string is kept in a named local because `trimmed` is a
  // view that may point into it.
  const std::string typed = log_none(c.take_prompt_input(), setting.missing).value_or("");
  const std::string_view trimmed = security::trim_white_space(typed);
  if (trimmed.empty()) {
    Feedback::alert(c, std::string(setting.empty));
    // Reopened with the text as typed, not the trimmed one, so the user goes on from exactly what
    // was entered.
    open_git_prompt(c, setting, typed);
    return;
  }
  auto valid = setting.validate(trimmed);
  if (!valid) {
    Feedback::alert(c, std::string(setting.refused) + valid.error().display());
    open_git_prompt(c, setting, typed);
    return;
  }
  // From here on the validator's result is used, not the typed text, so the store, the Context and
  // the alert agree. "  origin " is trimmed to "origin" before it is checked.
  store_value(env, setting.key, *valid);
  c.*setting.field = *valid;
  Feedback::alert(c, std::string(setting.saved) + *valid);
  push_if_synced(env);
}

}  // namespace

// Returns nothing, so callers cannot tell whether the write succeeded. A change that must depend
// on the write has to call the store itself, as toggle_display_filename does.
void store_value(const SettingsEnvironment& env, std::string_view key, std::string_view value) {
  env.context.store_setting_in(env.store, key, value);
}

void push_if_synced(const SettingsEnvironment& env) {
  // The callback is tested too, because calling an empty std::function throws
  // std::bad_function_call.
  if (env.context.settings_sync_enabled && env.backend_open && env.push_settings) env.push_settings();
}

void toggle_line_numbers(const SettingsEnvironment& env) {
  Context& c = env.context;
  // The notebook keeps its own copy of this flag. It is set from the negated value before toggle
  // flips the Context's flag, so both end up equal; after the flip the negation would be the old
  // value.
  c.notebook.show_line_numbers = !c.show_line_numbers;
  toggle(env, c.show_line_numbers, "show_line_numbers", "Line numbers ");
}

void toggle_editor_toolbar(const SettingsEnvironment& env) {
  toggle(env, env.context.show_editor_toolbar, "show_editor_toolbar", "Editor toolbar ");
}

void toggle_autosave(const SettingsEnvironment& env) {
  toggle(env, env.context.autosave_enabled, "autosave_enabled", "Autosave ");
}

void toggle_auto_start_daemon(const SettingsEnvironment& env) {
  Context& c = env.context;
  // Only the wanted state is worked out here. The flag itself is flipped by toggle at the end,
  // once the service call has succeeded, so a failure returns with nothing to undo. A missing
  // daemon_service counts as a failure.
  const bool on = !c.auto_start_daemon;
  const Result<void> done =
      env.daemon_service ? env.daemon_service(on) : Result<void>(std::unexpected(Error::daemon("no service manager")));
  if (!done) {
    Feedback::alert(c, "Failed to update daemon service: " + done.error().display());
    return;
  }
  toggle(env, c.auto_start_daemon, "auto_start_daemon", "Auto-start daemon ");
}

void toggle_display_filename(const SettingsEnvironment& env) {
  Context& c = env.context;
  // Any mode other than "filename", including an unknown one, goes to "filename".
  const std::string mode = c.note_display_mode == "filename" ? "alias" : "filename";
  if (env.store) {
    // Written directly instead of through store_value, since the result decides whether the change
    // happens at all. Without a store this step is skipped and the mode changes in memory only.
    if (auto stored = env.store->update("note_display_mode", mode); !stored) {
      Feedback::alert(c, "Failed to update display mode: " + stored.error().display());
      return;
    }
  }
  c.note_display_mode = mode;
  // Both copies are set before the tree is refreshed, so the rows are not rebuilt under the old
  // mode.
  c.notebook.note_display_mode = mode;
  push_if_synced(env);
  if (env.refresh_tree) env.refresh_tree();
}

// One step up, staying at 120 once there. A value off the ladder is not rounded to its neighbour:
// 45 and 300 both give 60.
std::uint64_t next_autosave_duration(std::uint64_t seconds) noexcept {
  switch (seconds) {
    case 30:
      return 60;
    case 60:
      return 90;
    case 90:
    case 120:
      return 120;
    default:
      return 60;
  }
}

// One step down, staying at 30. Off the ladder it also gives 60, so decreasing from 45 raises the
// delay.
std::uint64_t previous_autosave_duration(std::uint64_t seconds) noexcept {
  switch (seconds) {
    case 120:
      return 90;
    case 90:
      return 60;
    case 60:
    case 30:
      return 30;
    default:
      return 60;
  }
}

void increase_autosave_duration(const SettingsEnvironment& env) {
  set_autosave_duration(env, next_autosave_duration(env.context.autosave_duration));
}

void decrease_autosave_duration(const SettingsEnvironment& env) {
  set_autosave_duration(env, previous_autosave_duration(env.context.autosave_duration));
}

bool previewable_file_name(std::string_view name) {
  const auto extension = security::lexical_extension(name);
  if (!extension || name == "..") return true;
  std::string lower(*extension);
  // Lowers ASCII letters only, whatever the locale; taking the character as unsigned keeps bytes
  // above 127 from turning negative. "MD" becomes "md" and matches.
  std::ranges::transform(lower, lower.begin(), [](unsigned char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : static_cast<char>(ch);
  });
  return lower == "md" || lower == "mdx" || lower == "markdown";
}

void toggle_preview(Context& c, platform::Clock::Time now) {
  NotebookContext& n = c.notebook;
  const auto kind = n.mode.kind;
  // The mode change goes to the status line: an alert would take the next
  // key, and Ctrl+P twice would stay in the preview.
  if (kind == NotebookModeKind::Preview) {
    // Leaving the preview lands in normal mode, even when it was entered from insert mode.
    n.mode = NotebookModeKind::EditorNormal;
    c.status_message.emplace("Edit mode", now);
    return;
  }
  if (kind != NotebookModeKind::EditorNormal && kind != NotebookModeKind::EditorInsert) {
    Feedback::alert(c, "Preview only available in editor");
    return;
  }
  // The index is checked against the tab count before use: with two tabs, an active index of 2
  // counts as no tab.
  const bool tab = n.active_tab && *n.active_tab < n.tabs.size();
  const auto& path = tab ? n.tabs[*n.active_tab].path : std::nullopt;
  if (!tab || (path && !previewable_file_name(std::filesystem::path(*path).filename().string()))) {
    Feedback::alert(c, "View mode only available for Markdown files");
    return;
  }
  n.mode = NotebookModeKind::Preview;
  n.preview_scroll = 0;
  c.status_message.emplace("View mode", now);
}

void configure_git_remote(const SettingsEnvironment& env) { configure_git(env, kRemote); }
void configure_git_branch(const SettingsEnvironment& env) { configure_git(env, kBranch); }
void save_git_remote(const SettingsEnvironment& env) { save_git(env, kRemote); }
void save_git_branch(const SettingsEnvironment& env) { save_git(env, kBranch); }

}  // namespace mw::tui::actions::settings
