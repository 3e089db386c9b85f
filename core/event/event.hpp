#pragma once

// `Event`, the input of the notebook state machine, and the enumerations it
// carries: `Key`, `EntryEvent` and `NotebookEvent` (and `FileSystemEvent`,
// see file_system_event.hpp).
//
// The terminal UI builds events from key presses, the entry screen, prompts
// and menus, the note tree and the editor; the state machine's dispatcher
// consumes them one at a time. Events are plain values: every event owns
// what it carries (including a `Note`, a `Directory` or a file-system
// event), copies in full and moves cheaply. They have no serialised form.
//
// Three faces, none of which ever shows a secret (the proxy's bearer token,
// the hosted backend's password):
//   text()       the variant path, for log lines: "Key::J", "Entry::OpenGit",
//                "Notebook::RenameNote", "FileSystem::" and the file-system
//                event's text form, "Cancel". No other payload appears.
//   debug()      the developer's form with every field, secrets written as
//                <redacted>: `Entry(OpenProxy { url: "http://h", token:
//                Some(<redacted>) })`. `operator<<` writes it.
//   fmt          formats the text form.

#include <fmt/core.h>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/data/note.hpp"
#include "core/event/file_system_event.hpp"
#include "core/security/secret_string.hpp"

namespace mw {

// ---- keys ------------------------------------------------------------------

// MW_KEYS(KEY): KEY(Name, code) once per key, in declaration order, with the
// key's one-byte code. `Num`'s code is its position, not the listed 52,
// which no key carries. The eight delimiter keys from DoubleQuote on have
// no terminal key; their codes follow Esc's.
// clang-format off
#define MW_KEYS(KEY)                                                                                \
  KEY(A, 10) KEY(B, 11) KEY(C, 12) KEY(D, 13) KEY(E, 14) KEY(G, 15) KEY(H, 16) KEY(I, 17)           \
  KEY(J, 18) KEY(K, 19) KEY(L, 20) KEY(M, 21)                                                       \
  KEY(N, 22) KEY(O, 23) KEY(P, 24) KEY(R, 25) KEY(S, 26) KEY(T, 27) KEY(U, 28) KEY(V, 29)           \
  KEY(W, 30) KEY(X, 31) KEY(Y, 32) KEY(Z, 33)                                                       \
  KEY(CapA, 34) KEY(CapG, 35) KEY(CapH, 36) KEY(CapI, 37) KEY(CapJ, 38) KEY(CapK, 39) KEY(CapL, 40) \
  KEY(CapO, 41) KEY(CapS, 42) KEY(CapU, 43) KEY(CapX, 44)                                           \
  KEY(CtrlH, 45) KEY(CtrlR, 46) KEY(DollarSign, 47) KEY(Caret, 48) KEY(QuestionMark, 49)            \
  KEY(AngleBracketOpen, 50) KEY(AngleBracketClose, 51) KEY(Num, 52)                                 \
  KEY(Left, 53) KEY(Right, 54) KEY(Up, 55) KEY(Down, 56) KEY(Space, 57) KEY(Enter, 58) KEY(Tab, 59) \
  KEY(Tilde, 60) KEY(Dot, 61) KEY(Dash, 62) KEY(Esc, 63)                                            \
  KEY(DoubleQuote, 64) KEY(SingleQuote, 65) KEY(ParenOpen, 66) KEY(ParenClose, 67)                  \
  KEY(BracketOpen, 68) KEY(BracketClose, 69) KEY(BraceOpen, 70) KEY(BraceClose, 71)
// clang-format on

// A key the state machine understands. Letters are lower case unless named
// `Cap...`; there are no F and Q keys. `Num` is a digit key and carries its
// position n: "1" to "9" are 0 to 8, "0" is 9.
//
//   Key key = Key::J;            // every key but Num converts from its kind
//   Key digit = Key::num(0);     // the "1" key
//   if (key == Key::J) ...
class Key {
 public:
  enum class Kind : std::uint8_t {
#define MW_KEY_KIND(Name, code) Name,
    MW_KEYS(MW_KEY_KIND)
#undef MW_KEY_KIND
  };
  using enum Kind;

  // Implicit. `Key(Key::Num)` is the digit key at position 0.
  constexpr Key(Kind kind) noexcept : kind_(kind) {}

  // The digit key at position `n`. Precondition: n <= 9.
  static constexpr Key num(std::uint8_t n) noexcept {
    Key key(Kind::Num);
    key.position_ = n;
    return key;
  }

