#pragma once

// The kit gallery's folder details page: a small three-level sample
// notebook made in the real notebook (kept and reused once made), and the
// details sheet of its deepest folder. The host presents the sheet: Done
// closes it, and showing it again makes a new sheet, which loads again. It
// is also the sheet's provider, passing each call on to the application
// state and naming it in `calls`; while `failCounts` is on, the note count
// fails instead, so that the page shows the sheet's error view.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

#include "desktop/state/app_state.hpp"
#include "desktop/state/providers/directory_info_provider.hpp"
#include "desktop/views/sheets/files/directory_info_controller.hpp"

namespace mw::views::sheets {

class DirectoryInfoGalleryHost final : public QObject, public state::DirectoryInfoDataProvider {
  Q_OBJECT
  // The open sheet; null before one is shown and once it closed.
  Q_PROPERTY(QObject* sheet READ sheet NOTIFY sheetChanged)
  // Empty, the adding_status, the shown folder, or what went wrong.
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  // Each provider call ("fetchNotes(<id>)"…) and each "onDismiss", oldest
  // first.
  Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
  Q_PROPERTY(bool failCounts READ fail_counts WRITE set_fail_counts NOTIFY failCountsChanged)

 public:
  static constexpr const char* adding_status = "Adding the sample folders…";
  // From the root down: the deepest is the one described.
  static constexpr const char* sample_folder_names[] = {"Sample Library", "Fiction", "Short Stories"};

  explicit DirectoryInfoGalleryHost(state::AppState& state, QObject* parent = nullptr);
  ~DirectoryInfoGalleryHost() override;
  DirectoryInfoGalleryHost(const DirectoryInfoGalleryHost&) = delete;
  DirectoryInfoGalleryHost& operator=(const DirectoryInfoGalleryHost&) = delete;

  [[nodiscard]] QObject* sheet() const { return sheet_.data(); }
  [[nodiscard]] DirectoryInfoController* info_sheet() const { return sheet_.data(); }
  [[nodiscard]] QString status() const { return status_; }
  [[nodiscard]] QStringList calls() const { return calls_; }
  [[nodiscard]] bool fail_counts() const noexcept { return fail_counts_; }
  void set_fail_counts(bool fail);

  // Makes the sample folders that are missing, then shows the deepest one's
  // sheet in place of an open one.
  Q_INVOKABLE void showSample();
  Q_INVOKABLE void clearCalls();

  state::ProviderTask<std::vector<models::Note>> fetch_notes_in_directory(std::string directory_id) override;
  state::ProviderTask<std::vector<models::Directory>> fetch_subdirectories_in_directory(
      std::string directory_id) override;
  state::ProviderTask<std::optional<models::Directory>> fetch_directory(std::string id) override;

 signals:
  void sheetChanged();
  void statusChanged();
  void callsChanged();
  void failCountsChanged();

 private:
  static QCoro::Task<void> run_show(QPointer<DirectoryInfoGalleryHost> self, state::AppState* state);
  void show_sheet(const models::Directory& folder);
  void close_sheet();
  void record(const char* call, const std::string& argument);
  void set_status(QString status);

  state::AppState& state_;
  // A child of this object.
  QPointer<DirectoryInfoController> sheet_;
  QString status_;
  QStringList calls_;
  bool fail_counts_ = false;
  bool adding_ = false;
};

}  // namespace mw::views::sheets
