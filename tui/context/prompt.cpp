#include "tui/context/dialogs.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui {

ContextPrompt ContextPrompt::with_mask(std::vector<Line> title, Action action,
                                       std::optional<std::string_view> initial_text, std::optional<char32_t> mask,
                                       bool multiline) {
  ContextPrompt prompt;
  prompt.text_area_ = TextArea(std::vector<std::string>{std::string(initial_text.value_or(""))});
  // What is typed goes after a proposed text, as it does in any field that
  // opens filled in; at its start it would be put in front of the proposal.
  prompt.text_area_.move_cursor(CursorMove::End);
  if (mask) {
    // A password: no history to hold earlier forms of it.
    prompt.text_area_.set_mask_char(*mask);
    prompt.text_area_.set_max_histories(0);
  }
  // In the theme of the moment it opens.
  const auto& palette = *theme::CURRENT_THEME_PTR;
  prompt.text_area_.set_style(Style{palette[theme::Slot::fg_primary], palette[theme::Slot::bg_surface]});
  prompt.text_area_.set_cursor_style(Style{palette[theme::Slot::fg_on_accent], palette[theme::Slot::accent]});
  prompt.text_area_.set_cursor_line_style(Style{});
  prompt.title_ = std::move(title);
  prompt.action_ = std::move(action);
  prompt.multiline_ = multiline;
  return prompt;
}

// The text area's lines, yank buffer and history wipe themselves.
ContextPrompt::~ContextPrompt() = default;

std::string ContextPrompt::text() const {
  if (!multiline_) return std::string(text_area_.line(0));
  return text_area_.text();
}

}  // namespace mw::tui
