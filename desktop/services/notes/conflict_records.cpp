/*
 * Turns one decoded conflict row into the model, moving the texts out of the row and parsing its
 * times and its resolution on the way.
 */
#include "desktop/services/notes/conflict_records.hpp"

#include <chrono>
#include <utility>

#include "desktop/services/date_formatting.hpp"

namespace mw::services::notes {
models::ConflictInfo to_conflict_info(ConflictRecord record, const platform::Clock& clock) {
  models::ConflictInfo info;
  info.id = std::move(record.id);
  info.note_id = std::move(record.note_id);
  // A row that came without its embedded note is still converted; only the name is left as the
  // model initialises it.
  if (record.notes) info.note_name = std::move(record.notes->name);
  info.base_version = record.base_version;
  info.local_version = record.local_version;
  info.remote_version = record.remote_version;
  info.base_content = std::move(record.base_content);
  info.local_content = std::move(record.local_content);
  info.remote_content = std::move(record.remote_content);
  info.local_device_id = std::move(record.local_device_id);
  info.remote_device_id = std::move(record.remote_device_id);
  info.conflict_path = std::move(record.conflict_path);
  info.resolved = record.resolved;
  if (record.resolution) info.resolution = models::conflict_resolution_from_text(*record.resolution);
  info.created_at = date_formatting::model_date_or_now(record.created_at, clock);
  // Converted only when present: the fallback to the clock's now would otherwise give an
  // unresolved conflict a time of resolution.
  if (record.resolved_at) info.resolved_at = date_formatting::model_date_or_now(*record.resolved_at, clock);
  return info;
}

}  // namespace mw::services::notes
