/*
 * Each realtime event is turned into at most one processed event by a single visit over its
 * variant. Note inserts and updates are dropped when this device made them, and updates and
 * deletes are also weighed against the known versions. Processing only reads that map, so the
 * owner has to record a new version itself, or the same update counts as news again.
 */
#include "core/sync/realtime.hpp"

namespace mw {
namespace {

namespace ev = supabase::realtime::events;

// Joins several lambdas into one visitor. A lambda that names its event type wins over the one
// taking `const auto&`, which gets just the kinds left over; an event type without a lambda of its
// own therefore still compiles and yields none.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

void RealtimeEventProcessor::initialize_versions(std::vector<std::pair<std::string, std::int64_t>> pairs) {
  for (auto& [note_id, version] : pairs) versions.insert_or_assign(std::move(note_id), version);
}

bool RealtimeEventProcessor::from_this_device(const std::optional<std::string>& last_device_id) const {
  // Both ids must be known and equal; a change without a device id counts as another's.
  return last_device_id && device_id && *last_device_id == *device_id;
}

std::optional<ProcessedEvent> RealtimeEventProcessor::process(const supabase::realtime::RealtimeEvent& event) const {
  using Out = std::optional<ProcessedEvent>;
  return std::visit(
      Overloaded{
          [&](const ev::NoteInsert& e) -> Out {
            if (from_this_device(e.record.last_device_id)) return std::nullopt;
            return processed::NoteCreated{e.record.id, e.record.directory_id, e.record.name,
                                          e.record.content.value_or("")};
          },
          [&](const ev::NoteUpdate& e) -> Out {
            // A removal is an update of `deleted_at`, and keeps the version
            // and the device of the last edit: judged by neither.
            if (e.new_.deleted_at) return processed::NoteDeleted{e.new_.id};
            if (from_this_device(e.new_.last_device_id)) return std::nullopt;
            const auto known = versions.find(e.new_.id);
            // With version 5 known, an update to 5 or 4 is skipped and one to 6 goes through. A
            // note with no entry is never skipped.
            if (known != versions.end() && e.new_.version_number <= known->second) return processed::Skipped{};
            return processed::NoteUpdated{e.new_.id, e.new_.name, e.new_.content.value_or(""), e.new_.version_number};
          },
          [&](const ev::NoteDelete& e) -> Out {
            const auto known = versions.find(e.old.row.id);
            // Strict, unlike the update's test: with 5 known, a delete of the row at version 5
            // still counts, and one at version 4 is skipped.
            if (known != versions.end() && known->second > e.old.row.version_number) return processed::Skipped{};
            return processed::NoteDeleted{e.old.row.id};
          },
          [](const ev::ConflictInsert& e) -> Out { return processed::ConflictDetected{e.record.id}; },
          [](const ev::ConflictUpdate& e) -> Out {
            // A change to a conflict that is still open is no news here.
            if (!e.new_.resolved) return std::nullopt;
            return processed::ConflictResolved{e.new_.id};
          },
          [](const ev::DirectoryInsert& e) -> Out {
            return processed::DirectoryCreated{e.record.id, e.record.parent_id, e.record.name};
          },
          [](const ev::DirectoryUpdate& e) -> Out { return processed::DirectoryUpdated{e.new_.name}; },
          [](const ev::DirectoryDelete& e) -> Out { return processed::DirectoryDeleted{e.old.row.id}; },
          [](const ev::Connected&) -> Out { return processed::Connected{}; },
          [](const ev::Disconnected& e) -> Out { return processed::Disconnected{e.reason}; },
          [](const ev::Reconnecting& e) -> Out { return processed::Reconnecting{e.attempt}; },
          [](const ev::Error& e) -> Out { return processed::Error{e.message}; },
          [](const auto&) -> Out { return std::nullopt; },
      },
      event.variant());
}

}  // namespace mw
