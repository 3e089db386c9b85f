#pragma once

// The answer of every key handler and the terminal UI's own actions.
//
// An `Action` is a value that owns its payload. A `TuiAction` may carry
// the `Action` to run later (on a prompt's Enter, on an accepted
// confirmation); copying either copies everything, boxed actions included.

#include "core/data/conflict.hpp"
#include "core/data/mirror.hpp"
#include "core/data/team.hpp"
#include "core/discovery/file_discovery.hpp"
#include "core/event/event.hpp"
#include "core/import/obsidian/import_run.hpp"
#include "core/import/obsidian/vault.hpp"
#include "core/security/secret_string.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace mw::tui {

class Action;

enum class TuiActionKind : std::uint16_t {
#define MW_TUI_ACTION(name, shape, route, handler) name,
#include "tui/context/tui_actions.def"
};

// The steps of the encryption flow, the payload of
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

// Which exclusion list `TuiActionKind::OpenExclusionDialog` opens.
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
  // The boxed action, or `Action::None` when empty.
  [[nodiscard]] Action value() const;
  friend bool operator==(const BoxedAction& a, const BoxedAction& b);

 private:
  std::unique_ptr<Action> action_;
};

// The step of the git flow: what has been answered so far.
struct OpenGitStep {
  struct Path {
    friend bool operator==(const Path&, const Path&) = default;
  };
  struct Remote {
    std::string path;
    friend bool operator==(const Remote&, const Remote&) = default;
  };
  struct Branch {
    std::string path;
    std::string remote;
    friend bool operator==(const Branch&, const Branch&) = default;
  };
  std::variant<Path, Remote, Branch> step;

  // The answers in the order they were given.
  [[nodiscard]] std::vector<std::string> answers() const;
  // The step after `answers` (none, the path, or the path and remote).
  [[nodiscard]] static OpenGitStep after(const std::vector<std::string>& answers);
  friend bool operator==(const OpenGitStep&, const OpenGitStep&) = default;
};

