#pragma once

// The application's own links: "marblewick://note/<id>" opens that note.
// Anything else is not ours and is ignored without a word.

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

#include "desktop/app/launch_arguments.hpp"

namespace mw::shell {

// The note id of a link: scheme exactly "marblewick", host exactly "note",
// and the id the first path component after the root ("/ABC/extra" gives
// "ABC"); none for anything else. The id is not checked here: opening the
// note says whether one has it.
//
// QUrl keeps scheme and host in lower case, so the QUrl form cannot see
// "MARBLEWICK" or "NOTE"; the text form compares them as written.
[[nodiscard]] std::optional<std::string> note_id_from_url(const QUrl& url);
[[nodiscard]] std::optional<std::string> note_id_from_url(const QString& text);

}  // namespace mw::shell
