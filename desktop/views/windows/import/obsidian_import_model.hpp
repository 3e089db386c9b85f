#pragma once

// The Obsidian import wizard's state: the vault chosen and its check, the
// scanned files and which are ticked, the tracking method, the three
// options, the import and its outcome, and the error alert.
//
// The vault check and the scan block the thread that makes them, so they
// run on a worker thread; only the answer to the latest request is kept.
// "Modify in place" starts off: the import then writes converted copies
// into a folder named after the vault under the notes folder and leaves
// the vault as it was. Switched on, the import first asks, listing the
// files it will rewrite. After a scan only the files not tracked yet are
// ticked. A tree reload that fails after a successful import leaves the
// results on screen with a warning.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/models/obsidian_import.hpp"
#include "desktop/views/windows/discovery/file_picker.hpp"
#include "desktop/views/windows/discovery/tracking_method.hpp"
#include "desktop/views/windows/import/import_core.hpp"
#include "desktop/views/windows/import/import_steps.hpp"

namespace mw::views::import {

inline constexpr std::string_view validate_failed_prefix = "Failed to validate vault: ";
inline constexpr std::string_view scan_failed_prefix = "Failed to scan vault: ";
inline constexpr std::string_view import_failed_prefix = "Import failed: ";
inline constexpr std::string_view reload_failed_prefix =
    "Your notes were imported, but the note tree could not be reloaded: ";

// What the scan asks for.
[[nodiscard]] ffi::FfiScanOptions vault_scan_options();

// The scanned files, in the order the core gave them, with their ticks.
class ObsidianFileList final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role : int {
    PathRole = Qt::UserRole + 1,
    RelativePathRole,
    SizeTextRole,
    ShowsLinkMarkRole,
    LinkCountRole,
    AlreadyTrackedRole,
    IsSelectedRole,
  };

  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  [[nodiscard]] int count() const noexcept { return static_cast<int>(files_.size()); }
  [[nodiscard]] const std::vector<models::ObsidianFile>& files() const noexcept { return files_; }
  [[nodiscard]] const std::set<std::string>& selected() const noexcept { return selected_; }

  void reset(std::vector<models::ObsidianFile> files, std::set<std::string> selected);
  void set_selected(std::set<std::string> selected);
  void toggle(int row);

 signals:
  void countChanged();
  void selectionChanged();

 private:
  std::vector<models::ObsidianFile> files_;
  std::set<std::string> selected_;
};

struct ImportWizardOptions {
  std::shared_ptr<ImportCore> core;
  // Where Browse... gets its folder; none asks nothing.
  std::shared_ptr<discovery::FilePicker> picker;
  // Closes the window: Cancel on the first step, Done on the last.
  std::function<void()> on_close;
};

class ObsidianImportModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int step READ step_number NOTIFY stepChanged)
  Q_PROPERTY(QString stepTitle READ step_title NOTIFY stepChanged)
  Q_PROPERTY(QString stepSubtitle READ step_subtitle NOTIFY stepChanged)
  Q_PROPERTY(QString leftLabel READ left_label NOTIFY stepChanged)
  Q_PROPERTY(QString rightLabel READ right_label NOTIFY stepChanged)
  Q_PROPERTY(bool canGoBack READ can_go_back_now NOTIFY stepChanged)
  Q_PROPERTY(bool canProceed READ can_proceed NOTIFY canProceedChanged)

  Q_PROPERTY(QString vaultPath READ vault_path NOTIFY vaultChanged)
  Q_PROPERTY(bool isValidating READ is_validating NOTIFY vaultChanged)
  Q_PROPERTY(bool hasVaultInfo READ has_vault_info NOTIFY vaultChanged)
  Q_PROPERTY(bool vaultValid READ vault_valid NOTIFY vaultChanged)
  // "12 files in 3 folders", or the reason the folder is no vault.
  Q_PROPERTY(QString vaultStatusText READ vault_status_text NOTIFY vaultChanged)

  Q_PROPERTY(QObject* files READ files_object CONSTANT)
  Q_PROPERTY(int fileCount READ file_count NOTIFY filesChanged)
  Q_PROPERTY(int selectedCount READ selected_count NOTIFY filesChanged)
  Q_PROPERTY(QString selectionText READ selection_text NOTIFY filesChanged)
  Q_PROPERTY(QString selectAllLabel READ select_all_label NOTIFY filesChanged)
  Q_PROPERTY(bool isScanning READ is_scanning NOTIFY isScanningChanged)

  // 0 front matter, 1 HTML comment: the two methods offered here.
  Q_PROPERTY(
      int trackingMethod READ tracking_method_number WRITE set_tracking_method_number NOTIFY trackingMethodChanged)
  Q_PROPERTY(bool convertWikiLinks READ convert_wiki_links WRITE set_convert_wiki_links NOTIFY optionsChanged)
  Q_PROPERTY(bool preserveStructure READ preserve_structure WRITE set_preserve_structure NOTIFY optionsChanged)
  Q_PROPERTY(bool inPlace READ in_place WRITE set_in_place NOTIFY optionsChanged)

  // The question asked before the vault's own files are rewritten.
  Q_PROPERTY(bool confirmingInPlace READ confirming_in_place NOTIFY confirmingInPlaceChanged)
  Q_PROPERTY(QStringList inPlaceFiles READ in_place_files NOTIFY confirmingInPlaceChanged)

  Q_PROPERTY(QString importingText READ importing_text NOTIFY filesChanged)

  Q_PROPERTY(bool hasResult READ has_result NOTIFY resultChanged)
  Q_PROPERTY(QString successText READ success_text NOTIFY resultChanged)
  Q_PROPERTY(QString warningsText READ warnings_text NOTIFY resultChanged)
  Q_PROPERTY(QString failedText READ failed_text NOTIFY resultChanged)
  Q_PROPERTY(QString conversionText READ conversion_text NOTIFY resultChanged)
  // The chosen files the import did not report as failed, and the failures.
  Q_PROPERTY(QStringList importedFiles READ imported_files NOTIFY resultChanged)
  Q_PROPERTY(QStringList failedFiles READ failed_files NOTIFY resultChanged)
  // Each warning with the file it concerns (below the vault when scanned).
  Q_PROPERTY(QStringList warnings READ warnings NOTIFY resultChanged)
  Q_PROPERTY(QString reloadWarning READ reload_warning NOTIFY resultChanged)

  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)

 public:
  explicit ObsidianImportModel(ImportWizardOptions options, QObject* parent = nullptr);
  ~ObsidianImportModel() override;
  ObsidianImportModel(const ObsidianImportModel&) = delete;
  ObsidianImportModel& operator=(const ObsidianImportModel&) = delete;

  [[nodiscard]] ImportStep step() const noexcept { return step_; }
  [[nodiscard]] int step_number() const noexcept { return static_cast<int>(step_); }
  [[nodiscard]] QString step_title() const;
  [[nodiscard]] QString step_subtitle() const;
  [[nodiscard]] QString left_label() const;
  [[nodiscard]] QString right_label() const;
  [[nodiscard]] bool can_go_back_now() const noexcept { return can_go_back(step_); }
  [[nodiscard]] bool can_proceed() const noexcept;

  [[nodiscard]] QString vault_path() const { return QString::fromStdString(vault_path_); }
  [[nodiscard]] bool is_validating() const noexcept { return is_validating_; }
  [[nodiscard]] bool has_vault_info() const noexcept { return vault_info_.has_value(); }
  [[nodiscard]] bool vault_valid() const noexcept { return vault_info_ && vault_info_->is_valid; }
  [[nodiscard]] QString vault_status_text() const;

  [[nodiscard]] ObsidianFileList& list() noexcept { return list_; }
  [[nodiscard]] QObject* files_object() { return &list_; }
  [[nodiscard]] int file_count() const noexcept { return list_.count(); }
  [[nodiscard]] int selected_count() const noexcept { return static_cast<int>(list_.selected().size()); }
  [[nodiscard]] QString selection_text() const;
  [[nodiscard]] QString select_all_label() const;
  [[nodiscard]] bool is_scanning() const noexcept { return is_scanning_; }

  [[nodiscard]] discovery::TrackingMethod tracking_method() const noexcept { return method_; }
  [[nodiscard]] int tracking_method_number() const noexcept { return static_cast<int>(method_); }
  void set_tracking_method_number(int number);
  [[nodiscard]] bool convert_wiki_links() const noexcept { return options_.convert_wiki_links; }
  void set_convert_wiki_links(bool on);
  [[nodiscard]] bool preserve_structure() const noexcept { return options_.preserve_structure; }
  void set_preserve_structure(bool on);
  [[nodiscard]] bool in_place() const noexcept { return options_.in_place; }
  void set_in_place(bool on);

  [[nodiscard]] bool confirming_in_place() const noexcept { return confirming_in_place_; }
  [[nodiscard]] QStringList in_place_files() const { return in_place_files_; }
  [[nodiscard]] QString importing_text() const;

  [[nodiscard]] bool has_result() const noexcept { return result_.has_value(); }
  [[nodiscard]] const std::optional<models::ObsidianImportResult>& result() const noexcept { return result_; }
  [[nodiscard]] QString success_text() const;
  [[nodiscard]] QString warnings_text() const;
  [[nodiscard]] QString failed_text() const;
  [[nodiscard]] QString conversion_text() const;
  [[nodiscard]] QStringList imported_files() const { return imported_files_; }
  [[nodiscard]] QStringList failed_files() const { return failed_files_; }
  [[nodiscard]] QStringList warnings() const { return warnings_; }
  [[nodiscard]] QString reload_warning() const { return reload_warning_; }

  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }

  // Browse...: the folder chosen is checked.
  Q_INVOKABLE void browse();
  // The footer's right and left buttons.
  Q_INVOKABLE void goNext();
  Q_INVOKABLE void goBack();
  Q_INVOKABLE void toggleSelectAll();
  Q_INVOKABLE void toggleSelection(int row);
  // The in-place question's answers.
  Q_INVOKABLE void confirmInPlace();
  Q_INVOKABLE void cancelInPlace();
  // The error alert's OK, or the alert closed any other way.
  Q_INVOKABLE void dismissError();

  // The work behind the buttons, each ending once its result is applied.
  QCoro::Task<void> choose_vault(std::string path);
  QCoro::Task<void> next();
  QCoro::Task<void> confirm_in_place();

 signals:
  void stepChanged();
  void canProceedChanged();
  void vaultChanged();
  void filesChanged();
  void isScanningChanged();
  void trackingMethodChanged();
  void optionsChanged();
  void confirmingInPlaceChanged();
  void resultChanged();
  void errorMessageChanged();

 private:
  static QCoro::Task<void> validate_run(QPointer<ObsidianImportModel> self, std::shared_ptr<ImportCore> core,
                                        std::string path, int generation);
  static QCoro::Task<void> scan_run(QPointer<ObsidianImportModel> self, std::shared_ptr<ImportCore> core,
                                    std::string path, int generation);
  static QCoro::Task<void> import_run(QPointer<ObsidianImportModel> self, std::shared_ptr<ImportCore> core,
                                      std::string path, std::vector<std::string> files, ffi::FfiImportOptions options);
  static QCoro::Task<void> nothing();

  QCoro::Task<void> start_import();
  void set_step(ImportStep step);
  void set_validating(bool validating);
  void set_scanning(bool scanning);
  void set_error(std::string message);
  void set_confirming(bool confirming);
  void apply_result(models::ObsidianImportResult result, const std::vector<std::string>& imported_paths);
  void close_window();

  ImportWizardOptions wizard_;
  ImportStep step_ = ImportStep::selectVault;
  std::string vault_path_;
  std::optional<models::VaultInfo> vault_info_;
  bool is_validating_ = false;
  int validation_generation_ = 0;
  ObsidianFileList list_;
  bool is_scanning_ = false;
  int scan_generation_ = 0;
  discovery::TrackingMethod method_ = discovery::TrackingMethod::frontmatter;
  models::ObsidianImportOptions options_{.convert_wiki_links = true, .preserve_structure = true, .in_place = false};
  bool confirming_in_place_ = false;
  QStringList in_place_files_;
  std::optional<models::ObsidianImportResult> result_;
  QStringList imported_files_;
  QStringList failed_files_;
  QStringList warnings_;
  QString reload_warning_;
  std::optional<QString> error_message_;
};

}  // namespace mw::views::import
