#pragma once

// The texts the sync conflicts window builds from a conflict: its row's
// title and accessible name, the versions, the character counts and the
// keep confirmations, and the merge editor's line diff. The QML reads them
// through the ConflictTexts singleton, so the views and the controller
// say the same.

#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/models/versions.hpp"

namespace mw::views::conflicts {

// The note's name; without one (or an empty one), "Note " and the first
// eight characters of its id, then "...".
[[nodiscard]] QString conflict_title(const QString& note_name, const QString& note_id);
// "Conflict: <name or "Note " and eight characters>, local version 3,
// remote version 5".
[[nodiscard]] QString conflict_accessible_name(const QString& note_name, const QString& note_id,
                                               std::int64_t local_version, std::int64_t remote_version);
// "v3 vs v5", plain decimals.
[[nodiscard]] QString versions_text(std::int64_t local_version, std::int64_t remote_version);
// User-perceived characters: an emoji with its modifiers counts once.
[[nodiscard]] std::int64_t character_count(std::string_view utf8);
[[nodiscard]] std::int64_t character_count(const QString& text);
// "<count> chars", no grouping.
[[nodiscard]] QString characters_text(const QString& text);
// Where the note's present text (the conflict's remote side) was written:
// this device (a restore, another window), another one, or unknown (a
// device id missing).
enum class WrittenBy { unknown, this_device, another_device };
[[nodiscard]] WrittenBy written_by(const std::optional<std::string>& local_device,
                                   const std::optional<std::string>& remote_device);
// The confirmation's sentence and its button for keeping one side. Either
// way the side not kept stays in the note's version history: the sentence
// says which text becomes the note's and which is replaced, by its version
// and where it was written, and never that one is thrown away.
[[nodiscard]] QString keep_message(models::ConflictResolution choice, std::int64_t local_version,
                                   std::int64_t remote_version, WrittenBy remote_by = WrittenBy::unknown);
[[nodiscard]] QString keep_button(models::ConflictResolution choice);
// The line diff from `from` to `to` as rows {kind: "addition" | "deletion"
// | "unchanged", text}, each line without its terminator; the line the
// final terminator would open is not a row.
[[nodiscard]] QVariantList diff_rows(const QString& from, const QString& to);

// The same for QML, stateless.
class ConflictTexts : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QString title(const QString& noteName, const QString& noteId) const;
  Q_INVOKABLE QString accessibleName(const QString& noteName, const QString& noteId, qint64 localVersion,
                                     qint64 remoteVersion) const;
  Q_INVOKABLE QString versions(qint64 localVersion, qint64 remoteVersion) const;
  Q_INVOKABLE QString characters(const QString& text) const;
  Q_INVOKABLE QVariantList diffRows(const QString& from, const QString& to) const;
};

}  // namespace mw::views::conflicts
