#pragma once

// The search and discovery tools: `search_notes` over the notes' names and
// aliases, `discover_files` over markdown files on disk, and `track_file`,
// which brings one such file under tracking. Added to the table by
// `add_search_tools` (tool_groups.hpp).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "mcp/tools/tool_support.hpp"

namespace mw::mcp::tools {

// The deepest directory level an unfiltered search reads (the start is 0).
inline constexpr std::size_t max_search_depth = 100;
// The most notes an unfiltered search gathers.
inline constexpr std::size_t max_search_candidates = 10'000;

// Appends the notes of `directory_id` and, depth first, of every directory
// below it to `notes`: a directory's own notes before its subdirectories',
// in the order the back end answers them. Stops quietly at depth
// `max_search_depth` + 1 and once `notes` holds `max_search_candidates`.
// The first failed fetch ends the walk with its error; the notes gathered
// until then stay in `notes`.
[[nodiscard]] Result<void> collect_all_notes(CoreBackend& backend, const std::string& directory_id, std::size_t depth,
                                             std::vector<Note>& notes);

// The arguments of the two file tools.
struct DiscoverFilesParams {
  std::string path;
  std::optional<std::string> pattern;
  std::uint64_t limit = 100;
};
MW_RECORD(DiscoverFilesParams, MW_FIELD(path), MW_FIELD(pattern), MW_FIELD(limit, json::defaulted));

struct TrackFileParams {
  std::string path;
  std::string method = "frontmatter";
  std::optional<std::string> directory_id;
};
MW_RECORD(TrackFileParams, MW_FIELD(path), MW_FIELD(method, json::defaulted), MW_FIELD(directory_id));

[[nodiscard]] ToolResult search_notes(ServerState& state, const json::RawValue& arguments);
// Reads the file system only; takes no database lock.
[[nodiscard]] ToolResult discover_files(ServerState& state, const json::RawValue& arguments);
[[nodiscard]] ToolResult track_file(ServerState& state, const json::RawValue& arguments);

}  // namespace mw::mcp::tools
