#pragma once

// The settings screen's actions on local preferences: line numbers, the
// editor toolbar, how notes are named in the tree, autosave and its delay,
// the daemon at login, the git remote and branch, and the switch between
// editing and viewing a note. Each preference lives in the Context and, as
// text, in the settings store; with settings sync on and a back end open a
// change is also pushed to the cloud.

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/error/error.hpp"
#include "tui/config/platform_store.hpp"
#include "tui/context/context.hpp"

namespace mw::tui::actions::settings {

// What the handlers reach beyond the Context; the App builds it.
struct SettingsEnvironment {
  Context& context;
  // None: nothing is stored.
  const config::platform::Store* store = nullptr;
  bool backend_open = false;
  // Sends the synced settings; called only while settings sync is on and a
  // back end is open.
  std::function<void()> push_settings;
  // Rebuilds the tree's rows (the display mode changed).
  std::function<void()> refresh_tree;
  // Installs (true) or removes (false) the daemon's user service.
  std::function<Result<void>(bool install)> daemon_service;
};

// A store write; a failure is said in the status line and logged, and the
// change stands.
void store_value(const SettingsEnvironment& env, std::string_view key, std::string_view value);
// The push, when settings sync is on and a back end is open.
void push_if_synced(const SettingsEnvironment& env);

void toggle_line_numbers(const SettingsEnvironment& env);
void toggle_editor_toolbar(const SettingsEnvironment& env);
void toggle_autosave(const SettingsEnvironment& env);
// A failing service install or removal restores the flag and stores
// nothing: "Failed to update daemon service: {}".
void toggle_auto_start_daemon(const SettingsEnvironment& env);
// "filename" <-> "alias"; changes only when the store takes it.
void toggle_display_filename(const SettingsEnvironment& env);

// The ladder 30, 60, 90, 120; any other value goes to 60.
[[nodiscard]] std::uint64_t next_autosave_duration(std::uint64_t seconds) noexcept;
[[nodiscard]] std::uint64_t previous_autosave_duration(std::uint64_t seconds) noexcept;
void increase_autosave_duration(const SettingsEnvironment& env);
void decrease_autosave_duration(const SettingsEnvironment& env);

// A file name that the preview shows: no extension, or "md", "mdx" or
// "markdown" in any case. A name whose only dot leads it, and "..", have
// no extension.
[[nodiscard]] bool previewable_file_name(std::string_view file_name);
// Editor modes to the preview and back.
void toggle_preview(Context& context, platform::Clock::Time now);

// The remote and branch prompts, prefilled with the stored values, and
// their saves: trimmed, checked, stored under last_git_remote and
// last_git_branch.
void configure_git_remote(const SettingsEnvironment& env);
void configure_git_branch(const SettingsEnvironment& env);
void save_git_remote(const SettingsEnvironment& env);
void save_git_branch(const SettingsEnvironment& env);

}  // namespace mw::tui::actions::settings
