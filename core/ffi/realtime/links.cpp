// A note's tag or workspace link applied from its realtime row: added
// (the label first fetched from the cloud and made here under its id when
// this notebook lacks it) or removed. A soft-deleted UPDATE is a removal;
// any other UPDATE changes nothing a link has.
//
// The slots are taken one at a time: the notebook to look the label up,
// the client to fetch it, the notebook to make it, the notebook to link.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/metadata_base.hpp"
#include "core/ffi/realtime/label_kinds.hpp"
#include "core/ffi/realtime/realtime.hpp"

namespace mw::ffi {
namespace realtime {
namespace {

// The kind of the note's link base (core/ffi/cloud/metadata_base.hpp).
template <class Kind>
std::string link_base_kind() {
  return "note-" + std::string(Kind::noun);
}

// The cloud's label, none when no client is connected or it has none (any
// failure of the fetch counts as none).
template <class Kind>
std::optional<typename Kind::Data> cloud_label_for_link(MarblewickCore& core, const std::string& id) {
  const cloud::ClientTurn client(core);
  if (!client) return std::nullopt;
  auto label = Kind::read_cloud(*client, id);
  if (!label) return std::nullopt;
  return std::move(*label);
}

// The cloud's label made here under its id; a failure is only warned
// about, and the link is tried all the same.
template <class Kind>
void create_label_for_link(local::LocalBackend& notebook, const typename Kind::Data& label) {
  if (auto made = Kind::create(notebook, label.id, label.name, label.color); !made) {
    spdlog::warn("Failed to create missing {} from cloud {}_id={} error={}", Kind::noun, Kind::noun, label.id,
                 made.error().display());
    return;
  }
  if (!label.description && !label.icon) return;
  if (auto set = Kind::update(notebook, label.id, label.name, label.description, label.color, label.icon); !set) {
    spdlog::warn("Failed to update {} metadata locally {}_id={} error={}", Kind::noun, Kind::noun, label.id,
                 set.error().display());
  }
}

template <class Kind>
std::expected<void, FfiError> insert_link_from_row(MarblewickCore& core, const typename Kind::LinkRow& row) {
  const std::string& label_id = Kind::label_of(row);
  auto known = cloud::on_notebook(
      core, [&label_id](local::LocalBackend& notebook) { return Kind::read(notebook, label_id).has_value(); });
  if (!known) return std::unexpected(std::move(known.error()));
  if (!*known) {
    auto label = cloud_label_for_link<Kind>(core, label_id);
    if (!label) {
      spdlog::warn("{} not found locally or in cloud, skipping note_{} INSERT {}_id={}", Kind::title, Kind::noun,
                   Kind::noun, label_id);
      return {};
    }
    // A notebook closed meanwhile is reported by the link's own step.
    (void)cloud::on_notebook(core,
                             [&label](local::LocalBackend& notebook) { create_label_for_link<Kind>(notebook, *label); });
  }
  bool in_step = false;
  auto applied = cloud::on_notebook(core, [&row, &label_id, &in_step](local::LocalBackend& notebook) {
    // The echo of a link made here, or one the notebook holds already: a
    // second row would list the label twice and count twice toward the
    // limit. A lookup that fails proves nothing; the link is tried.
    if (auto held = Kind::linked(notebook, row);
        held && std::ranges::any_of(*held, [&](const auto& label) { return label.id == label_id; })) {
      spdlog::debug("Note {} already linked, realtime INSERT adds nothing note_id={} {}_id={}", Kind::noun,
                    row.note_id, Kind::noun, label_id);
      in_step = true;
      return;
    }
    if (auto linked = Kind::link(notebook, row); !linked) {
      spdlog::warn("Failed to add note {} from realtime event note_id={} {}_id={} error={}", Kind::noun, row.note_id,
                   Kind::noun, label_id, linked.error().display());
      return;
    }
    in_step = true;
    spdlog::debug("Added note {} from realtime event note_id={} {}_id={}", Kind::noun, row.note_id, Kind::noun,
                  label_id);
  });
  // In step with the cloud: a removal of it elsewhere is one to follow.
  if (in_step) cloud::note_link_base_follows(core, link_base_kind<Kind>(), row.note_id, label_id, true);
  return applied;
}

template <class Kind>
std::expected<void, FfiError> remove_link_from_row(MarblewickCore& core, const typename Kind::LinkRow& row) {
  bool in_step = false;
  auto applied = cloud::on_notebook(core, [&row, &in_step](local::LocalBackend& notebook) {
    const std::string& label_id = Kind::label_of(row);
    if (auto unlinked = Kind::unlink(notebook, row); !unlinked) {
      spdlog::warn("Failed to remove note {} from realtime event note_id={} {}_id={} error={}", Kind::noun,
                   row.note_id, Kind::noun, label_id, unlinked.error().display());
      return;
    }
    in_step = true;
    spdlog::debug("Removed note {} from realtime event note_id={} {}_id={}", Kind::noun, row.note_id, Kind::noun,
                  label_id);
  });
  if (in_step) cloud::note_link_base_follows(core, link_base_kind<Kind>(), row.note_id, Kind::label_of(row), false);
  return applied;
}

template <class Kind>
std::expected<void, FfiError> apply_link_change(MarblewickCore& core, const std::string& event_type,
                                                const std::string& payload) {
  auto row = Kind::parse_link(payload);
  if (!row) return std::unexpected(unreadable_row(Kind::link_table, row.error()));
  if (event_type == "UPDATE" && row->deleted_at) {
    spdlog::info("Detected soft-delete via deleted_at on {} UPDATE, treating as DELETE note_id={} {}_id={}",
                 Kind::link_table, row->note_id, Kind::noun, Kind::label_of(*row));
    return remove_link_from_row<Kind>(core, *row);
  }
  if (event_type == "INSERT") return insert_link_from_row<Kind>(core, *row);
  if (event_type == "DELETE") return remove_link_from_row<Kind>(core, *row);
  spdlog::debug("Ignoring {} event (only INSERT/DELETE supported) event_type={}", Kind::link_table, event_type);
  return {};
}

}  // namespace

std::expected<void, FfiError> apply_note_tags_change(MarblewickCore& core, const std::string& event_type,
                                                     const std::string& payload) {
  return apply_link_change<TagRealtimeKind>(core, event_type, payload);
}

std::expected<void, FfiError> apply_note_workspaces_change(MarblewickCore& core, const std::string& event_type,
                                                           const std::string& payload) {
  return apply_link_change<WorkspaceRealtimeKind>(core, event_type, payload);
}

}  // namespace realtime

namespace bodies {

std::shared_ptr<CoreFuture> process_note_tag_realtime_event(const std::shared_ptr<MarblewickCore>& core,
                                                            std::string event_type, std::string payload_json) {
  return realtime::table_change_future(core, realtime::apply_note_tags_change, std::move(event_type),
                                       std::move(payload_json));
}

std::shared_ptr<CoreFuture> process_note_workspace_realtime_event(const std::shared_ptr<MarblewickCore>& core,
                                                                  std::string event_type, std::string payload_json) {
  return realtime::table_change_future(core, realtime::apply_note_workspaces_change, std::move(event_type),
                                       std::move(payload_json));
}

}  // namespace bodies
}  // namespace mw::ffi
