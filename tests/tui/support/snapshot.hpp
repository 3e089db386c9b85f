#pragma once

// Text snapshots of a cell buffer. The characters come first, one line per
// row (a wide symbol once, its continuation adding nothing), then the
// style layer: one letter per cell naming its look ("." the default one),
// and a legend of the letters. Goldens live in tests/fixtures/tui/;
// MW_UPDATE_SNAPSHOTS=1 writes them anew.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/toolkit/buffer.hpp"

namespace mw::tui::testing {

// "default", a named colour, "i<n>" or "#RRGGBB".
std::string describe(Color color);
// ", bold, italic" and so on; empty for none.
std::string describe(Modifier modifier);

// Compares `actual` with the file at `path`, or writes it when the
// environment variable `update_variable` is "1"; `explain`, when given,
// says where the two differ.
void expect_file(const std::filesystem::path& path, const std::string& actual, const char* update_variable,
                 const std::function<std::string(const std::string&, const std::string&)>& explain);

// The rows' characters.
std::vector<std::string> characters(const Buffer& buffer);

// The style layer: a letter per cell ("." the default look), each look
// named by `describe_look`, then `legend_heading` and the legend.
std::string style_layer(const Buffer& buffer, const std::function<std::string(const Cell&)>& describe_look,
                        std::string_view legend_heading);

// The whole snapshot text.
std::string snapshot(const Buffer& buffer);

// Compares the buffer's snapshot with the golden `name`.txt (or writes it);
// a failure shows both.
void expect_snapshot(const Buffer& buffer, std::string_view name);

}  // namespace mw::tui::testing
