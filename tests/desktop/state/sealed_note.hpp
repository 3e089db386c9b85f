#pragma once

// Seals a note of the state's open notebook as a pull of a sealed note
// leaves it: its record marked sealed, then its text written again, which
// the core seals with the vault's key. The vault must be open.

#include <gtest/gtest.h>

#include <string>

#include "desktop/state/app_state.hpp"
#include "desktop/state/note_metadata.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/desktop/bridge_support/notebook_records.hpp"

namespace mw::test {

inline ::testing::AssertionResult seal_note(state::AppState& state, const std::string& note_id,
                                            const std::string& body) {
  if (!mark_record_sealed(state.core(), note_id))
    return ::testing::AssertionFailure() << "the note's record was not marked sealed";
  auto written = wait(state.core().update_note_content(note_id, state::ensure_note_id_metadata(body, note_id)));
  if (!written) return ::testing::AssertionFailure() << written.error().description();
  return ::testing::AssertionSuccess();
}

}  // namespace mw::test
