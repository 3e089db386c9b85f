/*
 * Keeps one boolean per note, either in the settings store or, when the store pointer is null, in
 * a map that dies with the object. Reads and writes test the same pointer, so a choice is read
 * back from where it was written. Both paths of a write end in the announcement.
 */
#include "desktop/views/sheets/notes/note_display_preferences.hpp"

#include <QSettings>
#include <QVariant>

#include <optional>
#include <utility>

#include "desktop/views/sheets/notes/note_sheets_log.hpp"

namespace mw::views::sheets {
namespace {

constexpr const char* show_filename_key_prefix = "noteShowFilename_";

// The INI store hands booleans back as the words it wrote; anything else
// is no choice.
std::optional<bool> stored_boolean(const QVariant& value) {
  // A value set in this process can still come back as a real boolean, while one read from the
  // file is text. The match is exact, so "TRUE" or "1" gives no choice and show_filename falls
  // back to true.
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() == QMetaType::QString) {
    if (value.toString() == QLatin1String("true")) return true;
    if (value.toString() == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

}  // namespace

NoteDisplayPreferences::NoteDisplayPreferences(QSettings* settings, Announcer announce)
    : settings_(settings), announce_(std::move(announce)) {}

QString NoteDisplayPreferences::key_for(const QString& note_id) {
  return QLatin1String(show_filename_key_prefix) + note_id;
}

bool NoteDisplayPreferences::show_filename(const QString& note_id) const {
  if (settings_ == nullptr) {
    const auto found = in_memory_.find(note_id);
    return found == in_memory_.end() || found->second;
  }
  return stored_boolean(settings_->value(key_for(note_id))).value_or(true);
}

void NoteDisplayPreferences::set_show_filename(bool show, const QString& note_id) {
  if (settings_ == nullptr) {
    in_memory_[note_id] = show;
  } else {
    settings_->setValue(key_for(note_id), show);
    // Without the sync the new value could wait in memory, and the status below would not yet tell
    // of a write that failed.
    settings_->sync();
    if (settings_->status() != QSettings::NoError) {
      note_sheets_log().warn("Could not write the display preference of note {} to {}", note_id.toStdString(),
                             settings_->fileName().toStdString());
    }
  }
  if (announce_) announce_(note_id);
}

}  // namespace mw::views::sheets
