#pragma once

// Lookups that make a tool answer "Resource not found" for an id that names
// no note, directory, tag or workspace. The notebook's row operations succeed
// for an id without a row and its single-row reads fail with RowConversion;
// a tool must neither report a change that did not happen nor call a missing
// row a conversion failure. Each runs under the caller's lock.

#include <string_view>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::mcp::tools {

// `lookup` unchanged, except that a missing row (the notebook's RowConversion
// "not found") becomes NotFound "{what} {id}".
template <class T>
[[nodiscard]] Result<T> found(Result<T> lookup, std::string_view what, std::string_view id) {
  if (!lookup && local::is_missing_row(lookup.error())) {
    return std::unexpected(Error::not_found(std::string(what) + " " + std::string(id)));
  }
  return lookup;
}

[[nodiscard]] Result<Note> existing_note(local::LocalBackend& backend, std::string_view note_id);

// Nothing, or NotFound when no row has the id (or the lookup's own error).
[[nodiscard]] Result<void> require_note(local::LocalBackend& backend, std::string_view note_id);
[[nodiscard]] Result<void> require_directory(CoreBackend& backend, std::string_view directory_id);
[[nodiscard]] Result<void> require_tag(CoreBackend& backend, std::string_view tag_id);
[[nodiscard]] Result<void> require_workspace(CoreBackend& backend, std::string_view workspace_id);

}  // namespace mw::mcp::tools
