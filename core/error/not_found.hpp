#pragma once

// Whether a failure says that the record asked for is not there. A proxy
// server tells its clients only the short text of its error's kind, so its
// refusal in NotFound's words says the same as a NotFound of our own: a
// note gone from a server restarted without it is gone, not a fault of the
// connection. And the NotFound of a note that more than one file claims,
// which names two of them to whoever must say which is the note.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/error.hpp"

namespace mw {

[[nodiscard]] inline bool is_not_found(const Error& error) noexcept {
  if (error.kind() == ErrorKind::NotFound) return true;
  const std::string* text = error.text();
  return error.kind() == ErrorKind::Proxy && text != nullptr &&
         *text == Error::not_found({}).user_message();
}

// How a note's read or save refuses where more than one file carries its
// id (a NotFound text): the user keeps the id in one, or says which file is
// the note.
inline constexpr std::string_view shared_note_id_text =
    "more than one file carries the note's id, and it is read and written in none of them: ";

// That refusal's text: two of the files, the note and the place it was at.
[[nodiscard]] std::string shared_note_id_refusal(std::string_view first, std::string_view second,
                                                 std::string_view note_id, std::string_view stale);

// The two files a refusal of `note_id`'s read names, read back from a text
// that holds it (the error's display form too). A path may hold ", ", so
// each way of parting them there is given, in order; none for another text.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> files_named_sharing_note_id(std::string_view text,
                                                                                           std::string_view note_id);

}  // namespace mw
