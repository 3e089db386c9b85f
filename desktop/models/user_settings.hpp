#pragma once

// The user's synced preferences and the stored row that carries them. Every
// setting is optional: absent means nothing is stored for it, and the model
// supplies no fallback of its own.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/json.hpp"
#include "core/data/user_settings.hpp"
#include "desktop/models/date.hpp"

namespace mw::models {

// The core's preferences (core/data/user_settings.hpp), one field list for
// both, under the desktop's own JSON form below: the camelCase keys of the
// stored preferences and of the cloud's settings column, a setting written
// only when it is there. The three exclusions are single texts, not lists.
struct UserSettings : ::mw::UserSettings {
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
