/*
 * Turns rows read from the cloud into the models, filling in defaults for optional columns and
 * parsing timestamps. Nothing here reports an error: a value that is absent or does not read gets
 * a fallback.
 */
#include "desktop/services/notes/note_records.hpp"

#include <chrono>
#include <utility>

#include "desktop/services/date_formatting.hpp"

namespace mw::services::notes {
namespace {

// No text means not deleted. Text that does not read still counts as a deletion, dated now, so a
// garbled time cannot bring a deleted row back to life.
std::optional<models::Date> deletion_of(const std::optional<std::string>& text, const platform::Clock& clock) {
  if (!text) return std::nullopt;
  return date_formatting::model_date_or_now(*text, clock);
}

// An empty optional equals neither literal, so a null origin falls through to `created`.
models::NoteOrigin origin_of(const std::optional<std::string>& text) {
  if (text == "discovered") return models::NoteOrigin::discovered;
  if (text == "toml_config") return models::NoteOrigin::tomlConfig;
  return models::NoteOrigin::created;
}

}  // namespace

models::Note to_note(NoteRecord record, const platform::Clock& clock) {
  models::Note note;
  note.id = std::move(record.id);
  note.directory_id = std::move(record.directory_id);
  note.name = std::move(record.name);
  // Each date falls back by itself: an unreadable `updated_at` becomes now while a good
  // `created_at` keeps its value.
  note.created_at = date_formatting::model_date_or_now(record.created_at, clock);
  note.updated_at = date_formatting::model_date_or_now(record.updated_at, clock);
  note.version_number = record.version_number;
  note.alias = std::move(record.alias);
  note.origin = origin_of(record.origin);
  note.deleted_at = deletion_of(record.deleted_at, clock);
  note.is_pinned = record.is_pinned.value_or(false);
  // Notes without a stored order share 0, so the order alone does not separate them.
  note.sort_order = record.sort_order.value_or(0);
  note.is_encrypted = record.is_encrypted.value_or(false);
  note.encryption_version = record.encryption_version;
  note.last_device_id = std::move(record.last_device_id);
  note.sync = record.sync.value_or(true);
  return note;
}

models::Directory to_directory(DirectoryRecord record, const platform::Clock& clock) {
  models::Directory directory;
  directory.id = std::move(record.id);
  directory.parent_id = std::move(record.parent_id).value_or("");
  directory.name = std::move(record.name);
  directory.created_at = date_formatting::model_date_or_now(record.created_at, clock);
  directory.updated_at = date_formatting::model_date_or_now(record.updated_at, clock);
  directory.deleted_at = deletion_of(record.deleted_at, clock);
  directory.sort_order = record.sort_order.value_or(0);
  return directory;
}

}  // namespace mw::services::notes
