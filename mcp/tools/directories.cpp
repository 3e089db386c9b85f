// The directory tools: listing the children of a directory, creating,
// renaming, moving and deleting directories. They change database rows
// only; note files on disk are never touched.

#include <optional>
#include <string>
#include <vector>

#include "mcp/tools/lookups.hpp"
#include "mcp/tools/tool_checks.hpp"
#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

// Lists and changes the directory tree through one repeated sequence: decode the arguments, check
// the form of ids and names, then enter with_database. Inside that single guard the handlers that
// change the tree first make sure the directories they name exist and then change it, so the check
// still holds when the change is made. A parent left out stands for the root, filled in by
// parent_or_root. Deleting and moving pass their failures through with_reason, and
// add_directory_tools registers the handlers for dispatch.
struct ListDirectoriesParams {
  std::optional<std::string> parent_id;
};
MW_RECORD(ListDirectoriesParams, MW_FIELD(parent_id));

struct CreateDirectoryParams {
  std::string name;
  // Left out, the new directory goes directly under the root.
  std::optional<std::string> parent_id;
};
MW_RECORD(CreateDirectoryParams, MW_FIELD(name), MW_FIELD(parent_id));

struct RenameDirectoryParams {
  std::string directory_id;
  std::string name;
};
MW_RECORD(RenameDirectoryParams, MW_FIELD(directory_id), MW_FIELD(name));

struct DeleteDirectoryParams {
  std::string directory_id;
};
MW_RECORD(DeleteDirectoryParams, MW_FIELD(directory_id));

struct MoveDirectoryParams {
  std::string directory_id;
  // Left out, the directory moves to the root; it does not mean that the present parent is kept.
  std::optional<std::string> parent_id;
};
MW_RECORD(MoveDirectoryParams, MW_FIELD(directory_id), MW_FIELD(parent_id));

