#pragma once

// Whether a failed read of a note says the note is gone, as opposed to a
// notebook that could not be read: only then does the open note count as
// deleted elsewhere.

#include "desktop/bridge/call_error.hpp"

namespace mw::state {

[[nodiscard]] bool is_note_gone(const bridge::CallError& error) noexcept;

}  // namespace mw::state
