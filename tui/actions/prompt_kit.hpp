#pragma once

// The two halves of asking for a name: a key or a handler opens a one-line
// prompt whose Enter sends an action, and that action's handler takes what
// was typed. The handler trims it; a blank entry is refused by the alert
// and the same prompt again, holding the text as it was typed, and the
// handler calls nothing.
//
//   const auto prompt = prompt_kit::NamePrompt::titled("Enter directory name:", TuiActionKind::AddDirectory);
//   const auto typed = prompt_kit::take_name(context, prompt, "Directory name cannot be empty");
//   if (!typed) return;
//   ... use typed->trimmed ...

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/context/action.hpp"
#include "tui/context/slices.hpp"
#include "tui/toolkit/text.hpp"

namespace mw::tui::actions::prompt_kit {

// A one-line prompt without a mask: the lines above its field and what its
// Enter sends.
struct NamePrompt {
  std::vector<Line> title;
  Action enter;

  // One title line in the default style.
  [[nodiscard]] static NamePrompt titled(std::string_view title, Action enter);
};

// A title line in the current theme's muted colour.
[[nodiscard]] Line muted_line(std::string text);

// Stores `prompt` in the Context's prompt slot with `initial` typed; an
// open prompt is dropped.
void open(ModalState& modal, const NamePrompt& prompt, std::string_view initial = {});

// What a prompt held when it was taken.
struct Typed {
  std::string raw;      // as typed: what the prompt reopens with
  std::string trimmed;  // without white space at either end
};

// The message a handler logs when its prompt has gone.
inline constexpr std::string_view kMissingPrompt = "prompt must not be none";

// Takes the open prompt's text and closes the prompt. With no prompt open,
// "ERROR: " and `missing` go to standard error and the text is empty.
[[nodiscard]] Typed take(ModalState& modal, std::string_view missing = kMissingPrompt);

// `take`, then a blank entry refused: the alert becomes `blank_alert`, the
// prompt opens again with the raw text, and nothing comes back.
[[nodiscard]] std::optional<Typed> take_name(ModalState& modal, const NamePrompt& prompt, std::string_view blank_alert,
                                             std::string_view missing = kMissingPrompt);

// A refusal after the text was taken: the alert, then the prompt again
// with `raw`.
void refuse(ModalState& modal, const NamePrompt& prompt, std::string alert, std::string_view raw);

}  // namespace mw::tui::actions::prompt_kit
