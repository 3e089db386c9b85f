#pragma once

// The notebook-wide choice between file names and aliases, as this machine
// keeps it (the boolean "showFileName") and as the synced user settings
// carry it (`noteDisplayMode`: "filename", "alias" or "path"). The
// application state converts with these when the user changes the choice
// and when user settings arrive. Qt-free.

#include <optional>
#include <string>
#include <string_view>

#include "desktop/models/note_display_mode.hpp"

namespace mw::state {
class LocalPreferences;
}

namespace mw::views::sheets::note_display_mode_setting {

inline constexpr std::string_view show_file_name_defaults_key = models::note_display_mode::show_file_name_key;
inline constexpr std::string_view filename_mode = models::note_display_mode::filename_mode;
inline constexpr std::string_view alias_mode = models::note_display_mode::alias_mode;
inline constexpr std::string_view path_mode = models::note_display_mode::path_mode;

// "filename" for true, "alias" for false.
[[nodiscard]] inline std::string mode_from_show_file_name(bool show_file_name) {
  return models::note_display_mode::mode_from_show_file_name(show_file_name);
}

// True for "filename" alone: none, "alias", "path" and any other text list
// aliases.
[[nodiscard]] inline bool show_file_name_from(const std::optional<std::string>& mode) {
  return models::note_display_mode::show_file_name_from(mode);
}

// Makes the local "showFileName" follow a synced mode. True exactly when it
// was written: nothing stored, no boolean stored, or a different one; an
// equal boolean is left alone. The state skips sending a written value back
// to the cloud once.
[[nodiscard]] bool apply_to_local_defaults(state::LocalPreferences& defaults, const std::optional<std::string>& mode);

}  // namespace mw::views::sheets::note_display_mode_setting
