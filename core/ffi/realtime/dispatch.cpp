// The realtime feed's row changes routed to their table's handling, by the
// table's exact name.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/realtime/realtime.hpp"
#include "core/security/validation.hpp"

namespace mw::ffi::realtime {
namespace {

using TableHandling = RealtimeChange (*)(MarblewickCore&, const std::string&, const std::string&);

// The name views a string literal, so it stays valid for the whole run, and each handler shares
// one signature so that a plain function pointer is enough.
struct RealtimeRoute {
  std::string_view table;
  TableHandling apply;
};

// The size must equal the number of entries. A larger one would still compile and leave an entry
// with an empty name and a null handler, which a change with an empty table name would match and
// call.
constexpr std::array<RealtimeRoute, 7> realtime_routes{{
    {"notes", &apply_notes_change},
    {"directories", &apply_directories_change},
    {"note_tags", &apply_note_tags_change},
    {"note_workspaces", &apply_note_workspaces_change},
    {"tags", &apply_tags_change},
    {"workspaces", &apply_workspaces_change},
    {"device_note_mappings", &apply_device_note_mappings_change},
}};

// A realtime handling on `lane`, holding the object to its end.
template <class Handling>
std::shared_ptr<CoreFuture> realtime_call(const std::shared_ptr<MarblewickCore>& core, std::shared_ptr<Lane> lane,
                                          Handling handling) {
  // The closure owns a share of the core and the moved handling, so the reference passed below
  // stays valid however long the lane makes the call wait.
  return CoreFuture::make(std::move(lane), [core, handling = std::move(handling)]() mutable -> CallOutcome {
    return outcome_of(handling(*core));
  });
}

// A note's changes apply in their order: each takes its steps on the
// notebook one at a time, and another change of the note between them
// would leave the older name or folder last.
std::shared_ptr<Lane> lane_of_table(const MarblewickCore& core, std::string_view table) {
  // Compared exactly, as the routes are: "Notes" would go to the worker pool and then match no
  // route.
  if (table == "notes") return core.note_changes_lane();
  return worker_pool();
}

}  // namespace

// For the table "tags" the message reads "Invalid tags JSON payload: " and then the reader's own
// text.
FfiError unreadable_row(std::string_view table, const json::ReadError& error) {
  return {FfiErrorKind::InvalidInput, "Invalid " + std::string(table) + " JSON payload: " + error.to_string()};
}

// Both sides of a comparison must pass through here: "AB-1" and "ab-1" then count as one device.
std::string canonical_device_id(std::string_view id) { return security::ascii_lower(id); }

RealtimeChange dispatch_realtime_change(MarblewickCore& core, const std::string& event_type, const std::string& table,
                                        const std::string& payload) {
  spdlog::debug("Processing realtime event event_type={} table={}", event_type, table);
  const auto* route = std::ranges::find(realtime_routes, std::string_view(table), &RealtimeRoute::table);
  if (route == realtime_routes.end()) {
    spdlog::debug("Ignoring realtime event for unhandled table table={}", table);
    // An unhandled table is a success, not an error, and its payload is never parsed.
    return {};
  }
  return route->apply(core, event_type, payload);
}

}  // namespace mw::ffi::realtime

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> process_realtime_event(const std::shared_ptr<MarblewickCore>& core, std::string event_type,
                                                   std::string table, std::string payload_json) {
  // Chosen in a statement of its own, before `table` is moved into the closure: within one call
  // the order of the arguments is not fixed, and the lane could be picked from an emptied name.
  auto lane = realtime::lane_of_table(*core, table);
  return realtime::realtime_call(core, std::move(lane), [event_type = std::move(event_type), table = std::move(table),
                                                         payload_json = std::move(payload_json)](MarblewickCore& on) {
    return realtime::dispatch_realtime_change(on, event_type, table, payload_json);
  });
}

std::shared_ptr<CoreFuture> process_note_realtime_event(const std::shared_ptr<MarblewickCore>& core,
                                                        std::string event_type, std::string payload_json) {
  // The same lane that "notes" gets through process_realtime_event, so note changes arriving by
  // either entry keep one order. The route lookup is skipped, as the table is already known.
  return realtime::realtime_call(core, core->note_changes_lane(), [event_type = std::move(event_type),
                                                                   payload_json = std::move(payload_json)](
                                                                      MarblewickCore& on) {
    return realtime::apply_notes_change(on, event_type, payload_json);
  });
}

}  // namespace mw::ffi::bodies
