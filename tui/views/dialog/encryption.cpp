/*
 * Draws the password dialog in a single pass. The step number picks a row of a constant table,
 * that row supplies title, prompt and hint, and the lines built from it are placed inside the
 * frame that chrome draws. An empty hint is the switch between the look-up view and the password
 * view. Nothing is kept between calls: step and typed text are read from the context each time.
 */
#include "tui/views/dialog/encryption.hpp"

#include <array>

#include "tui/toolkit/paragraph.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::dialog::encryption {
namespace {

using chrome::fg;
using tui::theme::Slot;

// The views do not own their text, so a row has to point at storage that outlives the table, as
// string literals do.
struct Mode {
  std::string_view title;
  std::string_view prompt;
  std::string_view hint;  // empty: the look-up shows no password line
  // What the step leads to beyond this program, told before it is taken.
  std::array<std::string_view, 2> effect{};
};

// Indexed by the step number, so the rows cannot be reordered: row 3 asks for a new key's password
// and row 2 for its confirmation, although 3 comes first for the user.
constexpr std::array<Mode, 4> kModes{{
    {"\U0001F510 Encryption Status", "Checking encryption status...", ""},
    {"\U0001F513 Unlock Encryption",
     "Enter your encryption password:", "(Your notes are encrypted. Enter the password to decrypt.)"},
    {"\U0001F511 Create Encryption Key",
     "Confirm your encryption password:", "(Re-enter your password to confirm and create the key file.)"},
    {"\U0001F511 Create Encryption Key",
     "Choose an encryption password:",
     "(Nothing is encrypted yet: a new key.)",
     {"The daemon then holds this machine's notes", "back until a desktop with the key syncs."}},
}};

}  // namespace

void draw(Frame& frame, Rect area, const Context& context) {
  // A step of 4 or more shows row 0, the look-up, instead of reading past the table.
  const Mode& mode = kModes[context.encryption_step < kModes.size() ? context.encryption_step : 0];
  const Rect inner = chrome::draw_frame(frame, area,
                                        {.title = mode.title,
                                         .width = 50,
                                         .height = 12,
                                         .hints = chrome::key_hints({{"Enter", "Submit"}, {"Esc", "Cancel"}}),
                                         .border_style = std::nullopt});
  std::vector<Line> lines{Line(), Line(std::string(mode.prompt), fg(Slot::fg_primary)), Line()};
  if (mode.hint.empty()) {
    lines.emplace_back("Checking for encryption key file...", fg(Slot::fg_secondary));
  } else {
    // Only the count of characters leaves the prompt.
    const std::string stars = context.prompt && context.prompt->text_area().line_count() > 0
                                  ? chrome::masked(context.prompt->text_area().line(0))
                                  : std::string();
    // Without a prompt, or with one that has no lines, the label stands alone with no stars after
    // it.
    lines.emplace_back(std::vector<Span>{Span("Password: ", fg(Slot::fg_primary)), Span(stars, fg(Slot::accent))});
    lines.emplace_back();
    lines.emplace_back(std::string(mode.hint), fg(Slot::text_tertiary));
    // Only row 3 fills these; for the other rows both strings are empty and add no blank lines.
    for (const std::string_view effect : mode.effect) {
      if (!effect.empty()) lines.emplace_back(std::string(effect), fg(Slot::text_tertiary));
    }
  }
  frame.render_widget(Paragraph(Text(std::move(lines))), inner);
}

}  // namespace mw::tui::views::dialog::encryption
