#pragma once

// `Transition`, the output of the notebook store's dispatch, and what it
// carries: `EntryTransition`, `NotebookTransition`, `NoteTreeTransition`,
// the move-mode step, the reorder-mode code and the editor commands.
//
// A transition tells the front end what to redraw or report after one
// event; the store never moves the front end's cursor or edits note text
// itself. Transitions are plain values that own what they carry (notes,
// directories, a handed-back `Event`); they copy in full and move cheaply.
// The numbers of `MoveStep`, `ReorderCode` and `EditorCommand` and the
// order of every variant list are part of the front end's interface.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/data/conflict.hpp"
#include "core/data/note.hpp"
#include "core/event/event.hpp"
#include "core/state/directory_item.hpp"

namespace mw::store {

// What happened in move mode.
enum class MoveStep : std::uint8_t {
  Entered = 0,    // move mode was entered
  Next = 1,       // j or Down
  Previous = 2,   // k or Up
  Last = 3,       // G
  Confirm = 4,    // Enter: the front end now sends MoveNote or MoveDirectory
  Moved = 5,      // a move finished
  Cancelled = 6,  // Esc, or a directory was to be moved into itself
};

// What happened in reorder mode.
enum class ReorderCode : std::uint8_t {
  Entered = 0,    // reorder mode was entered
  MovedUp = 1,    // the item moved one place up
  MovedDown = 2,  // the item moved one place down
  Left = 3,       // reorder mode was left
};

// MW_EDITOR_COMMANDS(C): C(Name, code) once per command, in code order.
// Codes 8, 9 and 43 are the front end's own: the store never answers them.
// clang-format off
#define MW_EDITOR_COMMANDS(C)                                                                        \
  C(Cancel, 0) C(EnterNumbering, 1) C(EnterGateway, 2) C(EnterYank, 3) C(EnterDelete, 4)             \
  C(EnterDeleteInside, 5) C(EnterChange, 6) C(EnterChangeInside, 7) C(ToggleLineNumbers, 8)          \
  C(ToggleTree, 9) C(MoveDown, 10) C(MoveUp, 11) C(MoveLeft, 12) C(MoveRight, 13)                    \
  C(WordForward, 14) C(WordEnd, 15) C(WordBack, 16) C(LineStart, 17) C(LineEnd, 18)                  \
  C(FirstNonBlank, 19) C(GoToTop, 20) C(GoToBottom, 21) C(GoToLine, 22) C(Insert, 23)                \
  C(InsertAtLineStart, 24) C(Append, 25) C(AppendAtLineEnd, 26) C(OpenLineBelow, 27)                 \
  C(OpenLineAbove, 28) C(DeleteChar, 29) C(DeleteCharBefore, 30) C(DeleteLines, 31)                  \
  C(DeleteLinesUp, 32) C(ChangeLines, 33) C(DeleteToWordEnd, 34) C(DeleteWordBack, 35)               \
  C(DeleteWord, 36) C(DeleteToLineStart, 37) C(DeleteToLineEnd, 38) C(Paste, 39) C(Undo, 40)         \
  C(Redo, 41) C(YankLines, 42) C(YankToLineStart, 43) C(DeleteInsideWord, 44)                        \
  C(DeleteInsideDoubleQuotes, 45) C(DeleteInsideSingleQuotes, 46) C(DeleteInsideParentheses, 47)     \
  C(DeleteInsideBrackets, 48) C(DeleteInsideBraces, 49) C(ChangeInsideWord, 50)                      \
  C(ChangeInsideDoubleQuotes, 51) C(ChangeInsideSingleQuotes, 52) C(ChangeInsideParentheses, 53)     \
  C(ChangeInsideBrackets, 54) C(ChangeInsideBraces, 55) C(ToggleCase, 56)                         \
  C(DeleteLinesDown, 57) C(DeleteToTop, 58) C(DeleteToBottom, 59)
// clang-format on

// A command for the front end's text area. 8 toggles the line numbers, 9
// the note tree's visibility, 43 yanks from the line start to the cursor;
// the others are the normal mode's motions, edits and pending-state marks.
enum class EditorCommand : std::uint8_t {
#define MW_EDITOR_COMMAND(Name, code) Name = code,
  MW_EDITOR_COMMANDS(MW_EDITOR_COMMAND)
#undef MW_EDITOR_COMMAND
};

// "DeleteLines"; "" for a value outside the list.
[[nodiscard]] std::string_view editor_command_name(EditorCommand command) noexcept;

// ---- note-tree results -----------------------------------------------------

// MW_NOTE_TREE_TRANSITIONS(V, F): as MW_NOTEBOOK_EVENTS (core/event), in
// declaration order. A removal's `kept_copies` are the conflict copies the
// texts other programs saved into the removed files were kept in, as shown.
#define MW_NOTE_TREE_TRANSITIONS(V, F)                                                                   \
  V(NoteRemoved, F(Note, note) F(Directory, parent) F(std::vector<std::string>, kept_copies))            \
  V(DirectoryOpened,                                                                                     \
    F(std::string, directory_id) F(std::vector<Note>, notes) F(std::vector<DirectoryItem>, directories)) \
  V(DirectoryClosed, F(std::string, directory_id))                                                       \
  V(NoteRenamed, F(Note, note))                                                                          \
  V(NoteAliasSet, F(Note, note))                                                                         \
  V(DirectoryRenamed, F(Directory, directory))                                                           \
  V(DirectoryRemoved,                                                                                    \
    F(Directory, directory) F(Directory, parent) F(std::vector<std::string>, kept_copies))               \
  V(NoteAdded, F(Note, note))                                                                            \
  V(DirectoryAdded, F(Directory, directory))                                                             \
  V(NoteActionsShown, F(Note, note))                                                                     \
  V(DirectoryActionsShown, F(Directory, directory))                                                      \
  V(MoveMode, F(MoveStep, step))                                                                         \
  V(ReorderMode, F(ReorderCode, code))                                                                   \
  V(NoteOpened, F(Note, note) F(std::string, content) F(std::optional<std::string>, file_hash))          \
  V(SelectNext, F(std::uint64_t, count))                                                                 \
  V(SelectPrevious, F(std::uint64_t, count))                                                             \
  V(SelectFirst)                                                                                         \
  V(SelectLast)                                                                                          \
  V(NextDirectory)                                                                                       \
  V(PreviousDirectory)                                                                                   \
  V(ExpandWidth, F(std::uint64_t, count))                                                                \
  V(ShrinkWidth, F(std::uint64_t, count))                                                                \
  V(GatewayEntered)

#define MW_STATE_MEMBER(type, name) type name;
#define MW_STATE_STRUCT(Name, ...)                \
  struct Name {                                   \
    __VA_ARGS__                                   \
    bool operator==(const Name&) const = default; \
  };
#define MW_STATE_ALTERNATIVE(Name, ...) , Name
#define MW_STATE_CONSTRUCTOR(Type, Name, ...) \
  Type(Name value) : value(std::move(value)) {}

// A note-tree result.
class NoteTreeTransition {
 public:
  MW_NOTE_TREE_TRANSITIONS(MW_STATE_STRUCT, MW_STATE_MEMBER)
  using Value = event_detail::VariantOf<void MW_NOTE_TREE_TRANSITIONS(MW_STATE_ALTERNATIVE, )>;
#define MW_NOTE_TREE_CONSTRUCTOR(Name, ...) MW_STATE_CONSTRUCTOR(NoteTreeTransition, Name)
  MW_NOTE_TREE_TRANSITIONS(MW_NOTE_TREE_CONSTRUCTOR, )
#undef MW_NOTE_TREE_CONSTRUCTOR

