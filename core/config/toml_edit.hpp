#pragma once

// A format-keeping editor for the string lists of a "marblewick.toml"
// file's `settings` table.
//
// Edits are made on the file's text. toml++ parses it and reports where the
// `settings` table, each array and each of its elements stand; an edit then
// does one of three things:
//   - replaces the text of one array, from its "[" to its "]" (elements
//     appended, removed or replaced);
//   - inserts one line `key = [...]` after the last key of the
//     `[settings]` table's body (right after its header when it has none),
//     or `settings.key = [...]` after the last of the dotted keys that make
//     a table without a header;
//   - appends a `[settings]` table holding that line at the end of the file.
// Every byte outside the changed place stays as it was: comments, blank
// lines, other keys and tables, spacing, the file's line endings and a
// leading byte order mark. Inside a changed array:
//   - elements that stay keep their text, and so do the commas, comments and
//     line breaks around them; elements that are not strings stay in place;
//   - new strings follow the last element, quoted as toml++ writes strings
//     by default. In an array laid out one line per element, each new
//     string gets a line of its own with the last element's indentation,
//     and the array keeps (or goes on lacking) its trailing comma; otherwise
//     they are added as ", value" after the last element;
//   - a removed element goes with its comma and the spaces after it; a line
//     it leaves empty goes too; a comment is never removed.
// New lines end as the file's first line does (CR LF or LF).
//
// The edited text is parsed again and must hold exactly the original
// document with the edited arrays changed as asked; otherwise `render`
// fails and nothing is to be written.
//
// An editor is a plain value owned by one caller; it reads no file and
// keeps no shared state.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"

namespace mw::config {

// What a key holds, as far as the editor cares.
enum class TomlShape {
  Missing,
  // A table with a header or made by dotted keys.
  Table,
  // A table written `{ ... }`.
  InlineTable,
  // An array value `[ ... ]` (an array of tables made by `[[...]]` headers
  // is Other).
  Array,
  Other,
};

class TomlEditor {
 public:
  // Parses `text`. Failure: Error::Config "failed to parse TOML: " + the
  // parser's description + " at line L, column C".
  [[nodiscard]] static Result<TomlEditor> parse(std::string text);

  TomlEditor(TomlEditor&&) noexcept;
  TomlEditor& operator=(TomlEditor&&) noexcept;
  ~TomlEditor();

  // What the top-level key `settings` holds.
  [[nodiscard]] TomlShape settings_shape() const;

  // What `key` inside `settings` holds; Missing when `settings` is no table.
  [[nodiscard]] TomlShape settings_entry_shape(std::string_view key) const;

  // The elements of the array `settings.key` as parsed, in order: a string
  // element's value, nullopt for any other element. Empty when it is not an
  // array. Edits do not change what this answers.
  [[nodiscard]] std::vector<std::optional<std::string>> settings_strings(std::string_view key) const;

  // Appends `values` as strings to the array `settings.key`. A missing key
  // gets the line `key = [...]`; a missing `settings` table is appended with
  // that line, and so is one that has no `[settings]` header of its own (it
  // exists only through `[settings.x]` headers). With no values an existing
  // array is left as it is. Fails with Error::Config when `settings` or the
  // key hold anything else, or when the key was edited already.
  [[nodiscard]] Result<void> append_strings(std::string_view key, std::span<const std::string> values);

  // Removes the elements at `positions` (indexes into settings_strings(key))
  // from the array `settings.key`. Fails with Error::Config when the key is
  // no array, a position is out of range, or the key was edited already.
  [[nodiscard]] Result<void> remove_elements(std::string_view key, std::span<const std::size_t> positions);

  // Replaces the elements at `positions` (indexes into settings_strings(key))
  // of the array `settings.key` by the string `value`, each where it stood;
  // commas, comments and line breaks around them stay. Fails with
  // Error::Config when the key is no array, a position is out of range, or
  // the key was edited already.
  [[nodiscard]] Result<void> replace_elements(std::string_view key, std::span<const std::size_t> positions,
                                              std::string_view value);
  // The text with every edit made. Failure: Error::Config "edited text is
  // not valid TOML: ..." or "edited text does not hold the intended
  // change"; the editor stays usable.
  [[nodiscard]] Result<std::string> render() const;

  // `value` as toml++ writes a string by default: a literal string '...'
  // where one can hold it, '''...''' for one with line breaks, else a basic
  // string "..." with escapes.
  [[nodiscard]] static std::string quote(std::string_view value);

 private:
  struct State;
  explicit TomlEditor(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace mw::config
