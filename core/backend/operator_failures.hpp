#pragma once

// The failures that only whoever runs the notebook's machine can mend: its
// notes folder made a link, its git store's branch or work tree changed
// beside it. A client of that machine (a proxy client, an agent) is told
// them with their reason, and they are logged; every other failure it hears
// as the kind's short text alone.

#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/error/not_found.hpp"

namespace mw {

// How the refusal of a notes folder that is a link begins (a Validation
// text), and how every failure of the git store begins (the SQL engine's
// message of a Database error).
inline constexpr std::string_view linked_notes_folder_text =
    "the notes folder is a symbolic link, and notes are never read or written through one: ";
inline constexpr std::string_view git_storage_text = "git storage: ";
// How the git store's refusal to write while the user's own merge, rebase or
// the like is under way in its clone ends (a Git text).
inline constexpr std::string_view git_operation_under_way_text = "; nothing is recorded on the branch until then";

[[nodiscard]] inline bool is_operator_failure(const Error& error) {
  if (error.kind() == ErrorKind::Validation) {
    const std::string* text = error.text();
    return text != nullptr && text->starts_with(linked_notes_folder_text);
  }
  if (error.kind() == ErrorKind::Git) {
    const std::string* text = error.text();
    return text != nullptr && text->ends_with(git_operation_under_way_text);
  }
  if (const WrappedError* source = error.source(); source != nullptr && error.kind() == ErrorKind::Database) {
    const auto* sql = std::get_if<SqlError>(source);
    return sql != nullptr && sql->message.starts_with(git_storage_text);
  }
  return false;
}

// How the failures of a note's save that wrote nothing begin, where the
// writer's text was kept or what it met instead (an InvalidState text), and
// how a read-only note file's refusal ends (a FileWrite text).
inline constexpr std::string_view note_file_changed_text = "another program wrote the note's file ";
inline constexpr std::string_view read_only_note_file_text = "the file is read-only, not written over";
// How the refusal of a note's file that holds no text begins (a FileRead
// text): the user mends the file, so the client hears why; and how a text
// refused for a note begins (a Validation text: too long, a NUL byte, not
// UTF-8), which says why of the client's own text.
inline constexpr std::string_view binary_note_file_text = "the note's file is not text: it ";
inline constexpr std::string_view note_content_refusal_text = "note content ";

// How a write refused because the text it would replace could not be kept
// in the note's history begins (a FileWrite text); the file is as it was.
inline constexpr std::string_view history_refusal_text =
    "the note's file was not written: the text it holds could not be kept in its history: ";

// The failures a client (an agent, a proxy client) hears with their reason:
// the operator's, and a note's save whose text did not land where it was
// sent, which says where it went or which file or history refused it, a note that
// more than one file claims, which says which, a note's file that is not
// text and a text that cannot be a note's, which say why.
[[nodiscard]] inline bool is_told_with_reason(const Error& error) {
  if (is_operator_failure(error)) return true;
  const std::string* text = error.text();
  if (text == nullptr) return false;
  if (error.kind() == ErrorKind::Validation) return text->starts_with(note_content_refusal_text);
  if (error.kind() == ErrorKind::InvalidState) return text->starts_with(note_file_changed_text);
  if (error.kind() == ErrorKind::NotFound) return text->starts_with(shared_note_id_text);
  if (error.kind() == ErrorKind::FileRead) return text->starts_with(binary_note_file_text);
  return error.kind() == ErrorKind::FileWrite &&
         (text->ends_with(read_only_note_file_text) || text->starts_with(history_refusal_text));
}

}  // namespace mw
