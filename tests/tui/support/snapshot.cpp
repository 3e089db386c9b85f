/*
 * Turns a cell buffer into readable text and compares such text with a stored file or writes it.
 * characters gives the symbols and style_layer the looks; snapshot joins the two, naming colours
 * by value through describe. expect_file holds the compare-or-write step, and the caller chooses
 * the path, the environment variable and an optional explanation of the difference.
 */
#include "tests/tui/support/snapshot.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace mw::tui::testing {
namespace {

// Indexed by the numeric value of the named colour, so the order has to follow that enum.
constexpr std::string_view kNamed[] = {
    "Black",    "Red",      "Green",      "Yellow",      "Blue",      "Magenta",      "Cyan",      "Gray",
    "DarkGray", "LightRed", "LightGreen", "LightYellow", "LightBlue", "LightMagenta", "LightCyan", "White"};

}  // namespace

std::string describe(Color c) {
  switch (c.kind()) {
    case Color::Kind::Reset:
      return "default";
    case Color::Kind::Named:
      return std::string(kNamed[static_cast<int>(c.named_color())]);
    case Color::Kind::Indexed:
      return "i" + std::to_string(c.index());
    case Color::Kind::Rgb: {
      // Room for "#", six hex digits and the terminating null: red 255, green 128, blue 0 gives
      // #FF8000.
      char hex[8];
      std::snprintf(hex, sizeof hex, "#%02X%02X%02X", c.red(), c.green(), c.blue());
      return hex;
    }
  }
  return "?";
}

// The table fixes the order of the words, so equal sets read the same however they were built. The
// leading comma lets callers append the result directly after the background colour.
std::string describe(Modifier modifier) {
  std::string text;
  static constexpr std::pair<Modifier, std::string_view> kModifiers[] = {{Modifier::Bold, "bold"},
                                                                         {Modifier::Dim, "dim"},
                                                                         {Modifier::Italic, "italic"},
                                                                         {Modifier::Underlined, "underlined"},
                                                                         {Modifier::SlowBlink, "slow blink"},
                                                                         {Modifier::Reversed, "reversed"},
                                                                         {Modifier::Hidden, "hidden"},
                                                                         {Modifier::CrossedOut, "crossed out"}};
  for (const auto& [m, name] : kModifiers) {
    if (modifier.contains(m)) text += ", " + std::string(name);
  }
  return text;
}

namespace {

std::string describe_cell(const Cell& cell) {
  return "fg " + testing::describe(cell.fg) + ", bg " + testing::describe(cell.bg) + testing::describe(cell.modifier);
}

std::filesystem::path golden_path(std::string_view name) {
  return std::filesystem::path(MW_TUI_FIXTURES) / (std::string(name) + ".txt");
}

}  // namespace

std::vector<std::string> characters(const Buffer& buffer) {
  std::vector<std::string> rows;
  const Rect area = buffer.area();
  for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
    std::string row;
    // Coordinates start at the area's own origin, which need not be 0,0. A row can hold fewer
    // characters than cells, because a wide symbol stands in the first of its cells only.
    for (std::uint16_t x = area.x; x < area.right(); ++x) row += buffer.cell({x, y}).symbol;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string style_layer(const Buffer& buffer, const std::function<std::string(const Cell&)>& describe_look,
                        std::string_view legend_heading) {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // There are 52 letters; the 53rd look and those after it share "?" in the grid, though each
  // still gets its own legend line.
  const auto letter = [&](std::size_t i) { return i < kLetters.size() ? kLetters[i] : '?'; };
  std::ostringstream out;
  // Letters in the order looks first appear, row by row.
  std::vector<std::string> looks;
  const Cell plain;
  const Rect area = buffer.area();
  for (std::uint16_t y = area.y; y < area.bottom(); ++y) {
    for (std::uint16_t x = area.x; x < area.right(); ++x) {
      const Cell& cell = buffer.cell({x, y});
      // Default cells are settled before describe_look is called, so they take no letter and no
      // legend entry.
      if (cell.style() == plain.style()) {
        out << '.';
        continue;
      }
      // Looks are told apart by their description, not by their style, so two styles described
      // alike share a letter. The search is linear because the list must keep the order of first
      // appearance.
      const std::string look = describe_look(cell);
      std::size_t i = 0;
      while (i < looks.size() && looks[i] != look) ++i;
      if (i == looks.size()) looks.push_back(look);
      out << letter(i);
    }
    out << '\n';
  }
  // Written even when no cell has a look, so the layout of the text stays the same.
  out << legend_heading;
  for (std::size_t i = 0; i < looks.size(); ++i) out << letter(i) << ": " << looks[i] << '\n';
  return out.str();
}

std::string snapshot(const Buffer& buffer) {
  std::ostringstream out;
  // The bar shows where a row ends, so trailing blanks count in the comparison.
  for (const std::string& row : characters(buffer)) out << row << "|\n";
  out << "-- styles\n";
  out << style_layer(buffer, describe_cell, "");
  return out.str();
}

void expect_file(const std::filesystem::path& path, const std::string& actual, const char* update_variable,
                 const std::function<std::string(const std::string&, const std::string&)>& explain) {
  const char* update = std::getenv(update_variable);
  // Only the exact value "1" writes; unset, empty or "true" compares as usual.
  if (update != nullptr && std::string_view(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, and binary mode keeps newlines
    // as they are on both writing and reading.
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A missing file fails the test instead of creating one, so a misspelt name does not pass
    // unnoticed.
    ADD_FAILURE() << "no golden " << path << " (" << update_variable << "=1 writes it); this pass drew:\n" << actual;
    return;
  }
  const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (expected == actual) return;
  // An empty explain may not be called, so it is tested first; the full texts are printed either
  // way.
  ADD_FAILURE() << path << " differs (" << update_variable << "=1 rewrites it)"
                << (explain ? ": " + explain(expected, actual) : std::string()) << "\nexpected:\n"
                << expected << "drawn:\n"
                << actual;
}

void expect_snapshot(const Buffer& buffer, std::string_view name) {
  expect_file(golden_path(name), snapshot(buffer), "MW_UPDATE_SNAPSHOTS", {});
}

}  // namespace mw::tui::testing
