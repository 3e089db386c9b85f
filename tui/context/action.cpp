/*
 * Implements the parts of the action types that need `Action` complete or the list in
 * tui_actions.def. That list generates the enum, the name table and the empty payloads, so one new
 * line there reaches all three. Copying an action copies its payload, and a `BoxedAction` inside
 * it copies its own action in turn, down to the last one.
 */
#include "tui/context/action.hpp"

#include <array>

namespace mw::tui {

namespace {

// Same list and order as the enum, so a kind's number is its index here.
constexpr std::array kNames{
#define MW_TUI_ACTION(name, shape, route, handler) std::string_view(#name),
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
  // The copy is finished before the old action is released, so a failed allocation leaves this box
  // unchanged.
  if (this != &other) action_ = other.action_ ? std::make_unique<Action>(*other.action_) : nullptr;
  return *this;
}

BoxedAction::~BoxedAction() = default;

bool operator==(const BoxedAction& a, const BoxedAction& b) {
  // Two empty boxes are equal, an empty and a full one are not.
  if (!a.action_ || !b.action_) return !a.action_ && !b.action_;
  return *a.action_ == *b.action_;
}

payload::Value empty_payload(TuiActionKind kind) {
  switch (kind) {
#define MW_TUI_ACTION(name, shape, route, handler) \
  case TuiActionKind::name:                       \
    return payload::Value(std::in_place_type<payload::shape>);
#include "tui/context/tui_actions.def"
  }
  // Reached only by a number that names no kind.
  return payload::None{};
}

Action BoxedAction::value() const { return action_ ? *action_ : Action::none(); }

std::vector<std::string> OpenGitStep::answers() const {
  if (const auto* remote = std::get_if<Remote>(&step)) return {remote->path};
  if (const auto* branch = std::get_if<Branch>(&step)) return {branch->path, branch->remote};
  return {};
}

// Reverses `answers()`: {"p", "r"} gives Branch{"p", "r"}. Answers after the second are ignored.
OpenGitStep OpenGitStep::after(const std::vector<std::string>& answers) {
  if (answers.empty()) return OpenGitStep{Path{}};
  if (answers.size() == 1) return OpenGitStep{Remote{answers[0]}};
  return OpenGitStep{Branch{answers[0], answers[1]}};
}

const TuiAction* Action::tui_action() const noexcept {
  const auto* tui = std::get_if<Tui>(&value_);
  return tui ? &tui->action : nullptr;
}

const mw::Event* Action::event() const noexcept {
  const auto* dispatch = std::get_if<Dispatch>(&value_);
  return dispatch ? &dispatch->event : nullptr;
}

std::string describe(const Action& action) {
  if (const auto* tui = action.tui_action()) return "Tui(" + std::string(name(tui->kind)) + ")";
  if (action.event()) return "Dispatch";
  return action.is_pass_through() ? "PassThrough" : "None";
}

}  // namespace mw::tui
