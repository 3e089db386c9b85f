// The version tools: a note's snapshot history, one snapshot's text, the
// line diff of two snapshots, and putting an old snapshot's text back.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/backend/core_backend.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

namespace {

// The highest snapshot number an agent may name.
constexpr std::int64_t max_version_number = 1'000'000;

struct VersionHistoryParams {
  std::string note_id;
};
MW_RECORD(VersionHistoryParams, MW_FIELD(note_id));

struct VersionParams {
  std::string note_id;
  std::int64_t version_number = 0;
};
MW_RECORD(VersionParams, MW_FIELD(note_id), MW_FIELD(version_number));

struct DiffVersionsParams {
  std::string note_id;
  std::int64_t from_version = 0;
  std::int64_t to_version = 0;
};
MW_RECORD(DiffVersionsParams, MW_FIELD(note_id), MW_FIELD(from_version), MW_FIELD(to_version));

bool in_range(std::int64_t number) { return number >= 1 && number <= max_version_number; }

// The note id is only checked: lookups use the text as the agent sent it.
McpResult<VersionParams> decode_version_params(const json::RawValue& arguments) {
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
  auto versions = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().fetch_note_versions({.note_id = params->note_id});
  });
  if (!versions) return std::unexpected(std::move(versions.error()));
  nlohmann::json listed = nlohmann::json::array();
  for (const NoteVersionInfo& version : *versions) {
    listed.push_back({{"content_size", version.content_size},
                      {"created_at", version.created_at},
                      {"device_id", or_null(version.device_id)},
                      {"version_number", version.version_number}});
  }
  return answer(listed);
}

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

ToolResult diff_versions(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<DiffVersionsParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto id = validate_id(params->note_id, "note_id"); !id) return std::unexpected(std::move(id.error()));
  if (!in_range(params->from_version) || !in_range(params->to_version)) {
    return std::unexpected(McpError::invalid_params("version numbers must be 1-" + std::to_string(max_version_number)));
  }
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

// Puts snapshot n's text into the note and records it as the newest
// snapshot. The text goes through the notebook's one save, versioned, so the
// note's version moves on, its mirrors are refreshed and the text it
// replaces is kept as a snapshot of its own, while a file renamed or moved
// away is not made again and one another program writes meanwhile is kept.
// The restored snapshot is recorded last, so that the newest snapshot is the
// note's present text; it is recorded from the text fetched first, because
// the update's pruning may already have removed snapshot n.
Result<NoteVersion> restore_into_note(local::LocalBackend& backend, const std::string& note_id, std::int64_t n,
                                      std::vector<std::filesystem::path>& kept) {
  auto chosen = backend.fetch_note_version({.note_id = note_id, .version_number = n});
  if (!chosen) return std::unexpected(std::move(chosen.error()));
  auto current = backend.fetch_note_version_number({.note_id = note_id});
  if (!current) return std::unexpected(std::move(current.error()));
  auto saved = local::save_note_text(backend, {.note_id = note_id, .text = chosen->content, .expected_version = *current});
  if (!saved) return std::unexpected(std::move(saved.error()));
  using Outcome = local::NoteSaved::Outcome;
  switch (saved->outcome) {
    case Outcome::Saved:
      kept = std::move(saved->kept_copies);
      break;
    case Outcome::Conflict:
      // Only another writer of the same database between the read and the
      // update gets here; the core has recorded the conflict.
      return std::unexpected(Error::merge_conflict("note changed while its version was being restored"));
    case Outcome::NotFound:
    case Outcome::ChangedOnDisk:
      return std::unexpected(local::unsaved_text_error(std::move(*saved)));
  }
  return backend.create_note_version({.note_id = note_id, .content = std::move(saved->file_text)});
}

ToolResult restore_version(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_version_params(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  std::vector<std::filesystem::path> kept;
  auto restored = with_database(state, [&](ServerState::Guard& guard) {
    return restore_into_note(guard.backend(), params->note_id, params->version_number, kept);
  });
  if (!restored) return std::unexpected(std::move(restored.error()));
  return answer_keeping({{"created_at", restored->created_at},
                         {"note_id", params->note_id},
                         {"restored_version", restored->version_number}},
                        kept);
}

}  // namespace

void add_version_tools(ToolTable& table) {
  table.add<VersionHistoryParams>("version_history", version_history);
  table.add<VersionParams>("read_version", read_version);
  table.add<DiffVersionsParams>("diff_versions", diff_versions);
  table.add<VersionParams>("restore_version", restore_version);
}

}  // namespace mw::mcp::tools
