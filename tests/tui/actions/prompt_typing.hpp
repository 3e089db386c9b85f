#pragma once

// Typing into the App's open prompt and pressing its submit key, for the
// action tests that walk a dialog's prompts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "tui/app/app.hpp"

namespace mw::tui::testing {

// The open prompt's text; none without a prompt.
inline std::optional<std::string> prompt_text(const App& app) {
  if (!app.context.prompt) return std::nullopt;
  return app.context.prompt->text();
}

// The open prompt's first title line; empty without one.
inline std::string prompt_title(const App& app) {
  if (!app.context.prompt || app.context.prompt->title().empty()) return {};
  std::string out;
  for (const auto& span : app.context.prompt->title().front().spans) out += span.content;
  return out;
}

// Replaces what the open prompt holds by `text`, then runs the action its
// submit key raises. False without a prompt.
inline bool submit_prompt(App& app, std::string_view text) {
  if (!app.context.prompt) return false;
  const ContextPrompt& open = *app.context.prompt;
  const Action submit = open.action();
  app.context.prompt = ContextPrompt::with_mask(open.title(), submit, text, std::nullopt, open.multiline());
  (void)app.handle_action(submit, KeyInput{});
  return true;
}

}  // namespace mw::tui::testing
