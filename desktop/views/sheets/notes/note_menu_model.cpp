/*
 * Carries a note's menu between C++ and QML as plain maps. A note becomes a map of fields; QML
 * hands that map to rows(), which reads the pin and origin back out of it, adds the two sync flags
 * and returns the computed rows as a list of maps. Kinds and origins travel as fixed strings, so a
 * changed word has to change on both sides.
 */
#include "desktop/views/sheets/notes/note_menu_model.hpp"
#include "desktop/views/kit/qt_text.hpp"

#include <string>

namespace mw::views::sheets {
namespace {

QString note_menu_row_kind(NoteMenuRow::Kind kind) {
  switch (kind) {
    case NoteMenuRow::Kind::Action:
      return QStringLiteral("action");
    case NoteMenuRow::Kind::Unavailable:
      return QStringLiteral("unavailable");
    case NoteMenuRow::Kind::Divider:
      break;
  }
  return QStringLiteral("divider");
}

// Has to know each word note_menu_origin_text writes; one left out here would come back as
// created.
models::NoteOrigin note_menu_origin(const QString& text) {
  if (text == QLatin1String("discovered")) return models::NoteOrigin::discovered;
  if (text == QLatin1String("tomlConfig")) return models::NoteOrigin::tomlConfig;
  return models::NoteOrigin::created;
}

QString note_menu_origin_text(models::NoteOrigin origin) {
  switch (origin) {
    case models::NoteOrigin::discovered:
      return QStringLiteral("discovered");
    case models::NoteOrigin::tomlConfig:
      return QStringLiteral("tomlConfig");
    case models::NoteOrigin::created:
      break;
  }
  return QStringLiteral("created");
}

}  // namespace

QVariantMap note_menu_fields(const models::Note& note) {
  const QString name = QString::fromStdString(note.name);
  // An absent alias and an empty one look alike in the map: name "plan" with alias "" shows
  // "plan", with alias "Trip" it shows "Trip".
  const QString alias = note.alias ? QString::fromStdString(*note.alias) : QString();
  return {
      {QStringLiteral("id"), QString::fromStdString(note.id)},
      {QStringLiteral("name"), name},
      {QStringLiteral("alias"), alias},
      {QStringLiteral("displayName"), alias.isEmpty() ? name : alias},
      {QStringLiteral("isPinned"), note.is_pinned},
      {QStringLiteral("origin"), note_menu_origin_text(note.origin)},
  };
}

QVariantList note_menu_row_maps(const std::vector<NoteMenuRow>& rows) {
  QVariantList maps;
  maps.reserve(static_cast<qsizetype>(rows.size()));
  for (const NoteMenuRow& row : rows) {
    maps.push_back(QVariantMap{
        {QStringLiteral("kind"), note_menu_row_kind(row.kind)},
        {QStringLiteral("label"), QString::fromStdString(row.label)},
        {QStringLiteral("icon"), QString::fromStdString(row.icon)},
        {QStringLiteral("action"), row.action ? kit::qt_text(note_menu_action_name(row.action->kind)) : QString()},
        {QStringLiteral("currentlyEnabled"), row.action && row.action->currently_enabled},
        {QStringLiteral("destructive"), row.destructive},
        {QStringLiteral("accessibleName"), QString::fromStdString(row.accessible_name())},
    });
  }
  return maps;
}

QVariantList NoteMenuRows::rows(const QVariantMap& note, const QVariant& isSyncEnabled,
                                bool isSyncGloballyEnabled) const {
  NoteMenuInputs inputs;
  inputs.is_pinned = note.value(QStringLiteral("isPinned")).toBool();
  inputs.origin = note_menu_origin(note.value(QStringLiteral("origin")).toString());
  // QML's undefined arrives as an invalid variant and its null as a null one. Calling toBool() on
  // either would give false, which reads as "sync is off" rather than "still loading".
  if (isSyncEnabled.isValid() && !isSyncEnabled.isNull()) inputs.is_sync_enabled = isSyncEnabled.toBool();
  inputs.is_sync_globally_enabled = isSyncGloballyEnabled;
  return note_menu_row_maps(note_menu_rows(inputs));
}

}  // namespace mw::views::sheets
