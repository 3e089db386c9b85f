/*
 * Hands the synced mode to the local preferences, whose own step decides whether to write, and
 * returns its answer unchanged.
 */
#include "desktop/views/sheets/notes/note_display_mode_setting.hpp"

#include "desktop/state/local_preferences.hpp"

namespace mw::views::sheets::note_display_mode_setting {

bool apply_to_local_defaults(state::LocalPreferences& defaults, const std::optional<std::string>& mode) {
  return defaults.apply_note_display_mode(mode);
}

}  // namespace mw::views::sheets::note_display_mode_setting
