#include "tui/actions/prompt_kit.hpp"

#include <utility>

#include "core/security/path.hpp"
#include "tui/theme/theme.hpp"
#include "tui/util/log_result.hpp"

namespace mw::tui::actions::prompt_kit {

NamePrompt NamePrompt::titled(std::string_view title, Action enter) {
  return NamePrompt{{Line(std::string(title))}, std::move(enter)};
}

Line muted_line(std::string text) {
  return Line(std::move(text), fg((*theme::CURRENT_THEME_PTR)[theme::Slot::text_tertiary]));
}

void open(Context& context, const NamePrompt& prompt, std::string_view initial) {
  context.prompt = ContextPrompt::with_mask(prompt.title, prompt.enter, initial, std::nullopt, false);
}

Typed take(Context& context, std::string_view missing) {
  std::string raw = log_none(context.take_prompt_input(), missing).value_or(std::string());
  std::string trimmed(security::trim_white_space(raw));
  return Typed{std::move(raw), std::move(trimmed)};
}

std::optional<Typed> take_name(Context& context, const NamePrompt& prompt, std::string_view blank_alert,
                               std::string_view missing) {
  Typed typed = take(context, missing);
  if (!typed.trimmed.empty()) return typed;
  refuse(context, prompt, std::string(blank_alert), typed.raw);
  return std::nullopt;
}

void refuse(Context& context, const NamePrompt& prompt, std::string alert, std::string_view raw) {
  context.alert_message = std::move(alert);
  open(context, prompt, raw);
}

}  // namespace mw::tui::actions::prompt_kit
