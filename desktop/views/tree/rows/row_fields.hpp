#pragma once

// Records as the rows read them in QML: a note's id, name, alias (left out
// when it has none), isPinned and isEncrypted; a tag's id, name and color
// (left out when it has none); a folder's id and name. Texts are passed as
// they are; the rows show them as plain text.

#include <QVariantList>
#include <QVariantMap>

#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"

namespace mw::views::tree {

[[nodiscard]] QVariantMap note_row_fields(const models::Note& note);
[[nodiscard]] QVariantMap tag_row_fields(const models::Tag& tag);
[[nodiscard]] QVariantList tag_row_fields(const std::vector<models::Tag>& tags);
[[nodiscard]] QVariantMap directory_row_fields(const models::Directory& directory);

}  // namespace mw::views::tree
