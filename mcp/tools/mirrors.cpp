// The mirror tools: listing, setting up, changing and removing one-way file
// mirrors, and copying them on demand.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/security/symlinks.hpp"
#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

namespace {

struct SetupMirrorParams {
  std::string source_path;
  std::string target_path;
};
MW_RECORD(SetupMirrorParams, MW_FIELD(source_path), MW_FIELD(target_path));

// An update that names neither optional field still reaches the core, as a request carrying just
// the id.
struct UpdateMirrorParams {
  std::string mirror_id;
  std::optional<bool> enabled;
  std::optional<std::string> target_path;
};
MW_RECORD(UpdateMirrorParams, MW_FIELD(mirror_id), MW_FIELD(enabled), MW_FIELD(target_path));

struct DeleteMirrorParams {
  std::string mirror_id;
  // parameter_keys also reports this initializer as the key's default, so changing it changes the
  // catalogue's schema as well as the behaviour.
  bool delete_target = false;
};
MW_RECORD(DeleteMirrorParams, MW_FIELD(mirror_id), MW_FIELD(delete_target, json::defaulted));

struct SyncMirrorsParams {
  // Absent means every mirror; a given id is checked and narrows the run to that one.
  std::optional<std::string> mirror_id;
};
MW_RECORD(SyncMirrorsParams, MW_FIELD(mirror_id));

// A path an agent hands in must name one file for good: a relative path
// would depend on the server's working directory, and a link could be
// re-pointed after the checks. Links among the parent directories are
// resolved by the core's canonical form.
struct AgentPath {
  // Both are views, so the texts behind them must outlive the check; callers pass fields of their
  // decoded params.
  std::string_view field;
  std::string_view path;
};

// Every path's absolute-path test first, then every path's link test.
McpResult<void> check_agent_paths(std::initializer_list<AgentPath> paths) {
  // Two passes make the error predictable: with a source of "/a/link" and a target of "b", the
  // answer is "target_path must be absolute", even if the source would fail the link test.
  for (const AgentPath& given : paths) {
    // The empty test comes first because front() on an empty view is undefined; an empty path gets
    // the same message as a relative one.
    if (given.path.empty() || given.path.front() != '/') {
      return std::unexpected(McpError::invalid_params(std::string(given.field) + " must be absolute"));
    }
  }
  for (const AgentPath& given : paths) {
    if (auto checked = security::validate_no_symlinks(std::filesystem::path(std::string(given.path))); !checked) {
      return core_failure(std::move(checked.error()));
    }
  }
  return {};
}

// The arguments of a tool that names one mirror, its id checked.
template <class Params>
McpResult<Params> decode_mirror_arguments(const json::RawValue& arguments) {
  // Params must have a `mirror_id` text member. A decode failure is returned as it came, before
  // the id is looked at.
  auto params = decode_arguments<Params>(arguments);
  if (!params) return params;
  if (auto id = validate_id(params->mirror_id, "mirror_id"); !id) return std::unexpected(std::move(id.error()));
  return params;
}

nlohmann::json mirror_json(const FileMirror& mirror) {
  return {{"enabled", mirror.enabled},
          {"id", mirror.id},
          {"source_path", mirror.source_path},
          {"target_path", mirror.target_path}};
}

// The object keeps its keys sorted, so the two added here come out between "id" and "source_path"
// however late they are set.
nlohmann::json listed_mirror_json(const FileMirror& mirror) {
  nlohmann::json entry = mirror_json(mirror);
  entry["last_error"] = or_null(mirror.last_error);
  entry["last_synced"] = or_null(mirror.last_synced);
  return entry;
}

nlohmann::json sync_result_json(const MirrorSyncResult& result) {
  // Both branches are spelled as json so that the conditional has one type. A count of 0 stays 0;
  // null means that no count was given.
  return {{"bytes_written", result.bytes_written ? nlohmann::json(*result.bytes_written) : nlohmann::json(nullptr)},
          {"error", or_null(result.error)},
          {"mirror_id", result.mirror_id},
          {"success", result.success}};
}

// Arguments are ignored, so malformed ones cannot fail this tool. The rows are fetched under the
// lock and turned into JSON after it.
ToolResult list_mirrors(ServerState& state, const json::RawValue&) {
  auto mirrors = with_database(state, [](ServerState::Guard& guard) { return guard.backend().fetch_mirrors({}); });
  if (!mirrors) return std::unexpected(std::move(mirrors.error()));
  nlohmann::json listed = nlohmann::json::array();
  for (const FileMirror& mirror : *mirrors) listed.push_back(listed_mirror_json(mirror));
  return answer(listed);
}

ToolResult setup_mirror(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<SetupMirrorParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  // Runs before with_database, so a refused path never takes the lock or reaches the core.
  auto checked = check_agent_paths({{"source_path", params->source_path}, {"target_path", params->target_path}});
  if (!checked) return std::unexpected(std::move(checked.error()));
  auto mirror = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().create_mirror({.source_path = params->source_path, .target_path = params->target_path});
  });
  if (!mirror) return std::unexpected(std::move(mirror.error()));
  // Built from the record the core returned, so the paths shown are the core's, not necessarily
  // the texts the agent sent.
  return answer(mirror_json(*mirror));
}

