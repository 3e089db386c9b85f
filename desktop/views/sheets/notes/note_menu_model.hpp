#pragma once

// A note's menu as QML reads it (`NoteMenuRows`, a singleton of
// Marblewick.Sheets): the rows as maps, and the note's fields the menus
// go by.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include "desktop/models/note.hpp"
#include "desktop/views/sheets/notes/note_menu.hpp"

namespace mw::views::sheets {

// id, name, alias (empty without one), displayName (the alias, else the
// name), isPinned and origin ("created", "discovered", "tomlConfig").
[[nodiscard]] QVariantMap note_menu_fields(const models::Note& note);

// Each row: kind ("action", "unavailable" or "divider"), label, icon,
// action (its name, empty but for an action row), currentlyEnabled,
// destructive and accessibleName.
[[nodiscard]] QVariantList note_menu_row_maps(const std::vector<NoteMenuRow>& rows);

class NoteMenuRows final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // `note` as `note_menu_fields` gives it; an origin it does not know is
  // worded as a created note's, the stronger warning. `isSyncEnabled` is
  // null or undefined while it loads.
  Q_INVOKABLE QVariantList rows(const QVariantMap& note, const QVariant& isSyncEnabled,
                                bool isSyncGloballyEnabled) const;
};

}  // namespace mw::views::sheets
