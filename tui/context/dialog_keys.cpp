#include "tui/context/dialog_keys.hpp"

#include <cstdio>
#include <string>
#include <utility>

namespace mw::tui {

namespace {

// A slot that ought to be filled was empty: said on standard error, the key
// swallowed.
Action missing(const char* what) {
  std::fprintf(stderr, "ERROR: %s must be some\n", what);
  return Action::none();
}

}  // namespace

std::optional<Action> info_dialog_keys(Context& c, const KeyInput& key) {
  if (key.is(KeyKind::Enter) || key.is(KeyKind::Esc)) {
    c.info_dialog.reset();
    return Action::none();
  }
  auto& dialog = *c.info_dialog;
  if ((key.is(U'j') || key.is(KeyKind::Down)) && dialog.scroll + 1 < dialog.lines.size()) ++dialog.scroll;
  if ((key.is(U'k') || key.is(KeyKind::Up)) && dialog.scroll > 0) --dialog.scroll;
  return Action::none();
}

std::optional<Action> quit_menu_keys(Context& c, const KeyInput& key) {
  if (key.is(KeyKind::Esc)) {
    c.quit_menu.reset();
    return Action::none();
  }
  if (key.is(U'q') || key.is(U'm')) {
    if (!c.quit_menu) return missing("quit menu");
    auto answer = key.is(U'q') ? std::move(c.quit_menu->quit) : std::move(c.quit_menu->menu);
    c.quit_menu.reset();
    return answer;
  }
  return Action::none();
}

std::optional<Action> confirm_keys(Context& c, const KeyInput& key) {
  if (key.is(KeyKind::Enter) || key.is(U'y')) {
    if (!c.confirm) return missing("confirm");
    auto answer = std::move(c.confirm->action);
    c.confirm.reset();
    return answer;
  }
  if (key.is(KeyKind::Esc) || key.is(U'n')) {
    c.confirm.reset();
    return Action::none();
  }
  if (c.confirm && c.confirm->other && key.is(static_cast<char32_t>(c.confirm->other->key))) {
    auto answer = std::move(c.confirm->other->action);
    c.confirm.reset();
    return answer;
  }
  // Any other key is no answer: most likely the next letter of a word typed
  // on, whose first letter asked. Nothing is done, and an alert says so,
  // since the question is gone before it could be read (its key, the next
  // letter, is taken by the alert, not by the list below).
  if (!c.confirm) return missing("confirm");
  const Confirmation asked = *std::exchange(c.confirm, std::nullopt);
  const std::string also = asked.other ? std::string(", ") + asked.other->key : std::string();
  c.show_alert("Not done: \"" + asked.message + "\" takes y" + also + " or n");
  return Action::none();
}

std::optional<Action> handle_prompt(std::optional<ContextPrompt>& prompt, const KeyInput& key) {
  if (!prompt) return std::nullopt;
  if (key.is(KeyKind::Enter) && (!prompt->multiline() || key.control)) return prompt->action();
  if (key.is(KeyKind::Esc)) {
    prompt.reset();
    return Action::none();
  }
  // Ctrl+U clears a one-line field back to its start, as a shell's line
  // does, so a path or name typed after it replaces the one offered.
  if (!prompt->multiline() && key.control && !key.alt && key.is(U'u')) {
    (void)prompt->text_area().delete_line_by_head();
    return Action::none();
  }
  (void)prompt->text_area().input(input::key_to_textarea_input(key));
  return Action::none();
}

std::optional<Action> prompt_keys(Context& c, const KeyInput& key) { return handle_prompt(c.prompt, key); }

}  // namespace mw::tui
