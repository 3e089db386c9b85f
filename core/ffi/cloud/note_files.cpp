/*
 * Settles the results of parsing and metadata injection into a text that can be used, and words
 * the failures of note file work. The IoError helpers all build on note_files_io_error, which puts
 * a fixed prefix before the failure's own text.
 */
#include "core/ffi/cloud/note_files.hpp"

#include <spdlog/spdlog.h>

#include <utility>

#include "core/text/utf8.hpp"

namespace mw::ffi {

namespace {

FfiError note_files_io_error(std::string_view prefix, std::string_view failure) {
  return {FfiErrorKind::IoError, std::string(prefix) + std::string(failure)};
}

}  // namespace

std::string note_body_or_text(const Result<ParsedDocument>& parsed, std::string_view text) {
  return parsed ? parsed->body : std::string(text);
}

std::string minimal_frontmatter_fallback(Result<std::string> injected, std::string_view note_id,
                                         std::string_view content) {
  if (injected) return std::move(*injected);
  spdlog::warn("FrontmatterInjector failed, using minimal manual frontmatter note_id={}", note_id);
  // The id sits inside double quotes, so it is escaped; a quote in it would otherwise end the YAML
  // string early.
  return "---\nmarblewick:\n  enabled: true\n  id: \"" + frontmatter::escape_yaml_string(note_id) + "\"\n---\n" +
         frontmatter::synced_body(content);
}

std::expected<void, FfiError> notes_directory_io_error(std::error_code error) {
  // An empty code tests false, so a caller can pass its code on without checking it first.
  if (!error) return {};
  return std::unexpected(note_files_io_error("failed to create notes directory: ", error.message()));
}

FfiError notes_directory_io_error(const Error& error) {
  return note_files_io_error("failed to create notes directory: ", error.display());
}

FfiError note_file_write_error(const Error& error) {
  return note_files_io_error("failed to write note file: ", error.display());
}

FfiError note_file_update_error(const Error& error) {
  return note_files_io_error("failed to update note file: ", error.display());
}

std::expected<std::string, FfiError> decode_note_content(std::string bytes, std::string_view refusal) {
  // The loop advances by whole code points, so `at` is the start of a sequence on each turn. For
  // the bytes 0x61 0xFF the first passes and the error names byte 1. Empty input skips the loop
  // and comes back as empty text.
  for (std::size_t at = 0; at < bytes.size();) {
    const utf8::CodePoint c = utf8::decode(bytes, at);
    if (!c.well_formed()) {
      return std::unexpected(FfiError{FfiErrorKind::EncryptionError,
                                      std::string(refusal) + "invalid sequence at byte " + std::to_string(at)});
    }
    at = c.end();
  }
  return bytes;
}

}  // namespace mw::ffi
