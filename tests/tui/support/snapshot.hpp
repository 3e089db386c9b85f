#pragma once

// Text snapshots of a cell buffer. The characters come first, one line per
// row (a wide symbol once, its continuation adding nothing), then the
// style layer: one letter per cell naming its look ("." the default one),
// and a legend of the letters. Goldens live in tests/fixtures/tui/;
// MW_UPDATE_SNAPSHOTS=1 writes them anew.

#include <string>
#include <string_view>
#include <vector>

#include "tui/toolkit/buffer.hpp"

namespace mw::tui::testing {

// The rows' characters.
std::vector<std::string> characters(const Buffer& buffer);

// The whole snapshot text.
std::string snapshot(const Buffer& buffer);

// Compares the buffer's snapshot with the golden `name`.txt (or writes it);
// a failure shows both.
void expect_snapshot(const Buffer& buffer, std::string_view name);

}  // namespace mw::tui::testing
