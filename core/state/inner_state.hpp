#pragma once

// The input mode of an open notebook: the note tree with its sub-state, or
// the editor's normal mode (idle or a pending count or operator) or insert
// mode. The front end reads the mode after every transition to choose its
// own, so the numbers of both sub-state lists are part of its interface.

#include <cstdint>
#include <variant>

namespace mw::store {

// The note tree's sub-state: one tag and the count that only Numbering uses.
struct NoteTreeState {
  enum class Mode : std::uint8_t {
    NoteSelected = 0,          // a note is selected
    NoteMoreActions = 1,       // the note actions menu is open
    DirectorySelected = 2,     // a directory is selected
    DirectoryMoreActions = 3,  // the directory actions menu is open
    Numbering = 4,             // a repeat count is being typed
    GatewayMode = 5,           // g was typed; the second key is awaited
    MoveMode = 6,              // the selection is being moved
    ReorderMode = 7,           // the selection is being reordered
  };
  using enum Mode;

  Mode mode = Mode::DirectorySelected;
  std::uint64_t count = 0;

  bool operator==(const NoteTreeState&) const = default;
};

// The editor's normal-mode state: one tag and up to two counts (the second
// only in Yank2, Delete2 and Change2).
struct NormalModeState {
  enum class Mode : std::uint8_t {
    Idle = 0,
    Numbering = 1,
    Gateway = 2,
    Yank = 3,
    Yank2 = 4,
    Delete = 5,
    Delete2 = 6,
    DeleteInside = 7,
    Change = 8,
    Change2 = 9,
    ChangeInside = 10,
    DeleteGateway = 11,  // d g: the second g is awaited
  };
  using enum Mode;

  Mode mode = Mode::Idle;
  std::uint64_t count = 0;
  std::uint64_t second_count = 0;

  bool operator==(const NormalModeState&) const = default;
};

// The notebook's input mode.
class InnerState {
 public:
  struct EditingNormalMode {
    NormalModeState state;
    bool operator==(const EditingNormalMode&) const = default;
  };
  struct EditingInsertMode {
    bool operator==(const EditingInsertMode&) const = default;
  };
  struct NoteTree {
    NoteTreeState state;
    bool operator==(const NoteTree&) const = default;
  };

  using Value = std::variant<EditingNormalMode, EditingInsertMode, NoteTree>;

  InnerState(EditingNormalMode v) : value(v) {}
  InnerState(EditingInsertMode v) : value(v) {}
  InnerState(NoteTree v) : value(v) {}

  // The note tree in `mode` (count 0).
  static InnerState note_tree(NoteTreeState::Mode mode) noexcept { return NoteTree{{.mode = mode, .count = 0}}; }
  // The editor's normal mode with nothing pending.
  static InnerState idle() noexcept { return EditingNormalMode{{}}; }

  // The note tree's sub-state, or null in an editor mode.
  const NoteTreeState* note_tree() const noexcept {
    const auto* tree = std::get_if<NoteTree>(&value);
    return tree != nullptr ? &tree->state : nullptr;
  }
  // The normal-mode state, or null in the note tree or insert mode.
  const NormalModeState* normal_mode() const noexcept {
    const auto* normal = std::get_if<EditingNormalMode>(&value);
    return normal != nullptr ? &normal->state : nullptr;
  }
  bool is_insert_mode() const noexcept { return std::holds_alternative<EditingInsertMode>(value); }

  bool operator==(const InnerState&) const = default;

  Value value;
};

}  // namespace mw::store
