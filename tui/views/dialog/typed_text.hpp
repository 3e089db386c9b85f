#pragma once

// What the user is typing into the context's prompt, for the dialogs that
// show it in their own lines (sign-in, bug report).

#include <optional>
#include <string_view>

#include "tui/context/dialogs.hpp"

namespace mw::tui::views::dialog {

// The prompt's first line; empty without a prompt or a line.
[[nodiscard]] inline std::string_view typed_first_line(const std::optional<ContextPrompt>& prompt) {
  if (!prompt || prompt->text_area().line_count() == 0) return {};
  return prompt->text_area().line(0);
}

}  // namespace mw::tui::views::dialog
