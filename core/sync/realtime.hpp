#pragma once

// The realtime processor: what a change from the cloud's realtime feed
// means for this device, judged against the version of each note it last
// saw and its own device id (a change this device made is not news).

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/supabase/realtime/events.hpp"

namespace mw {

// What the processor made of an event.
namespace processed {
struct NoteCreated {
  std::string note_id, directory_id, name;
  // As the cloud holds it (empty when absent): this device has no file of
  // the note yet and writes one from it.
  std::string content;
  bool operator==(const NoteCreated&) const = default;
};
struct NoteUpdated {
  std::string note_id, name, content;
  std::int64_t version = 0;
  bool operator==(const NoteUpdated&) const = default;
};
struct NoteDeleted {
  std::string note_id;
  bool operator==(const NoteDeleted&) const = default;
};
struct DirectoryCreated {
  std::string directory_id, parent_id, name;
  bool operator==(const DirectoryCreated&) const = default;
};
struct DirectoryUpdated {
  std::string name;
  bool operator==(const DirectoryUpdated&) const = default;
};
struct DirectoryDeleted {
  std::string directory_id;
  bool operator==(const DirectoryDeleted&) const = default;
};
struct ConflictDetected {
  std::string conflict_id;
  bool operator==(const ConflictDetected&) const = default;
};
struct ConflictResolved {
  std::string conflict_id;
  bool operator==(const ConflictResolved&) const = default;
};
struct Connected {
  bool operator==(const Connected&) const = default;
};
struct Disconnected {
  std::string reason;
  bool operator==(const Disconnected&) const = default;
};
struct Reconnecting {
  std::uint32_t attempt = 0;
  bool operator==(const Reconnecting&) const = default;
};
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};
// Older than (or as old as) what this device already has.
struct Skipped {
  bool operator==(const Skipped&) const = default;
};
}  // namespace processed

using ProcessedEvent =
    std::variant<processed::NoteCreated, processed::NoteUpdated, processed::NoteDeleted, processed::DirectoryCreated,
                 processed::DirectoryUpdated, processed::DirectoryDeleted, processed::ConflictDetected,
                 processed::ConflictResolved, processed::Connected, processed::Disconnected, processed::Reconnecting,
                 processed::Error, processed::Skipped>;

// Not thread-safe: its owner (the terminal UI's application object) uses it
// from one thread.
class RealtimeEventProcessor {
 public:
  // Last known version number by note id; empty at first.
  std::unordered_map<std::string, std::int64_t> versions;
  // This device's id; none: no change counts as this device's own.
  std::optional<std::string> device_id;

  // Sets each pair's note to its version, in list order (a later pair for
  // the same id wins). Notes the list does not name keep their entries.
  void initialize_versions(std::vector<std::pair<std::string, std::int64_t>> pairs);

  // What `event` means here; none for a change of this device's own and for
  // the kinds nothing here follows (versions, devices, tags, workspaces,
  // teams, mirrors, the channel notices). Changes neither the versions nor
  // the device id.
  [[nodiscard]] std::optional<ProcessedEvent> process(const supabase::realtime::RealtimeEvent& event) const;

 private:
  [[nodiscard]] bool from_this_device(const std::optional<std::string>& last_device_id) const;
};

}  // namespace mw
