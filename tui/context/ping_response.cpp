// The ping response dialog: its state, the answer it builds, and its keys.

#include "core/security/path.hpp"
#include "tui/context/context.hpp"
#include "tui/context/dialog_keys.hpp"
#include "tui/theme/theme.hpp"

#include <nlohmann/json.hpp>

#include <map>

namespace mw::tui {

namespace {

using Kind = std::string_view;

// An empty, bordered text input in the current theme's cursor colours.
TextArea fresh_input(bool secret) {
  TextArea input;
  input.set_block(Block().borders(Borders::All));
  const auto& palette = *theme::CURRENT_THEME_PTR;
  input.set_cursor_style(Style{palette[theme::Slot::fg_on_accent], palette[theme::Slot::accent]});
  if (secret) {
    // What the user types here is a secret: shown masked, with no undo
    // steps holding earlier forms of it.
    input.set_mask_char(U'*');
    input.set_max_histories(0);
  }
  return input;
}

std::size_t option_count(const std::optional<std::vector<std::string>>& options) {
  return options ? options->size() : 0;
}

// Wrapping moves over a list of `n` options.
std::optional<std::size_t> wrapped_next(std::optional<std::size_t> at, std::size_t n) {
  if (n == 0) return std::nullopt;
  if (!at) return 0;
  return *at + 1 < n ? *at + 1 : 0;
}

std::optional<std::size_t> wrapped_prev(std::optional<std::size_t> at, std::size_t n) {
  if (n == 0) return std::nullopt;
  if (!at || *at == 0) return n - 1;
  return *at - 1;
}

std::optional<std::size_t> yes_no_next(std::optional<std::size_t> at) { return at == 0U ? 1 : 0; }
std::optional<std::size_t> yes_no_prev(std::optional<std::size_t> at) { return at == 1U ? 0 : 1; }

// The texts of the toggled options, in option order.
std::vector<std::string> toggled(const std::vector<std::string>& options, const std::vector<bool>& toggles) {
  std::vector<std::string> out;
  const std::size_t n = std::min(options.size(), toggles.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (toggles[i]) out.push_back(options[i]);
  }
  return out;
}

std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One step of the highlight, by the effective kind: round a list of
// options, between yes and no, or (for kinds with a text answer) through
// the options and into the text input at either end.
void move_highlight(PingResponseDialogContext& d, bool forward) {
  const auto over_list = forward ? wrapped_next : wrapped_prev;
  const auto over_yes_no = forward ? yes_no_next : yes_no_prev;
  const Kind kind = d.effective_kind();
  auto& at = d.selected_option;
  const auto& options = d.notification.options;
  if (kind == "choice" || kind == "multi_select") {
    if (options) at = over_list(at, options->size());
    return;
  }
  if (kind == "confirmation") {
    at = over_yes_no(at);
    return;
  }
  if (kind == "questions") {
    const PingQuestion* q = d.current();
    if (q == nullptr) return;
    if (q->kind == "choice" || q->kind == "multi_select") {
      at = over_list(at, option_count(q->options));
    } else if (q->kind == "confirmation") {
      at = over_yes_no(at);
    }
    return;
  }
  if (!options) return;
  const std::size_t n = options->size();
  if (!at) {
    at = forward ? 0 : (n > 0 ? n - 1 : 0);
    d.text_focused = false;
  } else if (forward ? *at + 1 < n : *at > 0) {
    at = forward ? *at + 1 : *at - 1;
  } else {
    at.reset();
    d.text_focused = true;
  }
}

void toggle(PingResponseDialogContext& d) {
  if (d.selected_option && *d.selected_option < d.multi_selected.size()) {
    d.multi_selected[*d.selected_option] = !d.multi_selected[*d.selected_option];
  }
}

void type(PingResponseDialogContext& d, const KeyInput& key) { (void)d.input.input(input::key_to_textarea_input(key)); }

bool lacks(const std::optional<std::vector<std::string>>& options) { return !options || options->empty(); }

constexpr std::string_view kNoOptions = "No options available for this prompt. Dismiss it with Ctrl+d.";

// The alert after an Enter that did not finish the questionnaire.
std::string question_alert(const PingResponseDialogContext& d) {
  const PingQuestion* q = d.current();
  if (q == nullptr) return "Please answer the current question before continuing.";
  if (q->kind == "confirmation") return "Choose yes or no before continuing.";
  if ((q->kind == "choice" || q->kind == "multi_select") && lacks(q->options)) {
    return "No options available for this question.";
  }
  if (d.current_question_is_multi_select()) return "Select at least one option before continuing.";
  if (q->kind == "choice") return "Select an option before continuing.";
  return "Please answer the current question before continuing.";
}

Action alert(Context& c, std::string text) {
  c.show_alert(std::move(text));
  return Action::none();
}

bool is_up(const KeyInput& key) { return key.is(KeyKind::Up) || key.is(U'k'); }
bool is_down(const KeyInput& key) { return key.is(KeyKind::Down) || key.is(U'j'); }

Action questions_keys(Context& c, PingResponseDialogContext& d, const KeyInput& key) {
  const PingQuestion* q = d.current();
  const bool confirmation = q != nullptr && q->kind == "confirmation";
  if (key.is(KeyKind::Enter)) {
    if (!d.notification.questions || d.notification.questions->empty()) {
      return alert(c, "No questions available for this prompt. Dismiss it with Ctrl+d.");
    }
    if (d.advance_question()) return Action(TuiActionKind::SendPingResponse);
    return alert(c, question_alert(d));
  }
  // In a text answer j and k are letters like any other; the arrows still
  // move.
  const bool letters_move = !d.current_question_accepts_text();
  if (key.is(KeyKind::Up) || (letters_move && key.is(U'k'))) {
    d.select_prev();
  } else if (key.is(KeyKind::Down) || (letters_move && key.is(U'j'))) {
    d.select_next();
  } else if (confirmation && (key.is(U'y') || key.is(U'n'))) {
    d.selected_option = key.is(U'y') ? 0 : 1;
  } else if (key.is(U' ') && d.current_question_is_multi_select()) {
    toggle(d);
  } else if (d.current_question_accepts_text()) {
    type(d, key);
  }
  return Action::none();
}

}  // namespace

PingResponseDialogContext::PingResponseDialogContext(PendingPingNotification ping)
    : input(fresh_input(ping.input_type == "secure_text")), notification(std::move(ping)) {
  const Kind kind = notification.input_type ? Kind(*notification.input_type) : Kind("notify");
  if (notification.default_value && (kind == "text" || kind == "secure_text")) {
    (void)input.insert_str(*notification.default_value);
  }
  const std::size_t n = option_count(notification.options);
  multi_selected.assign(n, false);
  if (kind == "text" || kind == "secure_text" || kind == "questions") {
    text_focused = true;
  } else if (kind == "choice") {
    if (n > 0) {
      selected_option = 0;
      if (notification.default_selection) {
        const auto& options = *notification.options;
        const auto found = std::ranges::find(options, *notification.default_selection);
        if (found != options.end()) selected_option = static_cast<std::size_t>(found - options.begin());
      }
    }
  } else if (kind == "confirmation") {
    selected_option = 0;
  } else if (kind == "multi_select") {
    if (n > 0) selected_option = 0;
  } else {
    if (n > 0) selected_option = 0;
    text_focused = n == 0;
  }
  if (kind == "questions") configure_question_controls();
}

std::string_view PingResponseDialogContext::effective_kind() const noexcept {
  if (notification.input_type) return *notification.input_type;
  return notification.options ? "choice" : "text";
}

const PingQuestion* PingResponseDialogContext::current() const noexcept {
  const auto& questions = notification.questions;
  if (!questions || current_question >= questions->size()) return nullptr;
  return &(*questions)[current_question];
}

void PingResponseDialogContext::configure_question_controls() {
  const PingQuestion* q = current();
  if (q == nullptr) {
    text_focused = false;
    selected_option.reset();
    multi_selected.clear();
  } else if (q->kind == "choice" || q->kind == "multi_select") {
    const std::size_t n = option_count(q->options);
    multi_selected.assign(n, false);
    text_focused = false;
    selected_option = n > 0 ? std::optional<std::size_t>(0) : std::nullopt;
  } else if (q->kind == "confirmation") {
    text_focused = false;
    multi_selected.clear();
    // "No" chosen on the question before carries over.
    selected_option = selected_option == 1U ? 1 : 0;
  } else {
    text_focused = true;
    selected_option.reset();
    multi_selected.clear();
  }
}

const std::vector<std::string>* PingResponseDialogContext::current_question_options() const noexcept {
  const PingQuestion* q = current();
  return q != nullptr && q->options ? &*q->options : nullptr;
}

bool PingResponseDialogContext::current_question_is_multi_select() const noexcept {
  const PingQuestion* q = current();
  if (q == nullptr) return false;
  if (q->kind == "multi_select") return true;
  return q->kind == "choice" && q->multi_select.value_or(false);
}

bool PingResponseDialogContext::current_question_accepts_text() const noexcept {
  const PingQuestion* q = current();
  if (q == nullptr) return true;
  return q->kind != "choice" && q->kind != "confirmation" && q->kind != "multi_select";
}

void PingResponseDialogContext::select_next() { move_highlight(*this, true); }

void PingResponseDialogContext::select_prev() { move_highlight(*this, false); }

std::string_view PingResponseDialogContext::typed_line() const {
  return input.line_count() > 0 ? input.line(0) : std::string_view();
}

bool PingResponseDialogContext::advance_question() {
  const PingQuestion* q = current();
  if (q == nullptr) return true;
  Answer answer;
  if (q->kind == "confirmation") {
    answer = std::string(selected_option == 0U ? "yes" : "no");
  } else if (current_question_is_multi_select()) {
    if (lacks(q->options)) return false;
    auto chosen = toggled(*q->options, multi_selected);
    if (chosen.empty()) return false;
    answer = std::move(chosen);
  } else if (q->kind == "choice") {
    if (!q->options || !selected_option || *selected_option >= q->options->size()) return false;
    answer = (*q->options)[*selected_option];
  } else {
    const auto text = security::trim_white_space(typed_line());
    if (text.empty()) return false;
    answer = std::string(text);
  }
  answers.emplace_back(q->id, std::move(answer));
  ++current_question;
  if (current_question >= notification.questions->size()) return true;
  input = fresh_input(false);
  configure_question_controls();
  return false;
}

std::string PingResponseDialogContext::selected_response() const {
  const Kind kind = effective_kind();
  const auto& options = notification.options;
  const auto highlighted = [&]() -> std::optional<std::string> {
    if (options && selected_option && *selected_option < options->size()) return (*options)[*selected_option];
    return std::nullopt;
  };
  if (kind == "text" || kind == "secure_text") return std::string(typed_line());
  if (kind == "choice") return highlighted().value_or("");
  if (kind == "confirmation") return selected_option == 0U ? "yes" : "no";
  if (kind == "multi_select") {
    if (!options) return "[]";
    return compact(toggled(*options, multi_selected));
  }
  if (kind == "questions") {
    // Sorted by byte order, the later of two answers with one id winning.
    std::map<std::string, nlohmann::json, std::less<>> by_id;
    for (const auto& [id, value] : answers) {
      by_id[id] = std::visit([](const auto& v) { return nlohmann::json(v); }, value);
    }
    try {
      return nlohmann::json(by_id).dump();
    } catch (const nlohmann::json::exception&) {
      return "{}";
    }
  }
  if (auto option = highlighted()) return *option;
  return std::string(typed_line());
}

std::optional<Action> ping_response_keys(Context& c, const KeyInput& key) {
  if (!c.ping_response_dialog) return Action::none();
  auto& d = *c.ping_response_dialog;
  const Kind kind = d.effective_kind();
  const bool ctrl_d = key.is(U'd') && key.control;

  if (kind == "notify") {
    if (key.is(KeyKind::Enter) || key.is(KeyKind::Esc)) return Action(TuiActionKind::DismissPing);
    return Action::none();
  }
  if (ctrl_d) return Action(TuiActionKind::DismissPing);
  if (key.is(KeyKind::Esc)) return Action(TuiActionKind::ClosePingResponseDialog);

  if (kind == "confirmation") {
    if (key.is(U'y') || key.is(U'n')) {
      d.selected_option = key.is(U'y') ? 0 : 1;
      return Action(TuiActionKind::SendPingResponse);
    }
    if (key.is(KeyKind::Enter)) return Action(TuiActionKind::SendPingResponse);
    if (key.is(KeyKind::Left) || key.is(KeyKind::Up) || key.is(U'h') || key.is(U'k')) {
      d.select_prev();
    } else if (key.is(KeyKind::Right) || key.is(KeyKind::Down) || key.is(U'j') || key.is(U'l')) {
      d.select_next();
    }
    return Action::none();
  }
  if (kind == "multi_select") {
    if (key.is(U' ')) {
      toggle(d);
    } else if (key.is(KeyKind::Enter)) {
      if (lacks(d.notification.options)) return alert(c, std::string(kNoOptions));
      return Action(TuiActionKind::SendPingResponse);
    } else if (is_up(key)) {
      d.select_prev();
    } else if (is_down(key)) {
      d.select_next();
    }
    return Action::none();
  }
  if (kind == "questions") return questions_keys(c, d, key);

  // "text", "secure_text", "choice" and any other kind.
  if (key.is(KeyKind::Enter)) {
    if (kind == "choice" && lacks(d.notification.options)) return alert(c, std::string(kNoOptions));
    return Action(TuiActionKind::SendPingResponse);
  }
  if (!d.text_focused && is_up(key)) {
    d.select_prev();
  } else if (!d.text_focused && is_down(key)) {
    d.select_next();
  } else if (d.text_focused) {
    type(d, key);
  }
  return Action::none();
}

}  // namespace mw::tui
