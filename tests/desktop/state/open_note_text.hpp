#pragma once

// The open note's text as the state keeps it, and a save of it made the
// way the editor makes one.

#include <QCoro/QCoroTask>

#include <cstdint>
#include <string>
#include <utility>

#include "desktop/state/app_state.hpp"

namespace mw::test {

// The open note's text as the notebook last gave or took it.
inline std::string open_text(const state::AppState& state) {
  return state.edited_note().written_text().value_or(std::string());
}

// The open note saved as its editor saves it: over the version and the
// text it last read or wrote.
inline state::ProviderResult<std::int64_t> save_as_editor(state::AppState& state, std::string text) {
  const auto& edited = state.edited_note();
  return QCoro::waitFor(state.save_content(state.selected_note_id().value_or(std::string()), std::move(text),
                                           edited.known_version().value_or(0), edited.written_text(), false,
                                           state.metadata_was_hidden()));
}

}  // namespace mw::test
