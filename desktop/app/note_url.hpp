#pragma once

// The application's links: "marblewick://note/<id>" names a note.

#include <QString>

#include <optional>
#include <string>

namespace mw::shell {

// The note a link names: scheme "marblewick", host "note", the id as the
// first path segment (later ones are passed over); none for any other link.
[[nodiscard]] std::optional<std::string> note_id_from_url(const QString& url);

}  // namespace mw::shell
