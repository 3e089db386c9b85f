// The conflict and device tools: listing and reading conflicts, settling one
// on this device, and listing the registered devices.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/local_notebook.hpp"
#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

namespace {

// Answers four tool calls from the notebook's database. A handler that takes arguments decodes
// them into its parameter record and checks them first, so bad input is refused before
// with_database is entered; the backend call then runs inside that guard, and the JSON is built
// from the result after it. A failure at any of these steps leaves the handler at once as an
// McpError. Listing and reading share conflict_summary_json, and add_conflict_tools ties the
// handlers to the names that dispatch looks up.
struct ListConflictsParams {
  // Left out, the listing covers the unresolved conflicts of the whole notebook instead of one
  // note.
  std::optional<std::string> note_id;
};
MW_RECORD(ListConflictsParams, MW_FIELD(note_id));

struct GetConflictParams {
  std::string conflict_id;
};
MW_RECORD(GetConflictParams, MW_FIELD(conflict_id));

// The resolution stays plain text here, so an unknown word still decodes and gets
// resolve_conflict's own message naming the three choices.
struct ResolveConflictParams {
  std::string conflict_id;
  std::string resolution;
};
MW_RECORD(ResolveConflictParams, MW_FIELD(conflict_id), MW_FIELD(resolution));

// The resolution an agent names, spelt exactly.
std::optional<ConflictResolution> parse_resolution(std::string_view text) {
  // A case variant such as "Keep_Local" matches none of these and ends as nullopt. A word added
  // here must also go into the message in resolve_conflict, which spells out the same three.
  if (text == "keep_local") return ConflictResolution::KeepLocal;
  if (text == "keep_remote") return ConflictResolution::KeepRemote;
  if (text == "auto_merge") return ConflictResolution::AutoMerge;
  return std::nullopt;
}

// A conflict without its three texts.
nlohmann::json conflict_summary_json(const ConflictInfo& conflict) {
  // get_conflict adds the texts to this object under keys of their own, so a new key here must not
  // be base_content, local_content or remote_content, or it would be overwritten there.
  return {{"base_version", conflict.base_version},
          {"created_at", conflict.created_at},
          {"id", conflict.id},
          {"local_device_id", or_null(conflict.local_device_id)},
          {"local_version", conflict.local_version},
          {"note_id", conflict.note_id},
          {"remote_device_id", or_null(conflict.remote_device_id)},
          {"remote_version", conflict.remote_version},
          {"resolution", or_null(conflict.resolution)},
          {"resolved", conflict.resolved}};
}

ToolResult list_conflicts(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<ListConflictsParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  // A missing note_id is valid and skips the check; a given one has to pass it before it reaches
  // the backend.
  if (params->note_id) {
    if (auto id = validate_id(*params->note_id, "note_id"); !id) return std::unexpected(std::move(id.error()));
  }
  // Declared outside the lambda because that returns only the conflicts; the lambda fills it by
  // reference, so both readings happen under one guard and describe the same state.
  std::map<std::string, std::vector<std::filesystem::path>> copies;
  auto conflicts = with_database(state, [&](ServerState::Guard& guard) {
    auto listed = params->note_id ? local::list_note_conflicts(guard.backend(), *params->note_id)
                                  : local::list_unresolved_conflicts(guard.backend());
    // Looked up only after the listing succeeded; on failure the handler returns the error and the
    // copies would go unused.
    if (listed) copies = kept_beside_notes(guard.backend(), params->note_id);
    return listed;
  });
  if (!conflicts) return std::unexpected(std::move(conflicts.error()));
  // Made an array explicitly: a default-built json value is null, and a notebook without conflicts
  // has to answer [].
  nlohmann::json listed = nlohmann::json::array();
  for (const local::ListedConflict& entry : *conflicts) {
    nlohmann::json summary = conflict_summary_json(entry.conflict);
    // Only keeping the note's present text can settle such a conflict; the
    // agent has to know before it picks a resolution.
    if (entry.local_lost) {
      summary["local_lost"] = true;
      summary["warning"] = "The local text of this conflict is lost; only keep_remote can resolve it.";
    }
    listed.push_back(std::move(summary));
  }
  // The list becomes the answer's own text, while the notice set below travels beside it as a
  // second content item. That keeps the first item pure JSON.
  Answer out(std::move(listed));
  // Texts another program saved into a note's file and that were kept
  // beside it are no conflict record, but the agent looks for them here.
  std::string kept;
  for (const auto& [note_id, paths] : copies) {
    for (const std::filesystem::path& copy : paths) {
      // The separator goes before every entry but the first. Copies a.md and b.md of note n1 give
      // "a.md (note n1), b.md (note n1)"; the map keeps the notes in id order.
      kept += (kept.empty() ? "" : ", ") + display_path(copy) + " (note " + note_id + ")";
    }
  }
  if (!kept.empty()) out.set_notice("Texts other programs saved into notes' files are kept beside them in " + kept + ".");
  return out;
}

ToolResult get_conflict(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<GetConflictParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto id = validate_id(params->conflict_id, "conflict_id"); !id) return std::unexpected(std::move(id.error()));
  auto conflict = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().fetch_conflict({.conflict_id = params->conflict_id});
  });
  if (!conflict) return std::unexpected(std::move(conflict.error()));
  // Starts from the same fields as a listing entry, so an agent reads both alike, then adds the
  // texts it needs to choose a resolution.
  nlohmann::json shown = conflict_summary_json(*conflict);
  shown["base_content"] = conflict->base_content;
  shown["local_content"] = conflict->local_content;
  shown["remote_content"] = conflict->remote_content;
  return answer(shown);
}

