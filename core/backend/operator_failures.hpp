#pragma once

// The failures that only whoever runs the notebook's machine can mend: its
// notes folder made a link, its git store's branch or work tree changed
// beside it. A client of that machine (a proxy client, an agent) is told
// them with their reason, and they are logged; every other failure it hears
// as the kind's short text alone.

#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw {

// How the refusal of a notes folder that is a link begins (a Validation
// text), and how every failure of the git store begins (the SQL engine's
// message of a Database error).
inline constexpr std::string_view linked_notes_folder_text =
    "the notes folder is a symbolic link, and notes are never read or written through one: ";
inline constexpr std::string_view git_storage_text = "git storage: ";

[[nodiscard]] inline bool is_operator_failure(const Error& error) {
  if (error.kind() == ErrorKind::Validation) {
    const std::string* text = error.text();
    return text != nullptr && text->starts_with(linked_notes_folder_text);
  }
  if (const WrappedError* source = error.source(); source != nullptr && error.kind() == ErrorKind::Database) {
    const auto* sql = std::get_if<SqlError>(source);
    return sql != nullptr && sql->message.starts_with(git_storage_text);
  }
  return false;
}

}  // namespace mw
