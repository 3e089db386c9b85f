#pragma once

// The user's synced preferences and the stored row that carries them. Every
// setting is optional: absent means nothing is stored for it, and the model
// supplies no fallback of its own.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/json.hpp"
#include "desktop/models/date.hpp"

namespace mw::models {

struct UserSettings {
  std::optional<std::string> theme;
  std::optional<bool> show_line_numbers;
  std::optional<bool> show_editor_toolbar;
  std::optional<bool> auto_sync;
  std::optional<std::string> git_remote;
  std::optional<std::string> git_branch;
  std::optional<bool> terminal_enabled;
  std::optional<std::string> terminal_position;
  std::optional<std::uint16_t> terminal_size;
  // The three exclusions are single texts, not lists.
  std::optional<std::string> excluded_directories;
  std::optional<std::string> excluded_extensions;
  std::optional<std::string> excluded_patterns;
  std::optional<std::string> note_display_mode;
  std::optional<std::string> discovery_default_path;
  std::optional<bool> discovery_show_all_files;
  std::optional<bool> autosave_enabled;
  std::optional<std::uint16_t> autosave_duration;

  friend bool operator==(const UserSettings&, const UserSettings&) = default;
};

MW_RECORD(UserSettings,
          MW_FIELD(theme, ::mw::json::skip_if_none),
          ::mw::json::field("showLineNumbers", &Self::show_line_numbers, ::mw::json::skip_if_none),
          ::mw::json::field("showEditorToolbar", &Self::show_editor_toolbar, ::mw::json::skip_if_none),
          ::mw::json::field("autoSync", &Self::auto_sync, ::mw::json::skip_if_none),
          ::mw::json::field("gitRemote", &Self::git_remote, ::mw::json::skip_if_none),
          ::mw::json::field("gitBranch", &Self::git_branch, ::mw::json::skip_if_none),
          ::mw::json::field("terminalEnabled", &Self::terminal_enabled, ::mw::json::skip_if_none),
          ::mw::json::field("terminalPosition", &Self::terminal_position, ::mw::json::skip_if_none),
          ::mw::json::field("terminalSize", &Self::terminal_size, ::mw::json::skip_if_none),
          ::mw::json::field("excludedDirectories", &Self::excluded_directories, ::mw::json::skip_if_none),
          ::mw::json::field("excludedExtensions", &Self::excluded_extensions, ::mw::json::skip_if_none),
          ::mw::json::field("excludedPatterns", &Self::excluded_patterns, ::mw::json::skip_if_none),
          ::mw::json::field("noteDisplayMode", &Self::note_display_mode, ::mw::json::skip_if_none),
          ::mw::json::field("discoveryDefaultPath", &Self::discovery_default_path, ::mw::json::skip_if_none),
          ::mw::json::field("discoveryShowAllFiles", &Self::discovery_show_all_files, ::mw::json::skip_if_none),
          ::mw::json::field("autosaveEnabled", &Self::autosave_enabled, ::mw::json::skip_if_none),
          ::mw::json::field("autosaveDuration", &Self::autosave_duration, ::mw::json::skip_if_none));

// One user's stored settings row; `settings` is always there, possibly
// with every setting absent.
struct UserSettingsRecord {
  std::string user_id;
  UserSettings settings;
  bool sync_enabled = false;
  Date updated_at;

  friend bool operator==(const UserSettingsRecord&, const UserSettingsRecord&) = default;
};

MW_RECORD(UserSettingsRecord,
          ::mw::json::field("userId", &Self::user_id),
          MW_FIELD(settings),
          ::mw::json::field("syncEnabled", &Self::sync_enabled),
          ::mw::json::field("updatedAt", &Self::updated_at));

}  // namespace mw::models
