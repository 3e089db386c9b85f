#pragma once

// The kit gallery's page of the tracked files' problem sheets: a presenter
// that records each call and answers success, or failure while
// `failCalls` is on. Its sample paths are real files in a folder of its
// own under the system's temporary folder, removed with the host: a
// configuration file, one tracked path that is missing, and one that the
// page can create again to show the row that refuses to forget it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <vector>

#include "desktop/state/providers/provider_result.hpp"
#include "desktop/views/sheets/files/orphaned_paths_controller.hpp"
#include "desktop/views/sheets/files/parse_error_controller.hpp"

namespace mw::views::sheets {

class FileProblemsGalleryHost : public QObject {
  Q_OBJECT
  // The open sheets, children of this object; a new open replaces them.
  Q_PROPERTY(QObject* orphanedPathsSheet READ orphaned_paths_sheet NOTIFY sheetsChanged)
  Q_PROPERTY(QObject* parseErrorSheet READ parse_error_sheet NOTIFY sheetsChanged)
  // Each callback as it came: "onRemove <path>", "onRepair <path>",
  // "onIgnore <path>", "onDismiss Missing Files Detected" or
  // "onDismiss Malformed Frontmatter".
  Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
  Q_PROPERTY(bool failCalls READ fail_calls WRITE set_fail_calls NOTIFY failCallsChanged)
  Q_PROPERTY(QString folder READ folder CONSTANT)
  // The sample's path that `recreateFile` brings back.
  Q_PROPERTY(QString recreatablePath READ recreatable_path CONSTANT)
  Q_PROPERTY(bool recreated READ recreated NOTIFY recreatedChanged)

 public:
  // Opens both sheets over the sample.
  explicit FileProblemsGalleryHost(QObject* parent = nullptr);

  [[nodiscard]] QObject* orphaned_paths_sheet() const { return orphaned_.data(); }
  [[nodiscard]] QObject* parse_error_sheet() const { return parse_error_.data(); }
  [[nodiscard]] QStringList calls() const { return calls_; }
  [[nodiscard]] bool fail_calls() const noexcept { return fail_calls_; }
  void set_fail_calls(bool fail);
  [[nodiscard]] QString folder() const { return folder_.path(); }
  [[nodiscard]] QString recreatable_path() const;
  [[nodiscard]] bool recreated() const;
  // The sample's tracked paths that are missing, as the sheet gets them.
  [[nodiscard]] std::vector<OrphanedPath> sample_orphaned_paths() const;
  [[nodiscard]] ParseError sample_parse_error() const;

  Q_INVOKABLE void openOrphanedPaths();
  // Entries as maps of id, path and configFile.
  Q_INVOKABLE void openOrphanedPathsFor(const QVariantList& entries);
  Q_INVOKABLE void openParseError();
  Q_INVOKABLE void openParseErrorFor(const QString& path, const QString& message);
  // Writes the recreatable file again; false when it could not.
  Q_INVOKABLE bool recreateFile();
  Q_INVOKABLE void clearCalls();

 signals:
  void sheetsChanged();
  void callsChanged();
  void failCallsChanged();
  void recreatedChanged();

 private:
  static state::ProviderTask<void> answer(QPointer<FileProblemsGalleryHost> self, QString call);
  void open_orphaned_paths(std::vector<OrphanedPath> entries);
  void open_parse_error(ParseError error);
  void record(QString call);
  [[nodiscard]] QString config_file() const;

  QTemporaryDir folder_;
  QPointer<OrphanedPathsController> orphaned_;
  QPointer<ParseErrorController> parse_error_;
  QStringList calls_;
  bool fail_calls_ = false;
  int opened_ = 0;
};

}  // namespace mw::views::sheets
