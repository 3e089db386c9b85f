#pragma once

// A user's preferences, shared by the front ends through the cloud.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/json.hpp"

namespace mw {

// Every preference is optional: an absent one is left as whoever applies the
// record has it. No value is checked beyond its JSON type.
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
  std::optional<std::string> excluded_directories;
  std::optional<std::string> excluded_extensions;
  std::optional<std::string> excluded_patterns;
  std::optional<std::string> note_display_mode;
  std::optional<std::string> discovery_default_path;
  std::optional<bool> discovery_show_all_files;
  std::optional<bool> autosave_enabled;
  std::optional<std::uint16_t> autosave_duration;

  bool operator==(const UserSettings&) const = default;
};

MW_RECORD(UserSettings,
          MW_FIELD(theme),
          MW_FIELD(show_line_numbers),
          MW_FIELD(show_editor_toolbar),
          MW_FIELD(auto_sync),
          MW_FIELD(git_remote),
          MW_FIELD(git_branch),
          MW_FIELD(terminal_enabled),
          MW_FIELD(terminal_position),
          MW_FIELD(terminal_size),
          MW_FIELD(excluded_directories),
          MW_FIELD(excluded_extensions),
          MW_FIELD(excluded_patterns),
          MW_FIELD(note_display_mode),
          MW_FIELD(discovery_default_path),
          MW_FIELD(discovery_show_all_files),
          MW_FIELD(autosave_enabled),
          MW_FIELD(autosave_duration));

// The stored settings row of one user. `sync_enabled` says whether the
// settings themselves are synchronised (not to be confused with the
// `auto_sync` preference).
struct UserSettingsRecord {
  std::string user_id;
  UserSettings settings;
  bool sync_enabled = false;
  std::string updated_at;

  bool operator==(const UserSettingsRecord&) const = default;
};

MW_RECORD(UserSettingsRecord,
          MW_FIELD(user_id),
          MW_FIELD(settings),
          MW_FIELD(sync_enabled),
          MW_FIELD(updated_at));

}  // namespace mw
