/*
 * Renders a drawn frame as text and checks it against a stored file. golden writes the size and
 * cursor, the rows from characters and the look of each cell from style_layer; expect_golden
 * passes that to expect_file, with first_difference to say where a mismatch lies. Drawings read
 * their palette through the global pointer that PaletteScope swaps, while golden names colours by
 * the palette it is given, so the two have to match for slot names to appear in the legend.
 */
#include "tests/tui/support/golden.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/tui/support/snapshot.hpp"

namespace mw::tui::testing {
namespace {

// Indexed by slot number, so the order has to follow the palette's slots: entry 7, accent, names
// whatever slots[7] holds. The names are written into the stored goldens, so renaming one changes
// the legends that use it.
constexpr std::string_view kSlotNames[theme::slot_count] = {"bg_base",
                                                            "bg_surface",
                                                            "bg_raised",
                                                            "fg_primary",
                                                            "fg_secondary",
                                                            "fg_muted",
                                                            "fg_menu",
                                                            "accent",
                                                            "fg_on_accent",
                                                            "accent_bright",
                                                            "accent_alt",
                                                            "warning",
                                                            "slot12",
                                                            "success",
                                                            "fg_on_success",
                                                            "danger",
                                                            "slot16",
                                                            "fg_dim",
                                                            "bg_selection_inactive",
                                                            "bg_segment",
                                                            "bg_segment_alt",
                                                            "fg_folder",
                                                            "badge",
                                                            "fg_on_badge",
                                                            "md_heading",
                                                            "md_bold",
                                                            "md_italic",
                                                            "md_code",
                                                            "md_code_background",
                                                            "md_link",
                                                            "md_blockquote",
                                                            "md_list_marker",
                                                            "md_checkbox_done",
                                                            "md_checkbox_todo"};

// Reset is tested before the slots, so a slot that holds the reset colour still reads as default.
// The first equal slot wins, so two slots of one colour cannot be told apart.
std::string name_of(Color color, const theme::Palette& palette) {
  if (color.is_reset()) return "default";
  for (std::size_t i = 0; i < theme::slot_count; ++i) {
    if (palette.at(i) == color) return std::string(kSlotNames[i]);
  }
  return describe(color);
}

// A final newline adds no empty line, but an empty line in the middle is kept, so indexes match
// the text's line numbers: "a\n\nb\n" gives a, an empty line and b.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The number of UTF-8 characters before byte `bytes` of `text`.
std::size_t characters_before(std::string_view text, std::size_t bytes) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes && i < text.size(); ++i) {
    // Continuation bytes have the form 10xxxxxx and are skipped, so "é" (C3 A9) adds one for its
    // two bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace

const theme::Palette& probe_palette() {
  // Built on the first call and kept until the program ends, so a PaletteScope may hold its
  // address. Slot 7 becomes #A0075A.
  static const theme::Palette palette = [] {
    theme::Palette p{};
    for (std::size_t i = 0; i < theme::slot_count; ++i)
      p.slots[i] = Color::rgb(0xA0, static_cast<std::uint8_t>(i), 0x5A);
    return p;
  }();
  return palette;
}

// The old pointer is saved before the body replaces it. Only the address of the palette is kept,
// so it must outlive the scope, and nested scopes must end in reverse order to restore the right
// one.
PaletteScope::PaletteScope(const theme::Palette& palette) : previous_(theme::detail::current_palette) {
  theme::detail::current_palette = &palette;
}
PaletteScope::~PaletteScope() { theme::detail::current_palette = previous_; }

std::string text_layer(const Frame& frame) {
  std::string out;
  for (const std::string& row : characters(frame.buffer())) out += row + "\n";
  return out;
}

std::string golden(const Frame& frame, const theme::Palette& palette) {
  const Buffer& buffer = frame.buffer();
  const Rect area = buffer.area();
  std::ostringstream out;
  out << "size " << area.width << "x" << area.height << ", cursor ";
  if (const auto cursor = frame.cursor_position()) {
    out << cursor->x << "," << cursor->y << "\n";
  } else {
    out << "hidden\n";
  }
  // The closing mark makes blanks at the end of a row visible in the file and in a failure.
  for (const std::string& row : characters(buffer)) out << row << "¶\n";
  out << "-- styles\n";
  // Cells share a letter when this text is equal. The modifier text brings its own leading comma,
  // giving for example "fg accent, bg bg_base, bold".
  out << style_layer(
      buffer,
      [&](const Cell& cell) {
        return "fg " + name_of(cell.fg, palette) + ", bg " + name_of(cell.bg, palette) + describe(cell.modifier);
      },
      "-- legend\n");
  return out.str();
}

std::string first_difference(std::string_view expected, std::string_view actual) {
  const std::vector<std::string> want = lines_of(expected);
  const std::vector<std::string> got = lines_of(actual);
  // Line 0 is the header; text rows follow up to "-- styles".
  std::size_t styles_at = 0;
  while (styles_at < want.size() && want[styles_at] != "-- styles") ++styles_at;
  // Runs to the end of the longer text, with an empty string standing in for a line that one side
  // lacks.
  for (std::size_t i = 0; i < want.size() || i < got.size(); ++i) {
    const std::string a = i < want.size() ? want[i] : std::string();
    const std::string b = i < got.size() ? got[i] : std::string();
    if (a == b) continue;
    if (i == 0) return "in the header: expected \"" + a + "\", drawn \"" + b + "\"";
    // Finds the first differing byte, then steps back to the start of its character: "é" (C3 A9)
    // against "è" (C3 A8) differ at byte 1, which becomes byte 0. An empty expected line leaves
    // the offset at 0 and is not indexed.
    std::size_t byte = 0;
    while (byte < a.size() && byte < b.size() && a[byte] == b[byte]) ++byte;
    while (byte > 0 && (static_cast<unsigned char>(a[byte < a.size() ? byte : a.size() - 1]) & 0xC0) == 0x80) --byte;
    if (i < styles_at) {
      return "row " + std::to_string(i - 1) + ", column " + std::to_string(characters_before(a, byte)) + " of the text";
    }
    const std::size_t rows = styles_at - 1;
    if (i > styles_at && i <= styles_at + rows) {
      // A style row has one ASCII letter per cell, so here the byte offset is the cell's column.
      return "row " + std::to_string(i - styles_at - 1) + ", column " + std::to_string(byte) + " of the styles";
    }
    return "in the legend: expected \"" + a + "\", drawn \"" + b + "\"";
  }
  return {};
}

void expect_golden(const Frame& frame, std::string_view name, const theme::Palette& palette) {
  expect_file(std::filesystem::path(MW_TUI_FIXTURES) / "views" / (std::string(name) + ".txt"), golden(frame, palette),
              "MW_UPDATE_GOLDENS", first_difference);
}

std::string drawn_text(std::uint16_t width, std::uint16_t height, const std::function<void(Frame&)>& draw) {
  Buffer buffer = Buffer::empty({0, 0, width, height});
  Frame frame(buffer);
  draw(frame);
  return text_layer(frame);
}

// No palette is set here: the caller has to hold a GoldenScene or PaletteScope with the probe
// palette while the cases draw, since expect_golden names colours by that one. A mismatch is not
// fatal, so the later cases still run.
void expect_goldens(std::span<const ScreenCase> cases) {
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer buffer = Buffer::empty({0, 0, c.width, c.height});
    Frame frame(buffer);
    c.draw(frame);
    expect_golden(frame, c.name);
  }
}

// Both values are ASCII and cannot occur inside a multi-byte UTF-8 character, so looking at single
// bytes gives no false match.
void expect_inert(const Buffer& buffer) {
  for (const Cell& cell : buffer.content()) {
    for (const char ch : cell.symbol) {
      EXPECT_NE(ch, '\x1b');
      EXPECT_NE(ch, '\x07');
    }
  }
}

}  // namespace mw::tui::testing
