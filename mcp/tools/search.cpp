// `search_notes`: tracked notes found by a text in their names and aliases,
// by tag and by workspace. Note content is never searched.

#include "mcp/tools/search.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/security/validation.hpp"
#include "mcp/tools/tool_checks.hpp"
#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

// Every filter is optional and those given narrow the result together. With none, the notes of the
// whole notebook are candidates, within the walk's bounds.
struct SearchNotesParams {
  std::optional<std::string> query;
  std::optional<std::string> tag;
  std::optional<std::string> workspace;
  std::uint64_t limit = 50;
};
MW_RECORD(SearchNotesParams, MW_FIELD(query), MW_FIELD(tag), MW_FIELD(workspace), MW_FIELD(limit, json::defaulted));

namespace {

// Bounds the walk over directories; lists fetched by tag or workspace are not measured against it.
bool is_full(const std::vector<Note>& notes) { return notes.size() >= max_search_candidates; }

// The notes of the tag that are also in the workspace, in the tag's order.
Result<std::vector<Note>> notes_of_both(CoreBackend& backend, const std::string& tag, const std::string& workspace) {
  auto tagged = backend.fetch_notes_by_tag({.tag_id = tag});
  if (!tagged) return tagged;
  auto in_workspace = backend.fetch_notes_by_workspace({.workspace_id = workspace});
  if (!in_workspace) return in_workspace;
  // Only the ids are needed to intersect the two lists. With tagged notes a, b, c and workspace
  // notes c, a, the erase below leaves a, c.
  std::set<std::string, std::less<>> workspace_ids;
  for (const Note& note : *in_workspace) workspace_ids.insert(note.id);
  std::erase_if(*tagged, [&](const Note& note) { return !workspace_ids.contains(note.id); });
  return tagged;
}

// Picks the narrowest source the filters allow. The query is not applied here but by the caller,
// on whatever comes back.
Result<std::vector<Note>> candidates(ServerState::Guard& guard, const SearchNotesParams& params) {
  CoreBackend& backend = guard.backend();
  if (params.tag && params.workspace) return notes_of_both(backend, *params.tag, *params.workspace);
  if (params.tag) return backend.fetch_notes_by_tag({.tag_id = *params.tag});
  if (params.workspace) return backend.fetch_notes_by_workspace({.workspace_id = *params.workspace});
  std::vector<Note> notes;
  if (auto walked = collect_all_notes(backend, backend.root_id(), 0, notes); !walked) {
    return std::unexpected(std::move(walked.error()));
  }
  return notes;
}

// Expects the query already lowered, since only the note's side is lowered here. A note without an
// alias can match by name alone.
bool matches(const Note& note, const std::string& lowered_query) {
  if (security::lower_case_full(note.name).find(lowered_query) != std::string::npos) return true;
  return note.alias && security::lower_case_full(*note.alias).find(lowered_query) != std::string::npos;
}

nlohmann::json summary_of(const Note& note) {
  return {{"alias", or_null(note.alias)},
          {"directory_id", note.directory_id},
          {"id", note.id},
          {"is_pinned", note.is_pinned},
          {"name", note.name},
          {"updated_at", note.updated_at},
          {"version", note.version_number}};
}

}  // namespace

// Appends a directory's own notes, then descends child by child, sharing one vector across the
// recursion. Reaching either bound returns success, so a caller cannot tell a cut walk from a
// complete one. The start has depth 0 and the level max_search_depth is still read. On an error,
// notes gathered so far remain in the vector.
Result<void> collect_all_notes(CoreBackend& backend, const std::string& directory_id, std::size_t depth,
                               std::vector<Note>& notes) {
  if (depth > max_search_depth || is_full(notes)) return {};
  auto own = backend.fetch_notes({.directory_id = directory_id});
  if (!own) return std::unexpected(std::move(own.error()));
  for (Note& note : *own) {
    notes.push_back(std::move(note));
    if (is_full(notes)) return {};
  }
  auto children = backend.fetch_directories({.parent_id = directory_id});
  if (!children) return std::unexpected(std::move(children.error()));
  for (const Directory& child : *children) {
    if (auto walked = collect_all_notes(backend, child.id, depth + 1, notes); !walked) return walked;
    // Checked after each child so that a full list also ends the loops of the callers above,
    // without visiting further siblings.
    if (is_full(notes)) return {};
  }
  return {};
}

ToolResult search_notes(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<SearchNotesParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto checked = validate_optional_id(params->tag, "tag"); !checked)
    return std::unexpected(std::move(checked.error()));
  if (auto checked = validate_optional_id(params->workspace, "workspace"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (auto checked = validate_search_text(params->query, "Query"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  const std::size_t limit = effective_limit(params->limit);

  // The candidates come back by value, so matching and building the answer happen outside the
  // callback.
  auto notes = with_database(state, [&](ServerState::Guard& guard) { return candidates(guard, *params); });
  if (!notes) return std::unexpected(std::move(notes.error()));

  nlohmann::json found = nlohmann::json::array();
  // Lowered once for the whole loop. No query means no value here, and then each candidate is
  // accepted.
  const std::optional<std::string> lowered =
      params->query ? std::optional(security::lower_case_full(*params->query)) : std::nullopt;
  for (const Note& note : *notes) {
    // The limit counts matches, not candidates: with a limit of 2 and matches at the first, fourth
    // and fifth candidate, the first and fourth are answered and the loop stops before testing the
    // fifth.
    if (found.size() >= limit) break;
    if (!lowered || matches(note, *lowered)) found.push_back(summary_of(note));
  }
  return answer(found);
}

// Also registers the two file tools, whose handlers are defined elsewhere.
void add_search_tools(ToolTable& table) {
  table.add<SearchNotesParams>("search_notes", &search_notes);
  table.add<DiscoverFilesParams>("discover_files", &discover_files);
  table.add<TrackFileParams>("track_file", &track_file);
}

}  // namespace mw::mcp::tools
