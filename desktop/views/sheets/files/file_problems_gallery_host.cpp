/*
 * Drives two live sheets over sample files in a temporary folder. The constructor writes the files
 * and opens both sheets; a later open builds a new controller whose callbacks lead back here.
 * Remove and repair go through answer, which logs the call and then succeeds or fails by
 * fail_calls_, while ignore and dismiss are only logged. The callbacks hold a QPointer to the
 * host, so one that runs after the host is gone leaves it alone.
 */
#include "desktop/views/sheets/files/file_problems_gallery_host.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <utility>

#include "desktop/models/error.hpp"

namespace mw::views::sheets {
namespace file_problems_gallery {
namespace {

constexpr const char* config_name = "marblewick.toml";
constexpr const char* tracked_present = "Projects/roadmap.md";
// Listed in the configuration but written nowhere in this file, so a second look at it finds
// nothing there.
constexpr const char* tracked_missing = "Archive/2023 year in review.md";
// Missing until recreateFile writes it; from then on Remove on its row finds the path present and
// leaves it tracked.
constexpr const char* tracked_recreatable = "Drafts/weekly-review.md";
constexpr const char* tracked_deep =
    "Research/Reading notes/Distributed systems/Consensus protocols compared, with notes on each paper.md";
constexpr const char* unreadable_note = "Journal/2024-03-18 standup.md";

// Makes the parent folders first, since opening a QFile does not create them, and replaces what
// the file held. False when the folder, the open or the write fails.
bool write_file(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size();
}

}  // namespace
}  // namespace file_problems_gallery

FileProblemsGalleryHost::FileProblemsGalleryHost(QObject* parent) : QObject(parent) {
  namespace sample = file_problems_gallery;
  QByteArray config = "# What this folder tracks.\n";
  for (const char* path :
       {sample::tracked_present, sample::tracked_missing, sample::tracked_recreatable, sample::tracked_deep}) {
    // The path goes between the quotes unescaped, so a sample path must not hold a quote or a
    // backslash.
    config += "[[track]]\npath = \"" + QByteArray(path) + "\"\n";
  }
  (void)sample::write_file(config_file(), config);
  (void)sample::write_file(folder_.filePath(QString::fromUtf8(sample::tracked_present)), "# Roadmap\n");
  (void)sample::write_file(folder_.filePath(QString::fromUtf8(sample::unreadable_note)),
                           "---\ntitle: Standup\ntags: [team\n  - planning\n---\n\nNotes from the standup.\n");
  open_orphaned_paths(sample_orphaned_paths());
  open_parse_error(sample_parse_error());
}

void FileProblemsGalleryHost::set_fail_calls(bool fail) {
  if (fail == fail_calls_) return;
  fail_calls_ = fail;
  emit failCallsChanged();
}

QString FileProblemsGalleryHost::config_file() const {
  return folder_.filePath(QString::fromUtf8(file_problems_gallery::config_name));
}

QString FileProblemsGalleryHost::recreatable_path() const {
  return folder_.filePath(QString::fromUtf8(file_problems_gallery::tracked_recreatable));
}

// Asks the disk each time and keeps no flag, so whoever creates the file must emit
// recreatedChanged for QML to read it again.
bool FileProblemsGalleryHost::recreated() const { return QFileInfo::exists(recreatable_path()); }

std::vector<OrphanedPath> FileProblemsGalleryHost::sample_orphaned_paths() const {
  namespace sample = file_problems_gallery;
  const std::string config = config_file().toStdString();
  // Full paths under the temporary folder, so path_presence takes them as they are and does not
  // join them to the configuration's folder.
  const auto at = [this](const char* relative) { return folder_.filePath(QString::fromUtf8(relative)).toStdString(); };
  return {
      OrphanedPath{"orphan-archive", at(sample::tracked_missing), config},
      OrphanedPath{"orphan-drafts", at(sample::tracked_recreatable), config},
      OrphanedPath{"orphan-research", at(sample::tracked_deep), config},
  };
}

ParseError FileProblemsGalleryHost::sample_parse_error() const {
  return ParseError{
      "parse-standup",
      folder_.filePath(QString::fromUtf8(file_problems_gallery::unreadable_note)).toStdString(),
      "while parsing a flow sequence at line 3, column 7: did not find expected ',' or ']' at line 5, column 1",
  };
}

void FileProblemsGalleryHost::openOrphanedPaths() { open_orphaned_paths(sample_orphaned_paths()); }

void FileProblemsGalleryHost::openOrphanedPathsFor(const QVariantList& entries) {
  std::vector<OrphanedPath> paths;
  // An entry that is no map, or lacks a key, still makes a row, with an empty string for each
  // missing value.
  for (const QVariant& value : entries) {
    const QVariantMap entry = value.toMap();
    paths.push_back(OrphanedPath{entry.value(QStringLiteral("id")).toString().toStdString(),
                                 entry.value(QStringLiteral("path")).toString().toStdString(),
                                 entry.value(QStringLiteral("configFile")).toString().toStdString()});
  }
  open_orphaned_paths(std::move(paths));
}

void FileProblemsGalleryHost::openParseError() { open_parse_error(sample_parse_error()); }

void FileProblemsGalleryHost::openParseErrorFor(const QString& path, const QString& message) {
  // The counter goes up before it is read, so the ids run parse-1, parse-2 and so on, apart from
  // the sample's parse-standup.
  open_parse_error(ParseError{"parse-" + std::to_string(++opened_), path.toStdString(), message.toStdString()});
}

bool FileProblemsGalleryHost::recreateFile() {
  const bool written = file_problems_gallery::write_file(recreatable_path(), "# Weekly review\n");
  // Sent after a failed write too: recreated reads the disk, so QML gets the true state either
  // way.
  emit recreatedChanged();
  return written;
}

void FileProblemsGalleryHost::clearCalls() {
  if (calls_.isEmpty()) return;
  calls_.clear();
  emit callsChanged();
}

void FileProblemsGalleryHost::open_orphaned_paths(std::vector<OrphanedPath> entries) {
  // A sheet copies its callback before it runs it, and that copy can outlive both sheet and host.
  // Hence the callbacks hold this guarded pointer and not a bare this.
  const QPointer<FileProblemsGalleryHost> self(this);
  auto* sheet = new OrphanedPathsController(
      std::move(entries),
      [self](const OrphanedPath& entry) {
        return answer(self, QStringLiteral("onRemove ") + QString::fromStdString(entry.path));
      },
      [self] {
        if (self) self->record(QStringLiteral("onDismiss Missing Files Detected"));
      },
      this);
  // Its remove may still be finishing on the stack.
  if (QPointer<OrphanedPathsController> old = std::exchange(orphaned_, sheet)) old->deleteLater();
  emit sheetsChanged();
}

void FileProblemsGalleryHost::open_parse_error(ParseError error) {
  const QPointer<FileProblemsGalleryHost> self(this);
  auto* sheet = new ParseErrorController(
      std::move(error),
      [self](const ParseError& repaired) {
        return answer(self, QStringLiteral("onRepair ") + QString::fromStdString(repaired.path));
      },
      [self](const ParseError& ignored) {
        if (self) self->record(QStringLiteral("onIgnore ") + QString::fromStdString(ignored.path));
      },
      [self] {
        if (self) self->record(QStringLiteral("onDismiss Malformed Frontmatter"));
      },
      this);
  // The new sheet takes the old one's place before the old one is let go, so the property does not
  // hand out a sheet about to be deleted. The delete waits for the event loop, as a callback of
  // the old sheet may have led here.
  if (QPointer<ParseErrorController> old = std::exchange(parse_error_, sheet)) old->deleteLater();
  emit sheetsChanged();
}

// Static, with both parameters by value: a coroutine keeps its parameters in its own frame, so it
// depends neither on the host's life nor on the caller's strings.
state::ProviderTask<void> FileProblemsGalleryHost::answer(QPointer<FileProblemsGalleryHost> self, QString call) {
  if (!self) {
    state::ProviderResult<void> gone =
        std::unexpected(models::MarblewickError{models::MarblewickErrorKind::invalidState, "the gallery page closed"});
    co_return gone;
  }
  self->record(std::move(call));
  state::ProviderResult<void> answered;
  // Read at each call and not when the sheet opens, so switching failCalls also changes the
  // answers of sheets already open. The call is logged in both cases.
  if (self->fail_calls_) {
    answered = std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::permissionDenied, "the sample refuses the change"});
  }
  co_return answered;
}

void FileProblemsGalleryHost::record(QString call) {
  calls_.append(std::move(call));
  emit callsChanged();
}

}  // namespace mw::views::sheets