ToolResult resolve_conflict(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<ResolveConflictParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto id = validate_id(params->conflict_id, "conflict_id"); !id) return std::unexpected(std::move(id.error()));
  const std::optional<ConflictResolution> resolution = parse_resolution(params->resolution);
  // Refused before the database is entered, which also makes the dereference of resolution inside
  // the lambda valid.
  if (!resolution) {
    return std::unexpected(McpError::invalid_params("Invalid resolution '" + params->resolution +
                                                    "'. Use 'keep_local', 'keep_remote', or 'auto_merge'."));
  }
  auto resolved = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().resolve_conflict({.conflict_id = params->conflict_id, .resolution = *resolution});
  });
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // Reached only when the backend reported success. The id and resolution are echoed from the
  // request, not read back from the database.
  return answer({{"id", params->conflict_id}, {"resolution", params->resolution}, {"resolved", true}});
}

// The arguments are left unnamed because nothing in them is read: whatever an agent sends along is
// ignored.
ToolResult list_devices(ServerState& state, const json::RawValue&) {
  auto devices = with_database(state, [](ServerState::Guard& guard) { return guard.backend().fetch_devices({}); });
  if (!devices) return std::unexpected(std::move(devices.error()));
  nlohmann::json listed = nlohmann::json::array();
  for (const DeviceData& device : *devices) {
    listed.push_back({{"created_at", device.created_at},
                      {"id", device.id},
                      {"last_seen", device.last_seen},
                      {"name", device.name},
                      {"platform", device.platform}});
  }
  return answer(listed);
}

}  // namespace

// Names must be unique across all groups, since the table asserts that an added name is not there
// yet. The record in angle brackets has to be the one the handler decodes, because the offered
// input schema is derived from it.
void add_conflict_tools(ToolTable& table) {
  table.add<ListConflictsParams>("list_conflicts", list_conflicts);
  table.add<GetConflictParams>("get_conflict", get_conflict);
  table.add<ResolveConflictParams>("resolve_conflict", resolve_conflict);
  // Added without a record, as this tool takes no parameters.
  table.add("list_devices", list_devices);
}

}  // namespace mw::mcp::tools
