#pragma once

// The settings screen's values: one record of owned copies built for each
// draw, and the small text functions its rows are made with. Lengths count
// characters (Unicode scalar values), never bytes or columns.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/data/timestamp.hpp"

namespace mw::tui::views::body::settings {

// The GitHub link as the Sync section shows it.
struct GitHubNotConnected {};
struct GitHubConnecting {};
struct GitHubConnected {};
struct GitHubError {
  std::string message;
};
using GitHubStatus = std::variant<GitHubNotConnected, GitHubConnecting, GitHubConnected, GitHubError>;

struct SettingsValues {
  std::string note_display_mode;
  std::string terminal_position;  // "Bottom" or "Right"
  std::string git_remote;
  std::string git_branch;
  std::string discovery_default_path;
  std::string notes_directory;
  // The folder new notes go to while `notes_directory` is empty.
  std::string default_notes_directory;
  std::optional<std::string> last_sync;
  std::optional<std::string> user_email;
  std::optional<std::string> member_since;
  std::optional<std::string> github_repository;
  std::optional<std::string> github_branch;
  std::optional<std::string> github_last_sync;
  GitHubStatus github_status;
  std::uint64_t unresolved_conflicts = 0;
  std::uint64_t excluded_directory_count = 0;
  std::uint64_t excluded_extension_count = 0;
  std::uint64_t excluded_pattern_count = 0;
  std::uint64_t autosave_duration = 0;
  std::uint64_t mirror_count = 0;
  std::uint64_t pending_invitations = 0;
  std::uint16_t terminal_size = 0;
  bool encryption_unlocked = false;
  bool key_file_exists = false;
  bool show_line_numbers = false;
  bool show_editor_toolbar = false;
  bool auto_sync = false;
  bool settings_sync_enabled = false;
  bool terminal_enabled = false;
  bool discovery_show_all_files = false;
  bool show_workspaces_section = false;
  bool auto_start_daemon = false;
  bool daemon_running = false;
  bool autosave_enabled = false;
  bool signed_in = false;
  bool mirror_auto_sync = false;
  bool ping_enabled = false;
  // The time the relative texts are measured against.
  UtcTime now{};
};

// At most `max` characters: a text holding "/" or "\" keeps its end behind
// "…", any other keeps its beginning before "…".
[[nodiscard]] std::string truncate_settings_value(std::string_view text, std::size_t max);

// The instant a stored time stamp names, in UTC. White space at both ends
// is set aside; then the first of these that reads the whole text wins:
// RFC 3339; "YYYY-MM-DD HH:MM:SS[.f]" with "+hh:mm"; the same with a
// permissive offset ("+hh", "+hhmm", "+hh:mm" or "Z"); both again with "T"
// between date and time; and both separators with no offset, read as UTC.
[[nodiscard]] std::optional<UtcTime> parse_sync_timestamp(std::string_view text);

// "Just now", "N minutes ago", "Yesterday", ... up to six days; from seven
// days on the instant itself in UTC ("Mar 5 at 3:07 PM"). A text that is
// no time stamp comes back unchanged.
[[nodiscard]] std::string format_last_sync(std::string_view text, UtcTime now);

// "March 2024"; for a text that is no time stamp, the month and year read
// from its "YYYY-MM" start ("Unknown 2024" for a month that is not 01 to
// 12), or the text itself when it has no "-".
[[nodiscard]] std::string format_member_since(std::string_view text);

}  // namespace mw::tui::views::body::settings