  // The variant's name: "DirectoryOpened".
  [[nodiscard]] std::string_view name() const noexcept;

  bool operator==(const NoteTreeTransition&) const = default;

  Value value;
};

// ---- notebook results ------------------------------------------------------

// What a notebook consumer answers.
//   MarkDirty       the note's text in the editor may differ from the
//                   stored text
//   FocusNoteTree   the focus moved from the editor to the note tree
//   RefreshTree     rebuild the tree rows and re-select the selected id
//   MarkClean       the note's stored text equals the editor's
//   Alert           show the text as an alert
//   Conflict        a save refused: the note changed elsewhere since the
//                   editor's version; the editor's text is kept in the
//                   conflict, whose remote side is the note's text now
//   Unhandled       the event was not used; it comes back unchanged
//   Nothing         the mode may have changed; nothing else to redraw
//   NoteTree        a note-tree result
//   Editor          a command for the text area, with its count when the
//                   command takes one
//   ShowVimKeymap   show that page of the editor's key help
class NotebookTransition {
 public:
  struct MarkDirty {
    Note note;
    bool operator==(const MarkDirty&) const = default;
  };
  struct FocusNoteTree {
    bool operator==(const FocusNoteTree&) const = default;
  };
  struct RefreshTree {
    bool operator==(const RefreshTree&) const = default;
  };
  struct MarkClean {
    std::string note_id;
    bool operator==(const MarkClean&) const = default;
  };
  struct Alert {
    std::string text;
    bool operator==(const Alert&) const = default;
  };
  struct Conflict {
    std::string note_id;
    // What the user is told: the note by its name, and where the text went.
    std::string text;
    ConflictInfo conflict;
    bool operator==(const Conflict&) const = default;
  };
  struct Unhandled {
    Event event;
    bool operator==(const Unhandled&) const = default;
  };
  struct Nothing {
    bool operator==(const Nothing&) const = default;
  };
  struct Editor {
    EditorCommand command;
    std::optional<std::uint64_t> count;
    bool operator==(const Editor&) const = default;
  };
  struct ShowVimKeymap {
    std::uint8_t page;
    bool operator==(const ShowVimKeymap&) const = default;
  };

