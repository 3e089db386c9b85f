#include "mcp/tools/lookups.hpp"

#include "core/local/directories.hpp"
#include "core/local/notes.hpp"
#include "core/local/tags.hpp"
#include "core/local/workspaces.hpp"

namespace mw::mcp::tools {

namespace {

template <class T>
Result<void> exists(Result<T> lookup, std::string_view what, std::string_view id) {
  auto row = found(std::move(lookup), what, id);
  if (!row) return std::unexpected(std::move(row.error()));
  return {};
}

}  // namespace

Result<Note> existing_note(local::Db& db, std::string_view note_id) {
  return found(local::fetch_note(db, note_id), "note", note_id);
}

Result<void> require_note(local::Db& db, std::string_view note_id) {
  return exists(local::fetch_note(db, note_id), "note", note_id);
}

Result<void> require_directory(local::Db& db, std::string_view directory_id) {
  return exists(local::fetch_directory(db, directory_id), "directory", directory_id);
}

Result<void> require_tag(local::Db& db, std::string_view tag_id) {
  return exists(local::fetch_tag(db, tag_id), "tag", tag_id);
}

Result<void> require_workspace(local::Db& db, std::string_view workspace_id) {
  return exists(local::fetch_workspace(db, workspace_id), "workspace", workspace_id);
}

}  // namespace mw::mcp::tools
