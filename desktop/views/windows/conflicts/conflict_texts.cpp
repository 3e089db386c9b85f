/*
 * Turns a conflict's names, ids, versions and contents into the strings and rows the window shows.
 * The free functions do the work and keep no state; the ConflictTexts methods at the end only
 * forward to them, so QML and C++ get the same wording. A missing note name falls back to the
 * start of the id, cut by grapheme clusters, which the character counts use too. The line diff
 * goes through the text diff service and the history window's parser, and is then flattened into
 * maps for QML.
 */
#include "desktop/views/windows/conflicts/conflict_texts.hpp"

#include <QVariantMap>

#include <string>

#include "core/text/graphemes.hpp"
#include "desktop/services/text_diff.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/history/diff_parse.hpp"

namespace mw::views::conflicts {
namespace conflict_texts {

constexpr std::size_t shown_id_characters = 8;

// The view borrows the string's own buffer, so it holds only while that string lives unchanged.
// Its length is in UTF-16 units, not in characters.
std::u16string_view units(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// Cut at a character's edge, so that an id in any script stays whole
// characters.
QString id_start(const QString& note_id) {
  // The offset is in UTF-16 units, as left() expects: eight emoji of two units each give an offset
  // of 16, not 8.
  const graphemes::Clusters clusters(units(note_id));
  return note_id.left(static_cast<qsizetype>(clusters.offset_of(shown_id_characters)));
}

QString name_or_id(const QString& note_name, const QString& note_id) {
  if (!note_name.isEmpty()) return note_name;
  return QStringLiteral("Note ") + id_start(note_id);
}

// The words are the values QML compares `kind` with, so a change here must be made there too. The
// switch has no default, which lets the compiler point out a line type added later.
QString kind_name(history::DiffLineType type) {
  switch (type) {
    case history::DiffLineType::addition:
      return QStringLiteral("addition");
    case history::DiffLineType::deletion:
      return QStringLiteral("deletion");
    case history::DiffLineType::unchanged:
      break;
  }
  return QStringLiteral("unchanged");
}

}  // namespace conflict_texts

// The name is tested here as well because only the shortened id gets the dots: id "abcdefghij"
// gives "Note abcdefgh...", while a name comes back bare.
QString conflict_title(const QString& note_name, const QString& note_id) {
  if (!note_name.isEmpty()) return note_name;
  return conflict_texts::name_or_id(note_name, note_id) + QStringLiteral("...");
}

QString conflict_accessible_name(const QString& note_name, const QString& note_id, std::int64_t local_version,
                                 std::int64_t remote_version) {
  // One arg() call with all three strings replaces the markers in a single pass. With chained
  // calls, a note named "Plan %2" would have its own "%2" filled with the local version.
  return QStringLiteral("Conflict: %1, local version %2, remote version %3")
      .arg(conflict_texts::name_or_id(note_name, note_id), QString::number(local_version),
           QString::number(remote_version));
}

QString versions_text(std::int64_t local_version, std::int64_t remote_version) {
  return QStringLiteral("v%1 vs v%2").arg(QString::number(local_version), QString::number(remote_version));
}

// Decodes to a QString first, so both overloads count the same clusters for the same text.
std::int64_t character_count(std::string_view utf8) { return character_count(kit::qt_text(utf8)); }

std::int64_t character_count(const QString& text) {
  return static_cast<std::int64_t>(graphemes::count(conflict_texts::units(text)));
}

QString characters_text(const QString& text) {
  return QString::number(character_count(text)) + QStringLiteral(" chars");
}

// Both ids must be present to compare them; one alone says nothing about where the remote side was
// written.
WrittenBy written_by(const std::optional<std::string>& local_device, const std::optional<std::string>& remote_device) {
  if (!local_device || !remote_device) return WrittenBy::unknown;
  return *local_device == *remote_device ? WrittenBy::this_device : WrittenBy::another_device;
}

QString keep_message(models::ConflictResolution choice, std::int64_t local_version, std::int64_t remote_version,
                     WrittenBy remote_by) {
  const QString yours = QStringLiteral("Your text (your changes to v%1)").arg(QString::number(local_version));
  // Stays empty for an unknown writer, so the bracket then holds just the version, as in "(v5)".
  QString where;
  if (remote_by == WrittenBy::this_device) where = QStringLiteral(", saved on this device");
  if (remote_by == WrittenBy::another_device) where = QStringLiteral(", from another device");
  const QString present = QStringLiteral("the text it holds now (v%1%2)").arg(QString::number(remote_version), where);
  if (choice == models::ConflictResolution::keepRemote) {
    return QStringLiteral("The note keeps %1. %2 is replaced and stays in the note's version history.")
        .arg(present, yours);
  }
  // `present` is worded for the middle of a sentence, so its first letter is raised here: "the
  // text it holds now (v5)" becomes "The text it holds now (v5)".
  return QStringLiteral("%1 becomes the note's text. %2 is replaced and stays in the note's version history.")
      .arg(yours, present.left(1).toUpper() + present.mid(1));
}

QString keep_button(models::ConflictResolution choice) {
  return choice == models::ConflictResolution::keepRemote ? QStringLiteral("Keep Remote")
                                                          : QStringLiteral("Keep Local");
}

QVariantList diff_rows(const QString& from, const QString& to) {
  const std::string from_text = from.toStdString();
  const std::string to_text = to.toStdString();
  const models::VersionDiff diff = services::text_diff(from_text, to_text, 0, 0);
  if (diff.diff.empty()) return {};
  std::vector<history::DiffLine> lines = history::parse_diff_lines(diff.diff);
  // Every diff line ends in a terminator; the empty line after the last
  // one is not part of either text.
  if (diff.diff.ends_with('\n') && !lines.empty()) lines.pop_back();
  QVariantList rows;
  rows.reserve(static_cast<qsizetype>(lines.size()));
  for (const history::DiffLine& line : lines) {
    // Lines are split at the line feed, so text with CRLF endings leaves a carriage return on each
    // line. One is taken off: "abc\r" shows as "abc".
    QString text = kit::qt_text(line.content);
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    rows.append(
        QVariantMap{{QStringLiteral("kind"), conflict_texts::kind_name(line.type)}, {QStringLiteral("text"), text}});
  }
  return rows;
}

QString ConflictTexts::title(const QString& noteName, const QString& noteId) const {
  return conflict_title(noteName, noteId);
}

// qint64 and std::int64_t have the same width, so versions pass through unchanged. A number from
// JavaScript is a double, exact up to 2^53.
QString ConflictTexts::accessibleName(const QString& noteName, const QString& noteId, qint64 localVersion,
                                      qint64 remoteVersion) const {
  return conflict_accessible_name(noteName, noteId, localVersion, remoteVersion);
}

QString ConflictTexts::versions(qint64 localVersion, qint64 remoteVersion) const {
  return versions_text(localVersion, remoteVersion);
}

QString ConflictTexts::characters(const QString& text) const { return characters_text(text); }

QVariantList ConflictTexts::diffRows(const QString& from, const QString& to) const { return diff_rows(from, to); }

}  // namespace mw::views::conflicts
