#pragma once

// What the writers of note files that arrive from the cloud share: the text
// a file gets when the metadata injection fails, the body of a note text,
// and how the failures of those writes and of the readers of opened note
// content reach the application. None of them touches a file.

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error/error.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/metadata/frontmatter.hpp"

namespace mw::ffi {

// The parsed body, else the whole text (a text whose front matter does not
// parse is all body).
[[nodiscard]] std::string note_body_or_text(const Result<ParsedDocument>& parsed, std::string_view text);

// The injected text; else, after WARN "FrontmatterInjector failed, using
// minimal manual frontmatter", the least block that marks the file as the
// note's ("---", "marblewick:", "  enabled: true", "  id: " and the id
// double-quoted, "---", each ended by a line feed), then the body of
// `content`: a front matter it had is replaced, none of its keys kept.
[[nodiscard]] std::string minimal_frontmatter_fallback(Result<std::string> injected, std::string_view note_id,
                                                       std::string_view content);

// IoError "failed to create notes directory: " and the system's text of
// `error`; none for an empty code.
[[nodiscard]] std::expected<void, FfiError> notes_directory_io_error(std::error_code error);
// The same prefix before a core error's display text, for a folder that
// could be made but is no directory.
[[nodiscard]] FfiError notes_directory_io_error(const Error& error);
// IoError "failed to write note file: " (a new file) and "failed to update
// note file: " (a file replaced) before the core error's display text.
[[nodiscard]] FfiError note_file_write_error(const Error& error);
[[nodiscard]] FfiError note_file_update_error(const Error& error);

// `bytes` as text when they are well-formed UTF-8; else EncryptionError
// `refusal` ("Invalid UTF-8 content: " unless a caller words it its own
// way), "invalid sequence at byte " and where the first ill-formed
// sequence starts.
[[nodiscard]] std::expected<std::string, FfiError> decode_note_content(
    std::string bytes, std::string_view refusal = "Invalid UTF-8 content: ");

}  // namespace mw::ffi
