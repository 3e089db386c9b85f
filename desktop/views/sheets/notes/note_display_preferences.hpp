#pragma once

// Per note, whether a note with an alias still shows its file name after
// it: "noteShowFilename_<id>" in the settings store, true while nothing (or
// no boolean) is stored there. Every write is announced with the note's id,
// after the value is stored, so that whoever hears it reads the new value.

#include <QString>

#include <functional>
#include <map>

class QSettings;

namespace mw::views::sheets {

class NoteDisplayPreferences {
 public:
  // Told the note's id after each write; the shell passes its
  // noteDisplayPreferenceDidChange signal.
  using Announcer = std::function<void(const QString& note_id)>;

  // Without a store (no configuration home) the choices last as long as
  // this object.
  NoteDisplayPreferences(QSettings* settings, Announcer announce);

  [[nodiscard]] static QString key_for(const QString& note_id);

  [[nodiscard]] bool show_filename(const QString& note_id) const;
  // Stores and announces, also when the value does not change.
  void set_show_filename(bool show, const QString& note_id);

 private:
  QSettings* settings_;
  Announcer announce_;
  std::map<QString, bool> in_memory_;
};

}  // namespace mw::views::sheets
