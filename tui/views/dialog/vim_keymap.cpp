/*
 * Builds the key help for one editor sub-state from constant tables and draws it as a framed
 * dialog. Key lines are grouped into sections, and a table of pages picks the sections for each
 * sub-state and their order, so pages can share a section instead of repeating its text. A kind
 * indexes that table directly, which ties the table's order to the enum's. Drawing sizes the frame
 * from the number of lines the page yields.
 */
#include "tui/views/dialog/vim_keymap.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>

#include "tui/toolkit/paragraph.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::vim_keymap {
namespace {

using chrome::fg;
using tui::theme::Slot;

// Holds views only, no copies. The list's backing array lives as long as the Section because each
// one is brace-initialised directly as a namespace-scope object; a Section copied from a temporary
// would keep a list pointing at an array already gone.
struct Section {
  std::string_view heading;
  std::initializer_list<std::string_view> lines;
};

// Drawn as three spans, its "or " dimmed.
constexpr std::string_view kEndOfWord = "[e] or [w] Delete to the end of the word by the specified number of times";

const Section kToInsert{
    "TO INSERT MODE",
    {"[i] Go to insert mode", "[I] Go to insert mode at the beginning of the line",
     "[o] Insert a new line below and go to insert mode", "[O] Insert a new line above and go to insert mode",
     "[a] Move cursor forward and go to insert mode", "[A] Move cursor to the end of the line and go to insert mode",
     "[s] Delete character and go to insert mode", "[S] Delete line and go to insert mode"}};
const Section kToOther{
    "TO OTHER MODES",
    {"[c] Go to change mode (prepare to edit text)", "[g] Go to gateway mode (access extended commands)",
     "[y] Go to yank mode (prepare to copy text)", "[d] Go to delete mode (prepare to delete text)",
     "[1-9] Go to numbering mode (repeat or extend actions with numbers)"}};
const Section kMove{
    "MOVE CURSOR",
    {"[h] Move cursor left", "[j] Move cursor down", "[k] Move cursor up", "[l] Move cursor right",
     "[w] Move cursor to the start of the next word", "[e] Move cursor to the end of the current word",
     "[b] Move cursor to the start of the previous word", "[0] Move cursor to the start of the line",
     "[$] Move cursor to the end of the line", "[^] Move cursor to the first non-blank character of the line",
     "[G] Move cursor to the end of the file"}};
const Section kEdit{"EDIT TEXT",
                    {"[~] Toggle the case of the current character", "[x] Delete character under the cursor",
                     "[u] Undo the last change", "[Ctrl+r] Redo the last undone change"}};
const Section kView{"VIEW", {"[Ctrl+p] Toggle markdown preview mode"}};
// Shared by the three numbering pages: a further digit extends the count whether or not a delete
// or change is pending.
const Section kExtend{"EXTENDING NUMBERING MODE", {"[0-9] Append additional digits to extend the current command"}};
const Section kCountToInsert{"TO INSERT MODE",
                             {"[s] Delete specified number of characters and go to insert mode",
                              "[S] Delete the entire line and go to insert mode"}};
const Section kCountToOther{"TO OTHER MODES",
                            {"[c] Go to change mode with repeat count (prepare to edit text)",
                             "[y] Go to yank mode with repeat count (prepare to copy text)",
                             "[d] Go to delete mode with repeat count (prepare to delete text)"}};
const Section kCountMove{
    "MOVE CURSOR AND RETURN TO NORMAL MODE",
    {"[h] Move cursor left by the specified number of times", "[j] Move cursor down by the specified number of times",
     "[k] Move cursor up by the specified number of times", "[l] Move cursor right by the specified number of times",
     "[w] Move cursor to the start of the next word, repeated by the specified number",
     "[e] Move cursor to the end of the next word, repeated by the specified number",
     "[b] Move cursor to the start of the previous word, repeated by the specified number",
     "[G] Move cursor to the specified line number"}};
const Section kCountEdit{"EDIT TEXT AND RETURN TO NORMAL MODE",
                         {"[x] Delete specified number of characters and return to normal mode"}};
const Section kToDeleteCount{"TO NUMBERING MODE", {"[1-9] Go to delete numbering mode"}};
const Section kToDeleteInside{"TO DELETE INSIDE MODE", {"[i] Go to delete inside mode"}};
// Used both with and without a count. Its "[0]" line must match kToLineStart character for
// character, as the counted page drops it by comparing text; the same holds for kChange.
const Section kDelete{
    "DELETE TEXT",
    {"[d] Delete the specified number of lines", "[j] Delete the current and following lines",
     "[k] Delete the current and previous lines", "[e] Delete the word from the cursor to the end of the current word.",
     "[b] Delete the word before the cursor.", "[0] Delete to the beginning of the line",
     "[$] Delete to the end of the line, repeated by the specified number",
     "[h] Delete the specified number of characters to the left",
     "[l] Delete the specified number of characters to the right"}};
const Section kToChangeInside{"TO CHANGE INSIDE MODE", {"[i] Go to change inside mode"}};
const Section kChange{
    "CHANGE TEXT AND GO TO INSERT MODE",
    {"[c] Delete the specified number of lines", kEndOfWord,
     "[b] Delete to the start of the previous word, repeated by the specified number",
     "[0] Delete to the beginning of the line", "[$] Delete to the end of the line, repeated by the specified number"}};

// With a count, "to the beginning of the line" takes none.
constexpr std::string_view kToLineStart = "[0] Delete to the beginning of the line";

struct Page {
  std::string_view title;
  std::initializer_list<const Section*> sections;
  bool counted;  // the sections' lines without kToLineStart
};

// Indexed by the numeric value of VimKeymapKind, so the entries must stay in the enum's order:
// DeleteNumbering is 3 and finds the fourth entry. The plain numbering page leaves `counted` false
// because none of its sections holds kToLineStart, so there is nothing to drop.
const std::array<Page, 6> kPages{{
    {"VIM NORMAL MODE KEYMAP", {&kToInsert, &kToOther, &kMove, &kEdit, &kView}, false},
    {"VIM NORMAL MODE KEYMAP - NUMBERING",
     {&kExtend, &kCountToInsert, &kCountToOther, &kCountMove, &kCountEdit},
     false},
    {"VIM NORMAL MODE KEYMAP - DELETE", {&kToDeleteCount, &kToDeleteInside, &kDelete}, false},
    {"VIM NORMAL MODE KEYMAP - DELETE NUMBERING", {&kExtend, &kToDeleteInside, &kDelete}, true},
    {"VIM NORMAL MODE KEYMAP - CHANGE", {&kToChangeInside, &kChange}, false},
    {"VIM NORMAL MODE KEYMAP - CHANGE NUMBERING", {&kExtend, &kToChangeInside, &kChange}, true},
}};

// Compares by content, so whichever section holds kEndOfWord gets the three spans. The offsets fit
// that exact text: characters 0 to 3 are "[e] ", 4 to 6 are "or ", and the rest starts at "[w]".
// Rewording the constant means recounting them.
Line plain_line(std::string_view text) {
  if (text != kEndOfWord) return Line(std::string(text));
  return Line({Span(text.substr(0, 4)), Span(text.substr(4, 3), fg(Slot::fg_dim)), Span(text.substr(7))});
}

}  // namespace

