// The version tools: a note's snapshot history, one snapshot's text, the
// line diff of two snapshots, and putting an old snapshot's text back.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/backend/core_backend.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/note_text.hpp"
#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

namespace {

// The highest snapshot number an agent may name.
constexpr std::int64_t max_version_number = 1'000'000;

struct VersionHistoryParams {
  std::string note_id;
};
// The field is not marked as defaulted, so a call without `note_id` is refused in decoding, before
// the UUID check.
MW_RECORD(VersionHistoryParams, MW_FIELD(note_id));

// Shared by reading and restoring, which both name one snapshot of one note.
struct VersionParams {
  std::string note_id;
  // The key is required when decoding, so this 0 never stands in for a missing number; an agent
  // that sends 0 itself is refused by in_range.
  std::int64_t version_number = 0;
};
MW_RECORD(VersionParams, MW_FIELD(note_id), MW_FIELD(version_number));

struct DiffVersionsParams {
  std::string note_id;
  std::int64_t from_version = 0;
  std::int64_t to_version = 0;
};
// The order here matters for arguments sent as an array: note, then from, then to.
MW_RECORD(DiffVersionsParams, MW_FIELD(note_id), MW_FIELD(from_version), MW_FIELD(to_version));

// Both ends count: 1 and 1000000 pass, 0 and 1000001 do not. Passing says nothing about whether
// the note has such a snapshot; that is left to the lookup.
bool in_range(std::int64_t number) { return number >= 1 && number <= max_version_number; }

// The note id is only checked: lookups use the text as the agent sent it.
McpResult<VersionParams> decode_version_params(const json::RawValue& arguments) {
  // The steps run from form to content: decoding, then the id, then the number. With several
  // faults in one call, the agent hears only of the first.
  auto params = decode_arguments<VersionParams>(arguments);
  if (!params) return params;
  if (auto id = validate_id(params->note_id, "note_id"); !id) return std::unexpected(std::move(id.error()));
  if (!in_range(params->version_number)) {
    return std::unexpected(McpError::invalid_params("version_number must be 1-" + std::to_string(max_version_number)));
  }
  return params;
}

ToolResult version_history(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<VersionHistoryParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto id = validate_id(params->note_id, "note_id"); !id) return std::unexpected(std::move(id.error()));
  // The rows are fetched into `versions` under the lock, which is released before the JSON is
  // built from them.
  auto versions = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().fetch_note_versions({.note_id = params->note_id});
  });
  if (!versions) return std::unexpected(std::move(versions.error()));
  // Starting from an explicit array makes an empty history answer [] rather than null.
  nlohmann::json listed = nlohmann::json::array();
  for (const NoteVersionInfo& version : *versions) {
    // Entries keep the order the back end gave. They carry the size but not the text, which
    // read_version answers for one snapshot.
    listed.push_back({{"content_size", version.content_size},
                      {"created_at", version.created_at},
                      {"device_id", or_null(version.device_id)},
                      {"version_number", version.version_number}});
  }
  return answer(listed);
}

// Differs from version_history in answering the snapshot's content. A failed lookup comes back as
// a Core failure through with_database.
ToolResult read_version(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_version_params(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  auto version = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().fetch_note_version({.note_id = params->note_id, .version_number = params->version_number});
  });
  if (!version) return std::unexpected(std::move(version.error()));
  return answer({{"content", version->content},
                 {"created_at", version->created_at},
                 {"device_id", or_null(version->device_id)},
                 {"note_id", version->note_id},
                 {"version_number", version->version_number}});
}

// Has its own checks instead of decode_version_params, since two numbers must be in range and must
// differ.
ToolResult diff_versions(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<DiffVersionsParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto id = validate_id(params->note_id, "note_id"); !id) return std::unexpected(std::move(id.error()));
  if (!in_range(params->from_version) || !in_range(params->to_version)) {
    return std::unexpected(McpError::invalid_params("version numbers must be 1-" + std::to_string(max_version_number)));
  }
  // Comes after the range check, so 0 and 0 is refused for its range, while 3 and 3 is refused
  // here. Either order of two different numbers goes on to the back end.
  if (params->from_version == params->to_version) {
    return std::unexpected(McpError::invalid_params("from_version and to_version must be different"));
  }
  auto diff = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().diff_note_versions(
        {.note_id = params->note_id, .from_version = params->from_version, .to_version = params->to_version});
  });
  if (!diff) return std::unexpected(std::move(diff.error()));
  return answer({{"additions", diff->additions},
                 {"deletions", diff->deletions},
                 {"diff", diff->diff},
                 {"from_version", diff->from_version},
                 {"to_version", diff->to_version}});
}

// The only tool of this group that writes. It takes the same checks as read_version, so a bad id
// or number is refused before the lock and leaves the note untouched.
ToolResult restore_version(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_version_params(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  // The notebook's one restore: the snapshot's text saved over the note,
  // keeping what it replaces, then recorded as the newest snapshot.
  auto restored = with_database(state, [&](ServerState::Guard& guard) {
    // The whole restore runs inside one `work` call, so the database lock is held from its start
    // to its end.
    return local::restore_note_version(guard.backend(),
                                       {.note_id = params->note_id, .version_number = params->version_number});
  });
  if (!restored) return std::unexpected(std::move(restored.error()));
  // Both `created_at` and `restored_version` come from the snapshot the restore answered with, not
  // from the arguments. The kept copies are told as made by this call, in a notice beside the
  // JSON.
  return answer_keeping({{"created_at", restored->snapshot.created_at},
                         {"note_id", params->note_id},
                         {"restored_version", restored->snapshot.version_number}},
                        restored->kept_copies);
}

}  // namespace

// Each tool is added with the record its body decodes, so a change of parameters must be made in
// both places.
void add_version_tools(ToolTable& table) {
  table.add<VersionHistoryParams>("version_history", version_history);
  table.add<VersionParams>("read_version", read_version);
  table.add<DiffVersionsParams>("diff_versions", diff_versions);
  table.add<VersionParams>("restore_version", restore_version);
}

}  // namespace mw::mcp::tools
