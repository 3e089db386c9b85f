/*
 * Turns single-row reads into existence checks: each function fetches the row by id and lets
 * `found` reword a missing row as NotFound, while other errors pass through unchanged. A
 * `require_*` call proves the row exists only while the caller holds its lock.
 */
#include "mcp/tools/lookups.hpp"

#include <string>

namespace mw::mcp::tools {

namespace {

template <class T>
Result<void> exists(Result<T> lookup, std::string_view what, std::string_view id) {
  // The row is dropped and just the error moves over, because Result<T> and Result<void> are
  // different types.
  auto row = found(std::move(lookup), what, id);
  if (!row) return std::unexpected(std::move(row.error()));
  return {};
}

}  // namespace

Result<Note> existing_note(local::LocalBackend& backend, std::string_view note_id) {
  return found(local::fetch_note(backend, note_id), "note", note_id);
}

Result<void> require_note(local::LocalBackend& backend, std::string_view note_id) {
  return exists(local::fetch_note(backend, note_id), "note", note_id);
}

Result<void> require_directory(CoreBackend& backend, std::string_view directory_id) {
  return exists(backend.fetch_directory({.directory_id = std::string(directory_id)}), "directory", directory_id);
}

Result<void> require_tag(CoreBackend& backend, std::string_view tag_id) {
  return exists(backend.fetch_tag({.tag_id = std::string(tag_id)}), "tag", tag_id);
}

Result<void> require_workspace(CoreBackend& backend, std::string_view workspace_id) {
  return exists(backend.fetch_workspace({.workspace_id = std::string(workspace_id)}), "workspace", workspace_id);
}

}  // namespace mw::mcp::tools
