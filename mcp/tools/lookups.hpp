#pragma once

// Lookups that make a tool answer "Resource not found" for an id that names
// no note, directory, tag or workspace. The core's row operations succeed
// for an id without a row and its single-row reads fail with RowConversion;
// a tool must neither report a change that did not happen nor call a missing
// row a conversion failure. Each runs under the caller's database lock.

#include <string_view>

#include "core/data/note.hpp"
#include "core/data/tag.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/local/sql/row_decoder.hpp"

namespace mw::mcp::tools {

// `lookup` unchanged, except that a missing row (the core's RowConversion
// "not found") becomes NotFound "{what} {id}".
template <class T>
[[nodiscard]] Result<T> found(Result<T> lookup, std::string_view what, std::string_view id) {
  if (!lookup && local::sql::is_missing_row(lookup.error())) {
    return std::unexpected(Error::not_found(std::string(what) + " " + std::string(id)));
  }
  return lookup;
}

[[nodiscard]] Result<Note> existing_note(local::Db& db, std::string_view note_id);

// Nothing, or NotFound when no row has the id (or the lookup's own error).
[[nodiscard]] Result<void> require_note(local::Db& db, std::string_view note_id);
[[nodiscard]] Result<void> require_directory(local::Db& db, std::string_view directory_id);
[[nodiscard]] Result<void> require_tag(local::Db& db, std::string_view tag_id);
[[nodiscard]] Result<void> require_workspace(local::Db& db, std::string_view workspace_id);

}  // namespace mw::mcp::tools
