#pragma once

// How notes are listed, by file name or by alias. This machine keeps a
// boolean ("showFileName"); the synced user settings carry the choice as a
// text, so that every device lists notes alike.

#include <optional>
#include <string>
#include <string_view>

namespace mw::models::note_display_mode {

inline constexpr std::string_view show_file_name_key = "showFileName";
inline constexpr std::string_view filename_mode = "filename";
inline constexpr std::string_view alias_mode = "alias";
// Synced by other devices; here it lists aliases.
inline constexpr std::string_view path_mode = "path";

[[nodiscard]] inline std::string mode_from_show_file_name(bool show_file_name) {
  return std::string(show_file_name ? filename_mode : alias_mode);
}

// Only "filename" shows file names: absent, "alias", "path" and unknown
// texts show aliases.
[[nodiscard]] inline bool show_file_name_from(const std::optional<std::string>& mode) {
  return mode && *mode == filename_mode;
}

}  // namespace mw::models::note_display_mode
