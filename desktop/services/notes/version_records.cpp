/*
 * Turns the rows of stored versions into models, moving the texts across and parsing the creation
 * time. The content is not decrypted here.
 */
#include "desktop/services/notes/version_records.hpp"

#include <chrono>
#include <string_view>
#include <utility>

#include "desktop/services/date_formatting.hpp"

namespace mw::services::versions {
models::NoteVersion to_version(VersionRecord record, const platform::Clock& clock) {
  models::NoteVersion version;
  version.id = std::move(record.id);
  version.note_id = std::move(record.note_id);
  version.version_number = record.version_number;
  version.content = std::move(record.content);
  version.device_id = std::move(record.device_id);
  // The clock is passed in because an unreadable time falls back to it, so one bad timestamp does
  // not fail the read.
  version.created_at = date_formatting::model_date_or_now(record.created_at, clock);
  return version;
}

models::NoteVersionInfo to_version_info(VersionInfoRecord record, const platform::Clock& clock) {
  models::NoteVersionInfo info;
  info.id = std::move(record.id);
  info.note_id = std::move(record.note_id);
  info.version_number = record.version_number;
  info.device_id = std::move(record.device_id);
  info.created_at = date_formatting::model_date_or_now(record.created_at, clock);
  // The column is optional, so 0 may mean an unknown size as well as an empty text.
  info.content_size = record.content_size.value_or(0);
  return info;
}

}  // namespace mw::services::versions
