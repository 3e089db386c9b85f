// A tag's or a workspace's realtime row applied to the notebook: made under
// the cloud's id, changed field by field, or removed. A row's `deleted_at`
// means nothing here: the labels' rows are deleted for real, so a row
// carrying it is an ordinary update.
#include <spdlog/spdlog.h>

#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/realtime/label_kinds.hpp"
#include "core/ffi/realtime/realtime.hpp"

namespace mw::ffi {
namespace realtime {
namespace {

template <class Kind>
void create_label_from_row(local::LocalBackend& notebook, const typename Kind::Row& row) {
  // An empty name is the row's own: only a missing one is defaulted.
  auto created = Kind::create(notebook, row.id, row.name.value_or(std::string(Kind::default_name)), row.color);
  if (!created) {
    spdlog::warn("Failed to create {} from realtime event {}_id={} error={}", Kind::noun, Kind::noun, row.id,
                 created.error().display());
    return;
  }
  // The creation takes no description or icon; only what the row gives is
  // written, so nothing else is overwritten.
  if (row.description || row.icon) {
    if (auto set = Kind::update(notebook, row.id, std::nullopt, row.description, std::nullopt, row.icon); !set) {
      spdlog::warn("{} created but failed to set description/icon from realtime {}_id={} error={}", Kind::title,
                   Kind::noun, row.id, set.error().display());
    }
  }
  spdlog::debug("Created {} from realtime event {}_id={}", Kind::noun, Kind::noun, row.id);
}

template <class Kind>
void apply_label_row(local::LocalBackend& notebook, const std::string& event_type, const typename Kind::Row& row) {
  if (event_type == "INSERT") {
    create_label_from_row<Kind>(notebook, row);
  } else if (event_type == "UPDATE") {
    if (!row.name && !row.description && !row.color && !row.icon) return;
    if (auto updated = Kind::update(notebook, row.id, row.name, row.description, row.color, row.icon); !updated) {
      spdlog::warn("Failed to update {} from realtime event {}_id={} error={}", Kind::noun, Kind::noun, row.id,
                   updated.error().display());
    }
  } else if (event_type == "DELETE") {
    if (auto removed = Kind::remove(notebook, row.id); !removed) {
      spdlog::warn("Failed to delete {} from realtime event {}_id={} error={}", Kind::noun, Kind::noun, row.id,
                   removed.error().display());
    } else {
      spdlog::debug("Deleted {} from realtime event {}_id={}", Kind::noun, Kind::noun, row.id);
    }
  } else {
    spdlog::warn("Unknown {} realtime event type event_type={}", Kind::table, event_type);
  }
}

template <class Kind>
std::expected<void, FfiError> apply_label_change(MarblewickCore& core, const std::string& event_type,
                                                 const std::string& payload) {
  auto row = Kind::parse(payload);
  if (!row) return std::unexpected(unreadable_row(Kind::table, row.error()));
  return cloud::on_notebook(
      core, [&event_type, &row](local::LocalBackend& notebook) { apply_label_row<Kind>(notebook, event_type, *row); });
}

}  // namespace

std::expected<void, FfiError> apply_tags_change(MarblewickCore& core, const std::string& event_type,
                                                const std::string& payload) {
  return apply_label_change<TagRealtimeKind>(core, event_type, payload);
}

std::expected<void, FfiError> apply_workspaces_change(MarblewickCore& core, const std::string& event_type,
                                                      const std::string& payload) {
  return apply_label_change<WorkspaceRealtimeKind>(core, event_type, payload);
}

}  // namespace realtime

namespace bodies {

std::shared_ptr<CoreFuture> process_tag_realtime_event(const std::shared_ptr<MarblewickCore>& core,
                                                       std::string event_type, std::string payload_json) {
  return realtime::table_change_future(core, realtime::apply_tags_change, std::move(event_type),
                                       std::move(payload_json));
}

std::shared_ptr<CoreFuture> process_workspace_realtime_event(const std::shared_ptr<MarblewickCore>& core,
                                                             std::string event_type, std::string payload_json) {
  return realtime::table_change_future(core, realtime::apply_workspaces_change, std::move(event_type),
                                       std::move(payload_json));
}

}  // namespace bodies
}  // namespace mw::ffi
