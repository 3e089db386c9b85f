#pragma once

// The answer of every key handler and the terminal UI's own actions.
//
// An `Action` is a value that owns its payload. A `TuiAction` may carry
// the `Action` to run later (on a prompt's Enter, on an accepted
// confirmation); copying either copies everything, boxed actions included.

#include "core/event/event.hpp"
#include "core/security/secret_string.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mw::tui {

class Action;

enum class TuiActionKind : std::uint16_t {
#define MW_TUI_ACTION(name) name,
#include "tui/context/tui_actions.def"
};

// The steps of the encryption flow, carried as the first number of
// `TuiActionKind::EncryptionAction`.
enum class EncryptionAction : std::uint8_t {
  RefreshStatus,
  StartUnlock,
  SubmitUnlock,
  StartSetup,
  SubmitNewPassword,
  SubmitConfirmation,
  Lock,
};

// Which exclusion list `TuiActionKind::OpenExclusionDialog` opens (its first
// number).
enum class ExclusionKind : std::uint8_t { Directories, Extensions, Patterns };

// "OpenPrompt" for `TuiActionKind::OpenPrompt`.
[[nodiscard]] std::string_view name(TuiActionKind kind) noexcept;

// An `Action` on the heap that copies deeply; empty by default.
class BoxedAction {
 public:
  BoxedAction() = default;
  explicit BoxedAction(Action action);
  BoxedAction(const BoxedAction& other);
  BoxedAction(BoxedAction&&) noexcept = default;
  BoxedAction& operator=(const BoxedAction& other);
  BoxedAction& operator=(BoxedAction&&) noexcept = default;
  ~BoxedAction();

  [[nodiscard]] const Action* get() const noexcept { return action_.get(); }
  [[nodiscard]] explicit operator bool() const noexcept { return action_ != nullptr; }
  friend bool operator==(const BoxedAction& a, const BoxedAction& b);

 private:
  std::unique_ptr<Action> action_;
};

// What an action carries, in the order its line in tui_actions.def names.
struct TuiActionPayload {
  std::vector<std::string> texts;
  std::optional<std::string> optional_text;
  std::vector<std::int64_t> numbers;
  bool flag = false;
  std::vector<std::uint8_t> bytes;
  // A password or code typed by the user.
  std::optional<SecretString> secret;
  BoxedAction action;

  friend bool operator==(const TuiActionPayload& a, const TuiActionPayload& b);
};

struct TuiAction {
  TuiActionKind kind = TuiActionKind::ShowHelp;
  TuiActionPayload payload;

  TuiAction() = default;
  TuiAction(TuiActionKind k) : kind(k) {}  // NOLINT: most actions carry nothing
  TuiAction(TuiActionKind k, TuiActionPayload p) : kind(k), payload(std::move(p)) {}

  [[nodiscard]] static TuiAction with_texts(TuiActionKind kind, std::vector<std::string> texts);
  [[nodiscard]] static TuiAction with_bytes(TuiActionKind kind, std::vector<std::uint8_t> bytes);

  friend bool operator==(const TuiAction&, const TuiAction&) = default;
};

class Action {
 public:
  struct Tui {
    TuiAction action;
    friend bool operator==(const Tui&, const Tui&) = default;
  };
  // An input for the notebook store.
  struct Dispatch {
    Event event;
    friend bool operator==(const Dispatch&, const Dispatch&) = default;
  };
  // Hand the key that produced this answer to the notebook store.
  struct PassThrough {
    friend bool operator==(const PassThrough&, const PassThrough&) = default;
  };
  // The key was used or swallowed.
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  using Value = std::variant<Tui, Dispatch, PassThrough, None>;

  Action() : value_(None{}) {}
  Action(TuiAction action) : value_(Tui{std::move(action)}) {}  // NOLINT: a TUI action is an action
  Action(TuiActionKind kind) : value_(Tui{TuiAction(kind)}) {}  // NOLINT
  [[nodiscard]] static Action tui(TuiAction action) { return Action(std::move(action)); }
  [[nodiscard]] static Action dispatch(Event event) { return Action(Value(Dispatch{std::move(event)})); }
  [[nodiscard]] static Action pass_through() { return Action(Value(PassThrough{})); }
  [[nodiscard]] static Action none() { return Action(); }

  [[nodiscard]] const Value& value() const noexcept { return value_; }
  [[nodiscard]] bool is_none() const noexcept { return std::holds_alternative<None>(value_); }
  [[nodiscard]] bool is_pass_through() const noexcept { return std::holds_alternative<PassThrough>(value_); }
  // The carried TUI action; null for the other variants.
  [[nodiscard]] const TuiAction* tui_action() const noexcept;
  [[nodiscard]] const Event* event() const noexcept;

  friend bool operator==(const Action&, const Action&) = default;

 private:
  explicit Action(Value value) : value_(std::move(value)) {}
  Value value_;
};

// "Tui(OpenPrompt)", "Dispatch", "PassThrough", "None": for test failures
// and debugging; never a payload, which may be typed text.
[[nodiscard]] std::string describe(const Action& action);

}  // namespace mw::tui