// The shapes of what an action carries; each line of tui_actions.def names
// one. A shape with `fields()` is handed to its handler field by field.
namespace payload {

struct None {
  static auto fields() { return std::tuple<>(); }
  friend bool operator==(const None&, const None&) = default;
};
// An id, a path, a name or a message.
struct Text {
  std::string text;
  auto fields() const { return std::tie(text); }
  friend bool operator==(const Text&, const Text&) = default;
};
struct TwoTexts {
  std::string first;
  std::string second;
  auto fields() const { return std::tie(first, second); }
  friend bool operator==(const TwoTexts&, const TwoTexts&) = default;
};
struct TwoTextsAndFlag {
  std::string first;
  std::string second;
  bool flag = false;
  auto fields() const { return std::tie(first, second, flag); }
  friend bool operator==(const TwoTextsAndFlag&, const TwoTextsAndFlag&) = default;
};
struct TextAndFlag {
  std::string text;
  bool flag = false;
  auto fields() const { return std::tie(text, flag); }
  friend bool operator==(const TextAndFlag&, const TextAndFlag&) = default;
};
struct ThreeTexts {
  std::string first;
  std::string second;
  std::string third;
  auto fields() const { return std::tie(first, second, third); }
  friend bool operator==(const ThreeTexts&, const ThreeTexts&) = default;
};
struct NameAndPath {
  std::string name;
  std::string path;
  auto fields() const { return std::tie(name, path); }
  friend bool operator==(const NameAndPath&, const NameAndPath&) = default;
};
struct Version {
  std::string note_id;
  std::int64_t version = 0;
  auto fields() const { return std::tie(note_id, version); }
  friend bool operator==(const Version&, const Version&) = default;
};
struct VersionPair {
  std::string note_id;
  std::int64_t from = 0;
  std::int64_t to = 0;
  auto fields() const { return std::tie(note_id, from, to); }
  friend bool operator==(const VersionPair&, const VersionPair&) = default;
};
// A question and the action its acceptance runs.
struct Confirmation {
  std::string message;
  BoxedAction then;
  friend bool operator==(const Confirmation&, const Confirmation&) = default;
};
// A prompt's title lines, its initial text and the action Enter sends.
struct Prompt {
  std::vector<std::string> title;
  std::optional<std::string> initial;
  BoxedAction on_enter;
  friend bool operator==(const Prompt&, const Prompt&) = default;
};
struct TitledLines {
  std::string title;
  std::vector<std::string> lines;
  friend bool operator==(const TitledLines&, const TitledLines&) = default;
};
struct Flag {
  bool value = false;
  auto fields() const { return std::tie(value); }
  friend bool operator==(const Flag&, const Flag&) = default;
};
struct OptionalText {
  std::optional<std::string> text;
  auto fields() const { return std::tie(text); }
  friend bool operator==(const OptionalText&, const OptionalText&) = default;
};
struct Bytes {
  std::vector<std::uint8_t> bytes;
  auto fields() const { return std::tie(bytes); }
  friend bool operator==(const Bytes&, const Bytes&) = default;
};
// A password, code or invitation token: no text or debug form of the
// action holds it.
struct Secret {
  SecretString secret;
  auto fields() const { return std::tie(secret); }
  friend bool operator==(const Secret& a, const Secret& b) { return a.secret.expose() == b.secret.expose(); }
};
struct Row {
  std::size_t index = 0;
  auto fields() const { return std::tie(index); }
  friend bool operator==(const Row&, const Row&) = default;
};
struct ConflictChoice {
  std::string conflict_id;
  ConflictResolution resolution = ConflictResolution::KeepLocal;
  auto fields() const { return std::tie(conflict_id, resolution); }
  friend bool operator==(const ConflictChoice&, const ConflictChoice&) = default;
};
struct RoleChange {
  std::string team_id;
  std::string user_id;
  TeamRole role = TeamRole::Member;
  auto fields() const { return std::tie(team_id, user_id, role); }
  friend bool operator==(const RoleChange&, const RoleChange&) = default;
};
// A discovery search's results, for the search of that generation.
struct DiscoveryResults {
  std::vector<discovery::DiscoveredFile> files;
  discovery::DiscoveryStats stats;
  std::uint64_t generation = 0;
  friend bool operator==(const DiscoveryResults&, const DiscoveryResults&) = default;
};
struct SearchFailure {
  std::string message;
  std::uint64_t generation = 0;
  auto fields() const { return std::tie(message, generation); }
  friend bool operator==(const SearchFailure&, const SearchFailure&) = default;
};
// What a vault import hands back: its result, the vault, the files written
// (the copies when not in place), how their ids are written and where the
// copies went (none for an import in place).
struct ImportRegistration {
  obsidian::ImportResult result;
  std::filesystem::path vault;
  std::vector<std::filesystem::path> imported;
  bool html_comment = false;
  std::optional<std::filesystem::path> copy_folder;
  // The notes go into notebook directories named as their folders.
  bool preserve_structure = false;
  // The vault's files to convert once they are notes.
  obsidian::PendingConversions pending;
  friend bool operator==(const ImportRegistration&, const ImportRegistration&) = default;
};
// Files another program added, each as the watcher named it.
struct Paths {
  std::vector<std::filesystem::path> paths;
  auto fields() const { return std::tie(paths); }
  friend bool operator==(const Paths&, const Paths&) = default;
};
// The mirror status of one discovered path.
struct MirrorStatus {
  std::string path;
  MirrorPathStatus status;
  auto fields() const { return std::tie(path, status); }
  friend bool operator==(const MirrorStatus&, const MirrorStatus&) = default;
};
// A realtime health probe's answer.
struct HealthReport {
  bool healthy = false;
  std::uint32_t missed = 0;
  std::optional<std::string> error;
  auto fields() const { return std::tie(healthy, missed, error); }
  friend bool operator==(const HealthReport&, const HealthReport&) = default;
};
// A reconnect's end: why it failed, and whether the new connection's
// table subscription failed (`error` then says why).
struct ReconnectReport {
  std::optional<std::string> error;
  bool subscription_failed = false;
  auto fields() const { return std::tie(error, subscription_failed); }
  friend bool operator==(const ReconnectReport&, const ReconnectReport&) = default;
};
using OpenGitStep = ::mw::tui::OpenGitStep;
using EncryptionAction = ::mw::tui::EncryptionAction;
using ExclusionKind = ::mw::tui::ExclusionKind;

using Value = std::variant<None, Text, TwoTexts, TwoTextsAndFlag, TextAndFlag, ThreeTexts, NameAndPath, Version,
                           VersionPair, Confirmation, Prompt, TitledLines, Flag, OptionalText, Bytes, Secret, Row,
                           ConflictChoice, RoleChange, DiscoveryResults, SearchFailure, ImportRegistration,
                           MirrorStatus, HealthReport, ReconnectReport, OpenGitStep, EncryptionAction, ExclusionKind,
                           Paths>;

}  // namespace payload

