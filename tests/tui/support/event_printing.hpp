#pragma once

// How events and text positions print in test failures: as key names and
// (row, column), so a failing table row reads as what was typed.

#include <ostream>

#include "tui/toolkit/event.hpp"
#include "tui/toolkit/text_area.hpp"

namespace mw::tui {

inline void PrintTo(const Event& event, std::ostream* os) { *os << describe(event); }
inline void PrintTo(const TextPosition& p, std::ostream* os) { *os << "(" << p.row << ", " << p.column << ")"; }

}  // namespace mw::tui
