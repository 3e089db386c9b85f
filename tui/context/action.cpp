#include "tui/context/action.hpp"

#include <array>

namespace mw::tui {

namespace {

constexpr std::array kNames{
#define MW_TUI_ACTION(name) std::string_view(#name),
#include "tui/context/tui_actions.def"
};

}  // namespace

std::string_view name(TuiActionKind kind) noexcept {
  const auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? kNames[index] : std::string_view("?");
}

BoxedAction::BoxedAction(Action action) : action_(std::make_unique<Action>(std::move(action))) {}

BoxedAction::BoxedAction(const BoxedAction& other)
    : action_(other.action_ ? std::make_unique<Action>(*other.action_) : nullptr) {}

BoxedAction& BoxedAction::operator=(const BoxedAction& other) {
  if (this != &other) action_ = other.action_ ? std::make_unique<Action>(*other.action_) : nullptr;
  return *this;
}

BoxedAction::~BoxedAction() = default;

bool operator==(const BoxedAction& a, const BoxedAction& b) {
  if (!a.action_ || !b.action_) return !a.action_ && !b.action_;
  return *a.action_ == *b.action_;
}

bool operator==(const TuiActionPayload& a, const TuiActionPayload& b) {
  const auto same_secret = [&] {
    if (!a.secret || !b.secret) return !a.secret && !b.secret;
    return a.secret->expose() == b.secret->expose();
  };
  return a.texts == b.texts && a.optional_text == b.optional_text && a.numbers == b.numbers && a.flag == b.flag &&
         a.bytes == b.bytes && same_secret() && a.action == b.action;
}

TuiAction TuiAction::with_texts(TuiActionKind kind, std::vector<std::string> texts) {
  TuiAction action(kind);
  action.payload.texts = std::move(texts);
  return action;
}

TuiAction TuiAction::with_bytes(TuiActionKind kind, std::vector<std::uint8_t> bytes) {
  TuiAction action(kind);
  action.payload.bytes = std::move(bytes);
  return action;
}

const TuiAction* Action::tui_action() const noexcept {
  const auto* tui = std::get_if<Tui>(&value_);
  return tui ? &tui->action : nullptr;
}

const Event* Action::event() const noexcept {
  const auto* dispatch = std::get_if<Dispatch>(&value_);
  return dispatch ? &dispatch->event : nullptr;
}

std::string describe(const Action& action) {
  if (const auto* tui = action.tui_action()) return "Tui(" + std::string(name(tui->kind)) + ")";
  if (action.event()) return "Dispatch";
  return action.is_pass_through() ? "PassThrough" : "None";
}

}  // namespace mw::tui