// The shape each kind carries, as its line in tui_actions.def names it.
template <TuiActionKind Kind>
struct PayloadShape;
#define MW_TUI_ACTION(name, shape, route, handler) \
  template <>                                      \
  struct PayloadShape<TuiActionKind::name> {       \
    using type = payload::shape;                   \
  };
#include "tui/context/tui_actions.def"

template <TuiActionKind Kind>
using PayloadOf = typename PayloadShape<Kind>::type;

// An empty payload of the shape `kind` carries.
[[nodiscard]] payload::Value empty_payload(TuiActionKind kind);

struct TuiAction {
  TuiActionKind kind = TuiActionKind::ShowHelp;
  payload::Value payload;

  TuiAction() = default;
  TuiAction(TuiActionKind k) : kind(k), payload(empty_payload(k)) {}  // NOLINT: most actions carry nothing
  TuiAction(TuiActionKind k, payload::Value p) : kind(k), payload(std::move(p)) {}

  // Whether the payload has the shape the kind's line names.
  [[nodiscard]] bool holds_its_shape() const { return payload.index() == empty_payload(kind).index(); }

  // The payload as `Shape`; an empty one when it carries another shape.
  template <class Shape>
  [[nodiscard]] const Shape& get() const {
    static const Shape empty{};
    const Shape* held = std::get_if<Shape>(&payload);
    return held ? *held : empty;
  }

  friend bool operator==(const TuiAction&, const TuiAction&) = default;
};

// The action of `Kind` carrying its shape built from `fields`:
// `make<TuiActionKind::CreateFileNote>(name, path)`.
template <TuiActionKind Kind, class... Fields>
[[nodiscard]] TuiAction make(Fields&&... fields) {
  return TuiAction(Kind, payload::Value(std::in_place_type<PayloadOf<Kind>>, std::forward<Fields>(fields)...));
}

class Action {
 public:
  struct Tui {
    TuiAction action;
    friend bool operator==(const Tui&, const Tui&) = default;
  };
  // An input for the notebook store (mw::Event, spelt out: tui::Event is the
  // terminal's input and may be declared before this header).
  struct Dispatch {
    mw::Event event;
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
  [[nodiscard]] static Action dispatch(mw::Event event) { return Action(Value(Dispatch{std::move(event)})); }
  [[nodiscard]] static Action pass_through() { return Action(Value(PassThrough{})); }
  [[nodiscard]] static Action none() { return Action(); }

  [[nodiscard]] const Value& value() const noexcept { return value_; }
  [[nodiscard]] bool is_none() const noexcept { return std::holds_alternative<None>(value_); }
  [[nodiscard]] bool is_pass_through() const noexcept { return std::holds_alternative<PassThrough>(value_); }
  // The carried TUI action; null for the other variants.
  [[nodiscard]] const TuiAction* tui_action() const noexcept;
  [[nodiscard]] const mw::Event* event() const noexcept;

  friend bool operator==(const Action&, const Action&) = default;

 private:
  explicit Action(Value value) : value_(std::move(value)) {}
  Value value_;
};

// "Tui(OpenPrompt)", "Dispatch", "PassThrough", "None": for test failures
// and debugging; never a payload, which may be typed text.
[[nodiscard]] std::string describe(const Action& action);

}  // namespace mw::tui
