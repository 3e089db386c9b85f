#pragma once

// `FileSystemEvent`: a change seen on disk, produced by the file watcher and
// its debouncer and consumed by the indexer; and `event_for_change`, the
// watcher's mapping of the system's change kinds to events.
//
// Events are plain values that own their paths: they are copied and moved
// freely and can cross threads (the watcher's callback thread to the
// indexer). They have no serialised form.

#include <fmt/core.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace mw {

namespace event_detail {
// std::variant of the types after the first, so that an X-macro list can
// expand to ", A, B, C" behind a leading placeholder.
template <class Placeholder, class... T>
struct VariantOfTail {
  using type = std::variant<T...>;
};
template <class... T>
using VariantOf = typename VariantOfTail<T...>::type;

// Whether T is one of the variant's alternatives.
template <class T, class Variant>
inline constexpr bool is_alternative = false;
template <class T, class... A>
inline constexpr bool is_alternative<T, std::variant<A...>> = (std::is_same_v<T, A> || ...);
}  // namespace event_detail

// MW_FILE_SYSTEM_EVENTS(V, F): V(Name, FIELDS) once per variant, in
// declaration order; F(type, name) once per field, in field order.
#define MW_FILE_SYSTEM_EVENTS(V, F)                                                \
  V(Created, F(std::filesystem::path, path))                                       \
  V(Modified, F(std::filesystem::path, path))                                      \
  V(Removed, F(std::filesystem::path, path))                                       \
  V(Renamed, F(std::filesystem::path, from) F(std::filesystem::path, to))          \
  V(DirectoryRenamed, F(std::filesystem::path, from) F(std::filesystem::path, to)) \
  V(Discovered, F(std::filesystem::path, path))                                    \
  V(Error, F(std::string, message))                                                \
  V(ConfigChanged, F(std::filesystem::path, path))                                 \
  V(ConfigRemoved, F(std::filesystem::path, path))

class FileSystemEvent {
 public:
  // Created: a file appeared. Modified: its content changed. Removed: it
  // disappeared. Renamed / DirectoryRenamed: a file / directory was renamed
  // or moved. Discovered: a file found by scanning a directory rather than
  // by a change notification. Error: the watcher reports a failure.
  // ConfigChanged / ConfigRemoved: the project configuration file
  // "marblewick.toml" was created or changed / removed.
#define MW_FS_MEMBER(type, name) type name;
#define MW_FS_STRUCT(Name, ...)                   \
  struct Name {                                   \
    __VA_ARGS__                                   \
    bool operator==(const Name&) const = default; \
  };
  MW_FILE_SYSTEM_EVENTS(MW_FS_STRUCT, MW_FS_MEMBER)
#undef MW_FS_STRUCT
#undef MW_FS_MEMBER

#define MW_FS_ALTERNATIVE(Name, ...) , Name
  using Value = event_detail::VariantOf<void MW_FILE_SYSTEM_EVENTS(MW_FS_ALTERNATIVE, )>;
#undef MW_FS_ALTERNATIVE

  // One implicit constructor per variant:
  // `FileSystemEvent e = FileSystemEvent::Created{"/a.md"};`
#define MW_FS_CONSTRUCTOR(Name, ...) \
  FileSystemEvent(Name event) : value(std::move(event)) {}
  MW_FILE_SYSTEM_EVENTS(MW_FS_CONSTRUCTOR, )
#undef MW_FS_CONSTRUCTOR

  // The variant's name as declared ("DirectoryRenamed").
  std::string_view name() const noexcept;

  // The text form, also the debug form: the variant's name and its fields,
  // `Created { path: "/a.md" }`, `Renamed { from: "/a.md", to: "/b.md" }`,
  // `Error { message: "queue full" }`. Texts are quoted and escaped; bytes
  // of a path that are not UTF-8 show as U+FFFD.
  std::string text() const;

  bool operator==(const FileSystemEvent&) const = default;

  Value value;
};

// Writes the text form, so test failures show the whole event.
std::ostream& operator<<(std::ostream& out, const FileSystemEvent& event);

// The kinds of change the operating system reports for a watched path.
enum class ChangeKind : std::uint8_t {
  Create,          // the file appeared
  ModifyData,      // its content changed
  ModifyMetadata,  // its permissions, owner or times changed
  ModifyName,      // it was renamed, reported as a change of the file itself
  ModifyOther,     // a change of a kind the system does not say
  Remove,          // it disappeared
  Access,          // it was opened, read or closed without change
  Other,           // anything else the system reports
};

// The event the watcher emits for a change of `kind` at `path`, or none.
// For a file whose name is exactly "marblewick.toml" (case-sensitive),
// creation and every kind of modification give ConfigChanged and removal
// gives ConfigRemoved; such a file never yields Created, Modified or
// Removed. For any other path, Create gives Created, ModifyData gives
// Modified and Remove gives Removed; every other kind gives none.
// Pure; never fails.
[[nodiscard]] std::optional<FileSystemEvent> event_for_change(ChangeKind kind, const std::filesystem::path& path);

}  // namespace mw

// Formats the text form (for log lines).
template <>
struct fmt::formatter<mw::FileSystemEvent> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(const mw::FileSystemEvent& event, fmt::format_context& ctx) const;
};