namespace {

// One wording for both creating and renaming, which hand it to validate_named.
constexpr std::string_view name_rule = "Directory name must be 1-255 characters";

// The given parent, else the root; read under the lock that uses it.
std::string parent_or_root(const std::optional<std::string>& parent_id, ServerState::Guard& guard) {
  // The root's id comes from the backend, so this can run only where a guard is held. It does not
  // look the parent up: handlers that put a directory under it call require_directory on the
  // result.
  return parent_id ? *parent_id : guard.backend().root_id();
}

// The core refuses a change that would break the tree (removing the root,
// moving a directory into its own subtree) with a reason the agent needs
// to see; any other failure keeps its fixed message.
McpError with_reason(McpError error) {
  // The tests depend on their order: an McpError need not carry a core error, so the pointer is
  // tested before its kind is read, and the text is tested before it is dereferenced. An error
  // that fails any of them is returned unchanged.
  const Error* core = error.core_error();
  if (core && core->kind() == ErrorKind::Validation && core->text()) return McpError::invalid_params(*core->text());
  return error;
}

ToolResult list_directories(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<ListDirectoriesParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto checked = validate_optional_id(params->parent_id, "parent_id"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto children = with_database(state, [&](ServerState::Guard& guard) {
    return guard.backend().fetch_directories({.parent_id = parent_or_root(params->parent_id, guard)});
  });
  if (!children) return std::unexpected(std::move(children.error()));
  // An explicit array, so that a directory without children answers [] and not null.
  nlohmann::json list = nlohmann::json::array();
  for (const Directory& directory : *children) {
    list.push_back({{"created_at", directory.created_at},
                    {"id", directory.id},
                    {"name", directory.name},
                    {"parent_id", directory.parent_id},
                    {"updated_at", directory.updated_at}});
  }
  return answer(list);
}

ToolResult create_directory(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<CreateDirectoryParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto checked = validate_named(params->name, name_rule); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  if (auto checked = validate_optional_id(params->parent_id, "parent_id"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // The return type is spelt out because the body returns both an std::unexpected and a Result,
  // from which a lambda cannot deduce one type.
  auto created = with_database(state, [&](ServerState::Guard& guard) -> Result<Directory> {
    // Worked out once and kept, so the parent that is checked is the very one the row is added
    // under.
    const std::string parent = parent_or_root(params->parent_id, guard);
    if (auto exists = require_directory(guard.backend(), parent); !exists) {
      return std::unexpected(std::move(exists.error()));
    }
    return guard.backend().add_directory({.parent_id = parent, .name = params->name});
  });
  if (!created) return std::unexpected(std::move(created.error()));
  // Taken from the row the backend returned, not from the request: an agent that gave no parent_id
  // learns the root's id here.
  return answer({{"created_at", created->created_at},
                 {"id", created->id},
                 {"name", created->name},
                 {"parent_id", created->parent_id}});
}

ToolResult rename_directory(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<RenameDirectoryParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto id = validate_id(params->directory_id, "directory_id"); !id) return std::unexpected(std::move(id.error()));
  if (auto checked = validate_named(params->name, name_rule); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  auto renamed = with_database(state, [&](ServerState::Guard& guard) -> Result<void> {
    // This lambda yields no value on success, so the failed check can be returned as it stands;
    // create_directory has to rewrap its error because it yields a Directory.
    if (auto exists = require_directory(guard.backend(), params->directory_id); !exists) return exists;
    return guard.backend().rename_directory({.directory_id = params->directory_id, .name = params->name});
  });
  if (!renamed) return std::unexpected(std::move(renamed.error()));
  // The backend call returns no row, so the answer repeats the id and name that were asked for.
  return answer({{"id", params->directory_id}, {"name", params->name}});
}

// The core refuses the root directory: removing it would take the whole
// tree, and the handle would go on naming a directory that is gone.
ToolResult delete_directory(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<DeleteDirectoryParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto id = validate_id(params->directory_id, "directory_id"); !id) return std::unexpected(std::move(id.error()));
  auto removed = with_database(state, [&](ServerState::Guard& guard) -> Result<void> {
    // An unknown id fails here, before the removal is tried, and so is not reported as deleted.
    if (auto exists = require_directory(guard.backend(), params->directory_id); !exists) return exists;
    return guard.backend().remove_directory({.directory_id = params->directory_id});
  });
  // Lets the core's explanation for refusing the root through to the agent.
  if (!removed) return std::unexpected(with_reason(std::move(removed.error())));
  return answer({{"deleted", true}, {"id", params->directory_id}});
}

// The core refuses a move under the directory itself or its subtree, which
// would cut the subtree off the root and close a loop in the tree.
ToolResult move_directory(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<MoveDirectoryParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if (auto id = validate_id(params->directory_id, "directory_id"); !id) return std::unexpected(std::move(id.error()));
  if (auto checked = validate_optional_id(params->parent_id, "parent_id"); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // Hands back the parent's id because the answer is built after the guard is gone, when the root
  // could no longer be looked up. With root r, moving d1 without a parent_id puts it under r and
  // answers id d1 with parent_id r.
  auto parent = with_database(state, [&](ServerState::Guard& guard) -> Result<std::string> {
    std::string parent_id = parent_or_root(params->parent_id, guard);
    // The directory is checked before its new parent, so when both ids are unknown the error is
    // about the directory.
    if (auto exists = require_directory(guard.backend(), params->directory_id); !exists) {
      return std::unexpected(std::move(exists.error()));
    }
    if (auto exists = require_directory(guard.backend(), parent_id); !exists) {
      return std::unexpected(std::move(exists.error()));
    }
    // Whether the new parent lies inside the moved subtree is left to this call; the two checks
    // above establish only that both ends exist.
    if (auto moved = guard.backend().move_directory({.directory_id = params->directory_id, .parent_id = parent_id});
        !moved) {
      return std::unexpected(std::move(moved.error()));
    }
    return parent_id;
  });
  // A failed existence check comes through here as well as a refused move. Only a core Validation
  // error with a text is reworded; others pass as they are.
  if (!parent) return std::unexpected(with_reason(std::move(parent.error())));
  return answer({{"id", params->directory_id}, {"parent_id", *parent}});
}

}  // namespace

// Each record named here must match the one its handler decodes: agents are shown a schema built
// from the former, while their arguments are read with the latter. A tool missing from this list
// cannot be called, as dispatch finds tools only through the table.
void add_directory_tools(ToolTable& table) {
  table.add<ListDirectoriesParams>("list_directories", &list_directories);
  table.add<CreateDirectoryParams>("create_directory", &create_directory);
  table.add<RenameDirectoryParams>("rename_directory", &rename_directory);
  table.add<DeleteDirectoryParams>("delete_directory", &delete_directory);
  table.add<MoveDirectoryParams>("move_directory", &move_directory);
}

}  // namespace mw::mcp::tools