ToolResult update_mirror(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_mirror_arguments<UpdateMirrorParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  // An absent target skips the check, but an empty string counts as given and is refused as not
  // absolute.
  if (params->target_path) {
    if (auto checked = check_agent_paths({{"target_path", *params->target_path}}); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  auto mirror = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().update_mirror(
        {.mirror_id = params->mirror_id, .enabled = params->enabled, .target_path = params->target_path});
  });
  if (!mirror) return std::unexpected(std::move(mirror.error()));
  return answer(mirror_json(*mirror));
}

ToolResult delete_mirror(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_mirror_arguments<DeleteMirrorParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  auto removed = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().remove_mirror({.mirror_id = params->mirror_id, .delete_target = params->delete_target});
  });
  if (!removed) return std::unexpected(std::move(removed.error()));
  // Reached only when remove_mirror reported no error; the id is echoed as the agent sent it.
  return answer({{"deleted", true}, {"id", params->mirror_id}});
}

ToolResult sync_mirrors(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<SyncMirrorsParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (params->mirror_id) {
    if (auto id = validate_id(*params->mirror_id, "mirror_id"); !id) return std::unexpected(std::move(id.error()));
  }
  // The return type is spelled out because the branches return different types. The copying itself
  // runs inside this call, under the lock.
  auto results = with_database(state, [&](ServerState::Guard& guard) -> Result<std::vector<MirrorSyncResult>> {
    if (!params->mirror_id) return guard.backend().sync_all_mirrors({});
    auto one = guard.backend().sync_mirror({.mirror_id = *params->mirror_id});
    if (!one) return std::unexpected(std::move(one.error()));
    // A single result is wrapped in a vector, so the answer is an array in both cases and one id
    // gives one element.
    return std::vector<MirrorSyncResult>{std::move(*one)};
  });
  if (!results) return std::unexpected(std::move(results.error()));
  nlohmann::json listed = nlohmann::json::array();
  // A result with success false is still listed, with its error, and the tool call as a whole
  // succeeds; only an error from the core call itself fails the tool.
  for (const MirrorSyncResult& result : *results) listed.push_back(sync_result_json(result));
  return answer(listed);
}

}  // namespace

// The order here is the catalogue order. Each record given to `add` must be the one its body
// decodes: the input schema is made from it, and the compiler does not compare the two.
void add_mirror_tools(ToolTable& table) {
  table.add("list_mirrors", list_mirrors);
  table.add<SetupMirrorParams>("setup_mirror", setup_mirror);
  table.add<UpdateMirrorParams>("update_mirror", update_mirror);
  table.add<DeleteMirrorParams>("delete_mirror", delete_mirror);
  table.add<SyncMirrorsParams>("sync_mirrors", sync_mirrors);
}

}  // namespace mw::mcp::tools
