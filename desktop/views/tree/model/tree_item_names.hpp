#pragma once

// The names a new note or folder is created with, from what was typed:
// trimmed, refused when they would reach another folder or none, and a
// note's given the ".md" it lacks.

#include <expected>
#include <string>
#include <string_view>

#include "desktop/models/error.hpp"

namespace mw::views::tree {

// `text` without the spaces and tabs at both ends (the tab and every
// Unicode space separator); line breaks and anything not UTF-8 stay.
[[nodiscard]] std::string_view trimmed_name(std::string_view text);
// The same with line breaks trimmed too.
[[nodiscard]] std::string_view trimmed_white_space(std::string_view text);
// Nothing but spaces and tabs: the Create button stays off.
[[nodiscard]] inline bool is_blank_name(std::string_view typed) { return trimmed_name(typed).empty(); }

// The file name of a new note: the trimmed name, with ".md" appended unless
// it already ends so (letter case counting: "Ideas.MD" becomes
// "Ideas.MD.md"). Refused with a "/", a null character or a ".." anywhere,
// or as "." alone. A refusal is a validation error whose payload is the
// message to show under the field, empty for a blank name, which is never
// submitted.
[[nodiscard]] std::expected<std::string, models::MarblewickError> note_file_name(std::string_view typed);
// The name of a new folder: the trimmed name, never given an extension,
// refused as a note's is.
[[nodiscard]] std::expected<std::string, models::MarblewickError> folder_name(std::string_view typed);

}  // namespace mw::views::tree
