#pragma once

// Text snapshots of a cell buffer: one line of characters per row (a wide
// symbol once, its continuation adding nothing).

#include <string>
#include <vector>

#include "tui/toolkit/buffer.hpp"

namespace mw::tui::testing {

std::vector<std::string> characters(const Buffer& buffer);

}  // namespace mw::tui::testing
