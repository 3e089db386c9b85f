#pragma once

// The tool bodies that tags and workspaces share, written once over a
// traits type that names the one group's parameter records, its operations
// and the keys and texts that tell the groups apart:
//
//   struct TagTools {
//     using Data = TagData;
//     using UpdateParams = ...;  // the label id, then name, color, description, icon
//     using DeleteParams = ...;  // the label id
//     using LinkParams = ...;    // note_id, the label id
//     static constexpr auto fetch_all = &CoreBackend::fetch_tags;  // also add, update,
//     ...                                                          // remove, link, unlink
//     static constexpr auto require = &require_tag;  // NotFound for a missing id
//     static constexpr std::string_view id_field = "tag_id";
//     static constexpr std::string_view name_rule = "Tag name must be 1-255 characters";
//     static constexpr std::string_view linked_key = "tagged";
//     static constexpr std::string_view unlinked_key = "untagged";
//     static const std::string& id_of(const auto& params);  // the label id field
//   };
//
// The request records of both families list the same fields in the same
// order (the label id, then name, description, color, icon; a link's note
// id before the label id), so `call` builds each request by position from
// the operation's own request type.
//
// Every body checks its arguments before the lock, does its notebook work
// under it, and builds its answer after it. Ids are passed on and echoed as
// the agent sent them. An id that names no label (or no note) is answered
// "Resource not found" before anything changes.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "mcp/tools/dispatch.hpp"
#include "mcp/tools/lookups.hpp"
#include "mcp/tools/tool_checks.hpp"
#include "mcp/tools/tool_support.hpp"