  using Value = std::variant<MarkDirty, FocusNoteTree, RefreshTree, MarkClean, Alert, Unhandled, Nothing,
                             NoteTreeTransition, Editor, ShowVimKeymap, Conflict>;

  NotebookTransition(MarkDirty v) : value(std::move(v)) {}
  NotebookTransition(FocusNoteTree v) : value(v) {}
  NotebookTransition(RefreshTree v) : value(v) {}
  NotebookTransition(MarkClean v) : value(std::move(v)) {}
  NotebookTransition(Alert v) : value(std::move(v)) {}
  NotebookTransition(Conflict v) : value(std::move(v)) {}
  NotebookTransition(Unhandled v) : value(std::move(v)) {}
  NotebookTransition(Nothing v) : value(v) {}
  NotebookTransition(NoteTreeTransition v) : value(std::move(v)) {}
  NotebookTransition(Editor v) : value(v) {}
  NotebookTransition(ShowVimKeymap v) : value(v) {}
  // Straight from a note-tree variant: `NotebookTransition t =
  // NoteTreeTransition::SelectFirst{};`.
  // clang-format off
  template <class T>
    requires event_detail::is_alternative<T, NoteTreeTransition::Value>
  NotebookTransition(T v) : value(NoteTreeTransition(std::move(v))) {}
  // clang-format on

  // "MarkClean", "NoteTree::DirectoryOpened", "Editor::DeleteLines".
  [[nodiscard]] std::string name() const;

  bool operator==(const NotebookTransition&) const = default;

  Value value;
};

// ---- entry results ---------------------------------------------------------

// What the entry state answers: a back end was opened and the notebook state
// installed; a key event it does not use, handed back; or Cancel.
class EntryTransition {
 public:
  struct NotebookOpened {
    bool operator==(const NotebookOpened&) const = default;
  };
  struct Inedible {
    Event event;
    bool operator==(const Inedible&) const = default;
  };
  struct Cancelled {
    bool operator==(const Cancelled&) const = default;
  };

  using Value = std::variant<NotebookOpened, Inedible, Cancelled>;

  EntryTransition(NotebookOpened v) : value(v) {}
  EntryTransition(Inedible v) : value(std::move(v)) {}
  EntryTransition(Cancelled v) : value(v) {}

  // "NotebookOpened", "Inedible", "Cancelled".
  [[nodiscard]] std::string_view name() const noexcept;

  bool operator==(const EntryTransition&) const = default;

  Value value;
};

// ---- the transition --------------------------------------------------------

// The store's answer to one event. `Message` and `ErrorMessage` come only
// from producers outside the store (the front end queues its own).
class Transition {
 public:
  // The key-help flag as it was before the toggle.
  struct KeymapToggled {
    bool was_shown;
    bool operator==(const KeymapToggled&) const = default;
  };
  struct Message {
    std::string text;
    bool operator==(const Message&) const = default;
  };
  struct ErrorMessage {
    std::string text;
    bool operator==(const ErrorMessage&) const = default;
  };

  using Value = std::variant<KeymapToggled, EntryTransition, NotebookTransition, Message, ErrorMessage>;

  Transition(KeymapToggled v) : value(v) {}
  Transition(EntryTransition v) : value(std::move(v)) {}
  Transition(NotebookTransition v) : value(std::move(v)) {}
  Transition(Message v) : value(std::move(v)) {}
  Transition(ErrorMessage v) : value(std::move(v)) {}

  // "KeymapToggled", "Entry::Inedible", "Notebook::MarkClean",
  // "Notebook::NoteTree::DirectoryOpened", "Message", "ErrorMessage".
  [[nodiscard]] std::string name() const;

  bool operator==(const Transition&) const = default;

  Value value;
};

#undef MW_STATE_MEMBER
#undef MW_STATE_STRUCT
#undef MW_STATE_ALTERNATIVE
#undef MW_STATE_CONSTRUCTOR

// Each writes the name, so test failures say which transition came.
std::ostream& operator<<(std::ostream& out, const NoteTreeTransition& transition);
std::ostream& operator<<(std::ostream& out, const NotebookTransition& transition);
std::ostream& operator<<(std::ostream& out, const EntryTransition& transition);
std::ostream& operator<<(std::ostream& out, const Transition& transition);

}  // namespace mw::store