// Takes its bound from kPages, so a kind it returns is a valid index there: 5 gives
// ChangeNumbering, 6 gives nothing. build_keymap_content makes no such test itself and relies on
// it.
std::optional<VimKeymapKind> kind_of(std::uint8_t value) {
  if (value >= kPages.size()) return std::nullopt;
  return static_cast<VimKeymapKind>(value);
}

KeymapContent build_keymap_content(VimKeymapKind kind) {
  const Page& page = kPages[static_cast<std::size_t>(kind)];
  KeymapContent content{.title = page.title, .lines = {}};
  for (const Section* section : page.sections) {
    if (!content.lines.empty()) content.lines.emplace_back("");
    content.lines.emplace_back(std::string(section->heading), chrome::on(Slot::fg_on_accent, Slot::accent));
    for (const std::string_view line : section->lines) {
      // On the delete numbering page this leaves eight of the nine kDelete lines.
      if (page.counted && line == kToLineStart) continue;
      content.lines.push_back(plain_line(line));
    }
  }
  return content;
}

void draw(Frame& frame, VimKeymapKind kind) {
  KeymapContent content = build_keymap_content(kind);
  // Counted before the lines are moved into the paragraph below. It counts entries, not wrapped
  // rows, so a key line wider than the body would take more room than is asked for here.
  const std::size_t rows = std::min<std::size_t>(content.lines.size(), 65535);
  // The delete numbering page has 15 rows (2 + 1 + 2 + 1 + 9), so it asks for a height of 22 and
  // passes 17 to body_and_footer. The sum is made in size_t and clamped afterwards, so the cast to
  // 16 bits cannot wrap.
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(rows + 7, 65535));
  const Line title(Span(std::string(content.title), chrome::on(Slot::fg_on_success, Slot::success)));
  const Rect inner = chrome::draw_frame(frame, frame.area(), {.title_line = title, .width = 90, .height = height});
  const auto [body, footer] = chrome::body_and_footer(inner, rows + 2);
  frame.render_widget(Paragraph(Text(std::move(content.lines))).wrap({.trim = true}), body);
  chrome::draw_footer(frame, footer, "Press any key to close", Slot::text_tertiary);
}

}  // namespace mw::tui::views::dialog::vim_keymap
