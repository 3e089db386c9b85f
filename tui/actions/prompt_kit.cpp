#include "tui/actions/prompt_kit.hpp"

#include <utility>

#include "core/security/path.hpp"
#include "tui/app/services.hpp"
#include "tui/theme/theme.hpp"
#include "tui/util/log_result.hpp"

namespace mw::tui::actions::prompt_kit {

NamePrompt NamePrompt::titled(std::string_view title, Action enter) {
  return NamePrompt{{Line(std::string(title))}, std::move(enter)};
}

Line muted_line(std::string text) {
  return Line(std::move(text), fg((*theme::CURRENT_THEME_PTR)[theme::Slot::text_tertiary]));
}

void open(ModalState& modal, const NamePrompt& prompt, std::string_view initial) {
  modal.prompt = ContextPrompt::with_mask(prompt.title, prompt.enter, initial, std::nullopt, false);
}

Typed take(ModalState& modal, std::string_view missing) {
  std::string raw = log_none(modal.take_prompt_input(), missing).value_or(std::string());
  std::string trimmed(security::trim_white_space(raw));
  return Typed{std::move(raw), std::move(trimmed)};
}

std::optional<Typed> take_name(ModalState& modal, const NamePrompt& prompt, std::string_view blank_alert,
                               std::string_view missing) {
  Typed typed = take(modal, missing);
  if (!typed.trimmed.empty()) return typed;
  refuse(modal, prompt, std::string(blank_alert), typed.raw);
  return std::nullopt;
}

void refuse(ModalState& modal, const NamePrompt& prompt, std::string alert, std::string_view raw) {
  Feedback::alert(modal, std::move(alert));
  open(modal, prompt, raw);
}

}  // namespace mw::tui::actions::prompt_kit
