/*
 * Turns the loose values QML passes into a temporary note and hands it to the plain C++ naming
 * functions. A shared revision number moves whenever the preferences are replaced or one of them
 * changes, which makes bindings that read it ask for their texts again.
 */
#include "desktop/views/tree/rows/note_names.hpp"

#include <optional>
#include <string>

#include "desktop/models/note.hpp"
#include "desktop/views/kit/hex_color.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/tree/rows/display_name.hpp"

namespace mw::views::tree {
namespace {

// QML's undefined and null are "none"; anything else is a text.
std::optional<std::string> names_optional_text(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toString().toStdString();
}

// Three answers, not two: an explicit false stays apart from none, so it must not be folded into a
// plain bool.
std::optional<bool> names_optional_flag(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  return value.toBool();
}

// Only a carrier for the naming functions: the fields not set here keep their defaults.
models::Note names_named_note(const QString& id, const QString& name, const QVariant& alias) {
  models::Note note;
  note.id = id.toStdString();
  note.name = name.toStdString();
  note.alias = names_optional_text(alias);
  return note;
}

}  // namespace

NoteNames& NoteNames::shared() {
  // Made on the first call and never deleted, so it stays usable while other statics are destroyed
  // at exit.
  static NoteNames* const names = new NoteNames;
  return *names;
}

void NoteNames::set_preferences(const sheets::NoteDisplayPreferences* preferences) {
  preferences_ = preferences;
  // Moved before the signal, so that a binding woken by it reads the new number.
  ++revision_;
  emit preferencesChanged();
}

int NoteNames::max_visible_tags() noexcept { return static_cast<int>(note_row_visible_tags); }

QString NoteNames::displayName(const QString& noteId, const QString& name, const QVariant& alias,
                               const QVariant& showFilenameForNote) const {
  StoredShowFilename stored;
  if (preferences_ != nullptr) {
    stored = [preferences = preferences_](const std::string& id) {
      return preferences->show_filename(QString::fromStdString(id));
    };
  }
  return QString::fromStdString(
      note_display_name(names_named_note(noteId, name, alias), names_optional_flag(showFilenameForNote), stored));
}

QString NoteNames::accessibleName(const QString& name, const QVariant& alias) const {
  return QString::fromStdString(note_accessible_name(names_named_note({}, name, alias)));
}

// A negative count becomes 0 first; cast directly, -1 would turn into the largest std::size_t.
QString NoteNames::overflowLabel(int tagCount) const {
  return QString::fromStdString(tag_overflow_label(tagCount < 0 ? 0 : static_cast<std::size_t>(tagCount)));
}

QColor NoteNames::pillColor(const QVariant& hex, const QColor& fallback) const {
  const auto text = names_optional_text(hex);
  // The fallback stands in for a missing colour only; a text that is present goes to the colour
  // cache whatever it says.
  if (!text) return fallback;
  return kit::Color::cached(*text);
}

// The id is not used: one revision serves all rows, so a change to one note refreshes every name
// bound to it.
void NoteNames::preferenceChanged(const QString& /*noteId*/) {
  ++revision_;
  emit preferencesChanged();
}

}  // namespace mw::views::tree