namespace mw::mcp::tools {

// The arguments of create_tag and create_workspace.
struct CreateLabelParams {
  std::string name;
  std::optional<std::string> color;
  std::optional<std::string> description;
  std::optional<std::string> icon;
};
MW_RECORD(CreateLabelParams, MW_FIELD(name), MW_FIELD(color), MW_FIELD(description), MW_FIELD(icon));

namespace labels {

inline constexpr std::size_t max_color_characters = 50;
inline constexpr std::size_t max_icon_characters = 50;
inline constexpr std::size_t max_description_characters = 500;

// The optional texts of a new or changed label; on an update an absent one
// keeps its value.
struct Fields {
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
};

// color, then icon, then description.
[[nodiscard]] McpResult<void> validate_fields(const Fields& fields);

template <class Operation>
struct RequestOf;
template <class Answer, class Request>
struct RequestOf<Answer (CoreBackend::*)(const Request&)> {
  using type = Request;
};

// The operation `op` of `backend`, on its request built from `fields` in
// field order.
template <auto op, class... Fields>
[[nodiscard]] auto call(CoreBackend& backend, Fields&&... fields) {
  return (backend.*op)(typename RequestOf<decltype(op)>::type{std::forward<Fields>(fields)...});
}

// {"color","description","icon","id","name"}: the timestamps are left out.
template <class Data>
[[nodiscard]] nlohmann::json object_of(const Data& label) {
  return {{"color", or_null(label.color)},
          {"description", or_null(label.description)},
          {"icon", or_null(label.icon)},
          {"id", label.id},
          {"name", label.name}};
}

// Decodes the group's `Params` and checks its ids: note_id first where it
// has one, then the label id.
template <class Tools, class Params>
[[nodiscard]] McpResult<Params> decode_checked(const json::RawValue& arguments) {
  auto params = decode_arguments<Params>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  if constexpr (requires { params->note_id; }) {
    if (auto id = validate_id(params->note_id, "note_id"); !id) return std::unexpected(std::move(id.error()));
  }
  if (auto id = validate_id(Tools::id_of(*params), Tools::id_field); !id) {
    return std::unexpected(std::move(id.error()));
  }
  return params;
}

// Arguments are not read at all.
template <class Tools>
ToolResult list(ServerState& state, const json::RawValue&) {
  auto all = with_database(state, [](ServerState::Guard& guard) { return call<Tools::fetch_all>(guard.backend()); });
  if (!all) return std::unexpected(std::move(all.error()));
  nlohmann::json list = nlohmann::json::array();
  for (const auto& label : *all) list.push_back(object_of(label));
  return answer(list);
}

// The name (when given) and then color, icon and description of create or
// update arguments, checked before the lock; the three texts are moved out.
template <class Params>
[[nodiscard]] McpResult<Fields> take_checked_fields(Params& params, std::string_view name_rule) {
  McpResult<void> named;
  if constexpr (std::is_same_v<decltype(params.name), std::string>) {
    named = validate_named(params.name, name_rule);
  } else if (params.name) {
    named = validate_named(*params.name, name_rule);
  }
  if (!named) return std::unexpected(std::move(named.error()));
  Fields fields{std::move(params.description), std::move(params.color), std::move(params.icon)};
  if (auto checked = validate_fields(fields); !checked) return std::unexpected(std::move(checked.error()));
  return fields;
}

template <class Data>
[[nodiscard]] ToolResult answer_label(McpResult<Data> label) {
  if (!label) return std::unexpected(std::move(label.error()));
  return answer(object_of(*label));
}

template <class Tools>
ToolResult create(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_arguments<CreateLabelParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  auto fields = take_checked_fields(*params, Tools::name_rule);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return answer_label(with_database(state, [&](ServerState::Guard& guard) {
    return call<Tools::add>(guard.backend(), std::move(params->name), std::move(fields->description),
                            std::move(fields->color), std::move(fields->icon));
  }));
}

template <class Tools>
ToolResult update(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_checked<Tools, typename Tools::UpdateParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  const std::string& label_id = Tools::id_of(*params);
  auto fields = take_checked_fields(*params, Tools::name_rule);
  if (!fields) return std::unexpected(std::move(fields.error()));
  return answer_label(with_database(state, [&](ServerState::Guard& guard) -> Result<typename Tools::Data> {
    if (auto exists = Tools::require(guard.backend(), label_id); !exists) {
      return std::unexpected(std::move(exists.error()));
    }
    return call<Tools::update>(guard.backend(), label_id, std::move(params->name), std::move(fields->description),
                               std::move(fields->color), std::move(fields->icon));
  }));
}

// The label's note links go with it.
template <class Tools>
ToolResult remove(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_checked<Tools, typename Tools::DeleteParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  const std::string& label_id = Tools::id_of(*params);
  auto removed = with_database(state, [&](ServerState::Guard& guard) -> Result<void> {
    if (auto exists = Tools::require(guard.backend(), label_id); !exists) return exists;
    return call<Tools::remove>(guard.backend(), label_id);
  });
  if (!removed) return std::unexpected(std::move(removed.error()));
  return answer({{"deleted", true}, {"id", label_id}});
}

// Links the note to the label (a pair linked already gains a second link;
// the core's per-note limit, where the kind has one, holds) or removes
// every link of the pair. Both must exist: a link to nothing would be
// reported as made and then show nowhere.
template <class Tools, bool linking>
ToolResult change_link(ServerState& state, const json::RawValue& arguments) {
  auto params = decode_checked<Tools, typename Tools::LinkParams>(arguments);
  if (!params) return std::unexpected(std::move(params.error()));
  const std::string& label_id = Tools::id_of(*params);
  auto changed = with_database(state, [&](ServerState::Guard& guard) -> Result<void> {
    if (auto exists = require_note(guard.backend(), params->note_id); !exists) return exists;
    if (auto exists = Tools::require(guard.backend(), label_id); !exists) return exists;
    if constexpr (linking) {
      return call<Tools::link>(guard.backend(), params->note_id, label_id);
    } else {
      return call<Tools::unlink>(guard.backend(), params->note_id, label_id);
    }
  });
  if (!changed) return std::unexpected(std::move(changed.error()));
  const std::string_view done_key = linking ? Tools::linked_key : Tools::unlinked_key;
  return answer(
      {{std::string(done_key), true}, {"note_id", params->note_id}, {std::string(Tools::id_field), label_id}});
}

// The group's six tool names, in catalogue order.
struct ToolNames {
  std::string_view list, create, update, remove, link, unlink;
};

template <class Tools>
void add_tools(ToolTable& table, const ToolNames& names) {
  table.add(names.list, &list<Tools>);
  table.add<CreateLabelParams>(names.create, &create<Tools>);
  table.add<typename Tools::UpdateParams>(names.update, &update<Tools>);
  table.add<typename Tools::DeleteParams>(names.remove, &remove<Tools>);
  table.add<typename Tools::LinkParams>(names.link, &change_link<Tools, true>);
  table.add<typename Tools::LinkParams>(names.unlink, &change_link<Tools, false>);
}

}  // namespace labels
}  // namespace mw::mcp::tools
