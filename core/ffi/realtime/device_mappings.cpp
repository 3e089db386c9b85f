// Where another device keeps a note's file, mirrored from the realtime row
// of its mapping: stored (an UPDATE of a pair not yet here stores it too)
// or removed. This device's own rows come back from its pushes and are
// skipped. Nothing here needs the notebook to be open: without one the
// row is dropped, as are the failures of the store.
#include <spdlog/spdlog.h>

#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/payloads.hpp"
#include "core/ffi/realtime/realtime.hpp"
#include "core/security/validation.hpp"

namespace mw::ffi {
namespace realtime {
namespace {

// Ids are compared as their canonical lower-case text, so a device id the
// cloud spells in capitals is still this device's.
bool mapping_is_from_this_device(const local::LocalBackend& notebook, const RealtimeDeviceMappingPayload& row) {
  const auto own = notebook.current_device_id();
  return own && security::equals_ignoring_ascii_case(*own, row.device_id);
}

void apply_mapping_row(local::LocalBackend& notebook, const std::string& event_type,
                       const RealtimeDeviceMappingPayload& row) {
  if (mapping_is_from_this_device(notebook, row)) {
    spdlog::debug("Skipping device mapping event from own device device_id={} note_id={}", row.device_id,
                  row.note_id);
    return;
  }
  if (event_type == "INSERT" || event_type == "UPDATE") {
    if (!row.local_path) return;
    if (auto stored = notebook.set_note_path(
            {.device_id = row.device_id, .note_id = row.note_id, .local_path = *row.local_path});
        !stored) {
      spdlog::warn("Failed to store remote device mapping from realtime event device_id={} note_id={} error={}",
                   row.device_id, row.note_id, stored.error().display());
      return;
    }
    spdlog::debug("Stored remote device mapping from realtime event device_id={} note_id={}", row.device_id,
                  row.note_id);
  } else if (event_type == "DELETE") {
    if (auto removed = notebook.remove_note_path({.device_id = row.device_id, .note_id = row.note_id}); !removed) {
      spdlog::warn("Failed to remove remote device mapping from realtime event device_id={} note_id={} error={}",
                   row.device_id, row.note_id, removed.error().display());
    }
  } else {
    spdlog::debug("Unknown device_note_mappings realtime event type event_type={}", event_type);
  }
}

}  // namespace

std::expected<void, FfiError> apply_device_note_mappings_change(MarblewickCore& core, const std::string& event_type,
                                                                const std::string& payload) {
  auto row = parse_device_mapping_payload(payload);
  if (!row) return std::unexpected(unreadable_row("device_note_mappings", row.error()));
  // No notebook open: the row is dropped, not refused.
  (void)cloud::on_notebook(
      core, [&event_type, &row](local::LocalBackend& notebook) { apply_mapping_row(notebook, event_type, *row); });
  return {};
}

}  // namespace realtime

namespace bodies {

std::shared_ptr<CoreFuture> process_device_mapping_realtime_event(const std::shared_ptr<MarblewickCore>& core,
                                                                  std::string event_type, std::string payload_json) {
  return realtime::table_change_future(core, realtime::apply_device_note_mappings_change, std::move(event_type),
                                       std::move(payload_json));
}

}  // namespace bodies
}  // namespace mw::ffi
