/*
 * Copies model records into string-keyed maps, the form in which QML reads them as objects. The
 * keys are the property names the rows use, so renaming one here breaks its readers without a
 * compile error.
 */
#include "desktop/views/tree/rows/row_fields.hpp"

#include <QString>

namespace mw::views::tree {

QVariantMap note_row_fields(const models::Note& note) {
  QVariantMap fields{{QStringLiteral("id"), QString::fromStdString(note.id)},
                     {QStringLiteral("name"), QString::fromStdString(note.name)},
                     {QStringLiteral("isPinned"), note.is_pinned},
                     {QStringLiteral("isEncrypted"), note.is_encrypted}};
  // Without an alias the key is missing, so QML reads undefined, which NoteNames takes as none. An
  // alias that is set but empty is still passed.
  if (note.alias) fields.insert(QStringLiteral("alias"), QString::fromStdString(*note.alias));
  return fields;
}

QVariantMap tag_row_fields(const models::Tag& tag) {
  QVariantMap fields{{QStringLiteral("id"), QString::fromStdString(tag.id)},
                     {QStringLiteral("name"), QString::fromStdString(tag.name)}};
  if (tag.color) fields.insert(QStringLiteral("color"), QString::fromStdString(*tag.color));
  return fields;
}

QVariantList tag_row_fields(const std::vector<models::Tag>& tags) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(tags.size()));
  // Keeps the order of the given tags; no tags give an empty list.
  for (const auto& tag : tags) list.append(tag_row_fields(tag));
  return list;
}

QVariantMap directory_row_fields(const models::Directory& directory) {
  return {{QStringLiteral("id"), QString::fromStdString(directory.id)},
          {QStringLiteral("name"), QString::fromStdString(directory.name)}};
}

}  // namespace mw::views::tree