  constexpr Kind kind() const noexcept { return kind_; }
  // The position of a `Num` key; 0 for every other key.
  constexpr std::uint8_t position() const noexcept { return position_; }

  // The variant's name as declared: "J", "CapA", "CtrlH"; "Num" for every
  // digit key, without its position.
  std::string_view text() const noexcept;
  // The name, and for a digit key its position: "J", "Num(3)".
  std::string debug() const;

  constexpr bool operator==(const Key&) const = default;

 private:
  Kind kind_;
  std::uint8_t position_ = 0;
};

// The key's one-byte code: a digit key's position (0 to 9), 10 for a, ...,
// 63 for Esc, and 64 to 71 for the delimiter keys from DoubleQuote to
// BraceClose (see MW_KEYS).
[[nodiscard]] std::uint8_t key_code(Key key) noexcept;

std::ostream& operator<<(std::ostream& out, Key key);

// ---- entry events ----------------------------------------------------------

// MW_ENTRY_EVENTS(V, F): V(Name, FIELDS) once per variant, in declaration
// order; F(type, name) once per field.
#define MW_ENTRY_EVENTS(V, F)                                                                  \
  V(OpenMemory)                                                                                \
  V(OpenSingleFile, F(std::string, path))                                                      \
  V(OpenGit, F(std::string, path) F(std::string, remote) F(std::string, branch))               \
  V(OpenProxy, F(std::string, url) F(std::optional<SecretString>, token))                      \
  V(OpenSupabase, F(std::string, url) F(std::string, key) F(std::optional<std::string>, email) \
                      F(std::optional<SecretString>, password))

// A choice made on the entry screen: which back end to open.
//   OpenMemory      a local database held in memory
//   OpenSingleFile  the local single-file database at `path`
//   OpenGit         the local database stored in the git repository at
//                   `path`, with `remote` and `branch`
//   OpenProxy       the proxy server at `url`, with the bearer `token` when
//                   given (a secret)
//   OpenSupabase    the hosted backend at `url` with the public client
//                   `key`; signs in when both `email` and `password` (a
//                   secret) are given
class EntryEvent {
 public:
#define MW_EVENT_MEMBER(type, name) type name;
#define MW_EVENT_STRUCT(Name, ...)                \
  struct Name {                                   \
    __VA_ARGS__                                   \
    bool operator==(const Name&) const = default; \
  };
  MW_ENTRY_EVENTS(MW_EVENT_STRUCT, MW_EVENT_MEMBER)

#define MW_EVENT_ALTERNATIVE(Name, ...) , Name
  using Value = event_detail::VariantOf<void MW_ENTRY_EVENTS(MW_EVENT_ALTERNATIVE, )>;

#define MW_ENTRY_CONSTRUCTOR(Name, ...) \
  EntryEvent(Name event) : value(std::move(event)) {}
  MW_ENTRY_EVENTS(MW_ENTRY_CONSTRUCTOR, )
#undef MW_ENTRY_CONSTRUCTOR

  // The variant's name: "OpenProxy".
  std::string_view text() const noexcept;
  // `OpenMemory`, `OpenGit { path: "/r", remote: "origin", branch: "main" }`;
  // a token or password shows as <redacted>.
  std::string debug() const;

  bool operator==(const EntryEvent&) const = default;

  Value value;
};

std::ostream& operator<<(std::ostream& out, const EntryEvent& event);

// ---- notebook events -------------------------------------------------------

// MW_NOTEBOOK_EVENTS(V, F): as MW_ENTRY_EVENTS.
#define MW_NOTEBOOK_EVENTS(V, F)                                        \
  V(OpenDirectory, F(std::string, directory_id))                        \
  V(CloseDirectory, F(std::string, directory_id))                       \
  V(SelectNote, F(Note, note))                                          \
  V(SelectDirectory, F(Directory, directory))                           \
  V(RenameNote, F(std::string, name))                                   \
  V(SetNoteAlias, F(std::optional<std::string>, alias))                 \
  V(RenameDirectory, F(std::string, name))                              \
  V(RemoveNote)                                                         \
  V(RemoveDirectory)                                                    \
  V(ShowNoteActionsDialog)                                              \
  V(CloseNoteActionsDialog)                                             \
  V(ShowDirectoryActionsDialog)                                         \
  V(CloseDirectoryActionsDialog)                                        \
  V(AddNote, F(std::string, name))                                      \
  V(AddFileNote, F(std::string, name) F(std::string, path))             \
  V(AddDirectory, F(std::string, name))                                 \
  V(MoveNote, F(std::string, target_directory_id))                      \
  V(MoveDirectory, F(std::string, target_directory_id))                 \
  V(OpenNote)                                                           \
  V(EditNote)                                                           \
  V(ViewNote)                                                           \
  V(UpdateNoteContent, F(std::string, note_id) F(std::string, content)) \
  V(CloseEntryDialog)

// A command on the open notebook. Commands without a payload act on the
// current selection or the active tab. `SetNoteAlias` without an alias
// clears it; `AddFileNote` adds a note backed by the markdown file at
// `path`; `UpdateNoteContent` saves a note's edited content.
class NotebookEvent {
 public:
  MW_NOTEBOOK_EVENTS(MW_EVENT_STRUCT, MW_EVENT_MEMBER)
#undef MW_EVENT_STRUCT
#undef MW_EVENT_MEMBER

  using Value = event_detail::VariantOf<void MW_NOTEBOOK_EVENTS(MW_EVENT_ALTERNATIVE, )>;
#undef MW_EVENT_ALTERNATIVE

#define MW_NOTEBOOK_CONSTRUCTOR(Name, ...) \
  NotebookEvent(Name event) : value(std::move(event)) {}
  MW_NOTEBOOK_EVENTS(MW_NOTEBOOK_CONSTRUCTOR, )
#undef MW_NOTEBOOK_CONSTRUCTOR

  // The variant's name: "RenameNote".
  std::string_view text() const noexcept;
  // `RemoveNote`, `RenameNote { name: "Plan" }`, `SelectNote { note: Note
  // { ... } }`.
  std::string debug() const;

  bool operator==(const NotebookEvent&) const = default;

  Value value;
};

std::ostream& operator<<(std::ostream& out, const NotebookEvent& event);

// ---- the event -------------------------------------------------------------

// One user action handed to the state machine: a key press, an entry-screen
// choice, a notebook command, a change on disk, or Cancel (leave the
// current menu or mode).
class Event {
 public:
  struct Cancel {
    bool operator==(const Cancel&) const = default;
  };

  using Value = std::variant<Key, EntryEvent, NotebookEvent, FileSystemEvent, Cancel>;

  Event(Key key) : value(key) {}
  Event(EntryEvent event) : value(std::move(event)) {}
  Event(NotebookEvent event) : value(std::move(event)) {}
  Event(FileSystemEvent event) : value(std::move(event)) {}
  Event(Cancel cancel) : value(cancel) {}

  // Straight from a key or a variant of the carried enumerations:
  // `Event e = Key::J;`, `Event e = NotebookEvent::RemoveNote{};`.
  Event(Key::Kind kind) : value(Key(kind)) {}
  // clang-format off
  template <class E>
    requires event_detail::is_alternative<E, EntryEvent::Value>
  Event(E event) : value(EntryEvent(std::move(event))) {}
  template <class E>
    requires event_detail::is_alternative<E, NotebookEvent::Value>
  Event(E event) : value(NotebookEvent(std::move(event))) {}
  template <class E>
    requires event_detail::is_alternative<E, FileSystemEvent::Value>
  Event(E event) : value(FileSystemEvent(std::move(event))) {}
  // clang-format on

  // "Key::J" ("Key::Num" for every digit), "Entry::OpenMemory",
  // "Notebook::RenameNote", "FileSystem::Created { path: \"/a.md\" }",
  // "Cancel".
  std::string text() const;
  // `Key(Num(3))`, `Entry(OpenProxy { url: "http://h", token: None })`,
  // `Notebook(RemoveNote)`, `FileSystem(Created { path: "/a.md" })`,
  // `Cancel`.
  std::string debug() const;

  bool operator==(const Event&) const = default;

  Value value;
};

std::ostream& operator<<(std::ostream& out, const Event& event);

}  // namespace mw

// Each formats the text form (for log lines), never a secret.
template <>
struct fmt::formatter<mw::Key> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(mw::Key key, fmt::format_context& ctx) const;
};
template <>
struct fmt::formatter<mw::EntryEvent> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const mw::EntryEvent& event, fmt::format_context& ctx) const;
};
template <>
struct fmt::formatter<mw::NotebookEvent> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const mw::NotebookEvent& event, fmt::format_context& ctx) const;
};
template <>
struct fmt::formatter<mw::Event> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const mw::Event& event, fmt::format_context& ctx) const;
};
