#pragma once

// The Discover Files window's state: the Markdown files listed for
// tracking, which of them are ticked, the one being previewed, the scan
// under way, the chosen tracking method and its sheet, and the error alert.
//
// Picks and scans run on worker threads and only add: a path already
// listed is never listed again, and results of several picks and scans
// accumulate. The first time the list holds files and none is previewed,
// the first one is; later additions never move the preview. A preview's
// text is read, off the GUI thread, only for the row being previewed, and
// kept with its record. A scan stops at the cap with a notice, and when
// the model goes (the window closed), through a cancel flag the model
// owns. Symbolic links are listed greyed: they cannot be ticked, and
// neither their preview nor their target is ever read.
//
// Tracking goes through the target with the chosen method, one run at a
// time; when it registered at least one file and none failed the window is
// asked to close. Otherwise it stays, the failures (each file's path and
// why) the error alert's text; no action clears an earlier one,
// only the alert's OK does. The tracking method chosen lives as long as the
// model, across openings of its sheet.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "desktop/views/windows/discovery/discovered_file.hpp"
#include "desktop/views/windows/discovery/discovery_tracking.hpp"
#include "desktop/views/windows/discovery/file_picker.hpp"
#include "desktop/views/windows/discovery/tracking_method.hpp"

namespace mw::views::discovery {

// The listed files as the window's list draws them, in list order, with
// the previewed copy: a row is highlighted while that copy equals it, so
// ticking the previewed row takes its highlight away.
class DiscoveredFileList final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role : int {
    FileIdRole = Qt::UserRole + 1,
    NameRole,
    FolderRole,
    PathRole,
    SizeTextRole,
    DateTextRole,
    IsSelectedRole,
    IsLinkRole,
    IsPreviewedRole,
  };

  DiscoveredFileList(QLocale locale, FileDates dates, QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  [[nodiscard]] int count() const noexcept { return static_cast<int>(files_.size()); }
  [[nodiscard]] const std::vector<DiscoveredFile>& files() const noexcept { return files_; }
  [[nodiscard]] const std::set<std::filesystem::path>& listed_paths() const noexcept { return listed_; }
  [[nodiscard]] const DiscoveredFile* find(const std::string& id) const;
  [[nodiscard]] int selected_count() const noexcept { return selected_count_; }
  [[nodiscard]] const std::optional<DiscoveredFile>& previewed() const noexcept { return previewed_; }

  // Appends the records whose paths are not listed yet; answers how many.
  int append(std::vector<DiscoveredFile> files);
  // A link is never ticked; false when nothing changed.
  bool set_selected(int row, bool selected);
  // Every row that can be ticked; false when nothing changed.
  bool set_all_selected(bool selected);
  // The records at `paths` are tracked now, by `method`: unticked, and
  // never ticked again.
  void mark_tracked(const std::vector<std::string>& paths, TrackingMethod method);
  // The copy shown in the preview pane.
  void set_previewed(std::optional<DiscoveredFile> copy);
  // A preview read for the record `id`, kept with it and with the previewed
  // copy of it.
  void set_preview_text(const std::string& id, const std::string& text);

 signals:
  void countChanged();
  void selectedCountChanged();

 private:
  [[nodiscard]] std::optional<int> row_of(const std::string& id) const;
  void row_changed(int row);
  void recount();

  QLocale locale_;
  FileDates dates_;
  std::vector<DiscoveredFile> files_;
  std::unordered_map<std::string, std::size_t> rows_by_id_;
  std::set<std::filesystem::path> listed_;
  std::optional<DiscoveredFile> previewed_;
  int selected_count_ = 0;
};

struct DiscoveryWindowOptions {
  // What tracking goes through; none tracks nothing.
  std::shared_ptr<TrackingTarget> target;
  // Where Browse... and Scan Folder get their answers; none asks nothing.
  std::shared_ptr<FilePicker> picker;
  // Closes the window: Cancel, and after tracking registered a file.
  std::function<void()> on_close;
  // How a file's project is found; detect_project_root unless a test says.
  ProjectRootFinder find_root;
  // How sizes and dates are written.
  QLocale locale;
  FileDates dates;
};

class DiscoveryWindowModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* files READ files_object CONSTANT)
  Q_PROPERTY(int fileCount READ file_count NOTIFY filesChanged)
  // "Files (N)"
  Q_PROPERTY(QString fileCountText READ file_count_text NOTIFY filesChanged)
  Q_PROPERTY(int selectedCount READ selected_count NOTIFY selectedCountChanged)
  // "No files selected", "1 file selected", "N files selected".
  Q_PROPERTY(QString selectionSummary READ selection_summary NOTIFY selectedCountChanged)
  // Track Selected may be pressed: something ticked, no tracking running.
  Q_PROPERTY(bool canTrack READ can_track NOTIFY canTrackChanged)
  Q_PROPERTY(bool isScanning READ is_scanning NOTIFY isScanningChanged)
  Q_PROPERTY(bool isTracking READ is_tracking NOTIFY isTrackingChanged)

  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  // Shown while the last scan stopped at the cap; "" otherwise.
  Q_PROPERTY(QString capNotice READ cap_notice NOTIFY capNoticeChanged)

  // The preview pane: the previewed copy's path and text.
  Q_PROPERTY(bool hasPreview READ has_preview NOTIFY previewChanged)
  Q_PROPERTY(QString previewPath READ preview_path NOTIFY previewChanged)
  Q_PROPERTY(QString previewText READ preview_text NOTIFY previewChanged)

  // The method's case number, 0 to 3 in the sheet's order.
  Q_PROPERTY(int selectedTrackingMethod READ selected_tracking_method_number WRITE set_selected_tracking_method_number
                 NOTIFY selectedTrackingMethodChanged)
  Q_PROPERTY(QString selectedMethodName READ selected_method_name NOTIFY selectedTrackingMethodChanged)
  Q_PROPERTY(QString selectedMethodIcon READ selected_method_icon NOTIFY selectedTrackingMethodChanged)
  Q_PROPERTY(bool showingTrackingMethodSheet READ showing_tracking_method_sheet WRITE set_showing_tracking_method_sheet
                 NOTIFY showingTrackingMethodSheetChanged)

 public:
  explicit DiscoveryWindowModel(DiscoveryWindowOptions options, QObject* parent = nullptr);
  // Stops a scan under way.
  ~DiscoveryWindowModel() override;
  DiscoveryWindowModel(const DiscoveryWindowModel&) = delete;
  DiscoveryWindowModel& operator=(const DiscoveryWindowModel&) = delete;

  [[nodiscard]] DiscoveredFileList& list() noexcept { return list_; }
  [[nodiscard]] const DiscoveredFileList& list() const noexcept { return list_; }
  [[nodiscard]] QObject* files_object() { return &list_; }
  [[nodiscard]] int file_count() const noexcept { return list_.count(); }
  [[nodiscard]] QString file_count_text() const;
  [[nodiscard]] int selected_count() const noexcept { return list_.selected_count(); }
  [[nodiscard]] QString selection_summary() const;
  [[nodiscard]] bool can_track() const noexcept { return selected_count() > 0 && !is_tracking_; }
  [[nodiscard]] bool is_scanning() const noexcept { return scans_running_ > 0; }
  [[nodiscard]] bool is_tracking() const noexcept { return is_tracking_; }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] QString cap_notice() const { return cap_notice_; }
  [[nodiscard]] bool has_preview() const noexcept { return list_.previewed().has_value(); }
  [[nodiscard]] QString preview_path() const;
  [[nodiscard]] QString preview_text() const;
  [[nodiscard]] TrackingMethod selected_tracking_method() const noexcept { return method_; }
  void set_selected_tracking_method(TrackingMethod method);
  [[nodiscard]] int selected_tracking_method_number() const noexcept { return static_cast<int>(method_); }
  void set_selected_tracking_method_number(int number);
  [[nodiscard]] QString selected_method_name() const;
  [[nodiscard]] QString selected_method_icon() const;
  [[nodiscard]] bool showing_tracking_method_sheet() const noexcept { return showing_sheet_; }
  void set_showing_tracking_method_sheet(bool shown);

  // Browse...: the picked files are listed once chosen.
  Q_INVOKABLE void pickFiles();
  // Scan Folder: the chosen folder is scanned.
  Q_INVOKABLE void scanFolder();
  Q_INVOKABLE void selectAll();
  Q_INVOKABLE void deselectAll();
  // A row's checkbox.
  Q_INVOKABLE void setSelected(int row, bool selected);
  Q_INVOKABLE void toggleSelected(int row);
  // A tap on a row: a copy of it is previewed.
  Q_INVOKABLE void previewRow(int row);
  // Track Selected: the sheet opens while anything is ticked.
  Q_INVOKABLE void openTrackingMethodSheet();
  // The sheet's Track Files: it closes and the ticked files are tracked.
  Q_INVOKABLE void trackFiles();
  // The sheet's Cancel.
  Q_INVOKABLE void cancelTrackingMethodSheet();
  // The window's Cancel.
  Q_INVOKABLE void cancel();
  // The error alert's OK, or the alert closed any other way.
  Q_INVOKABLE void dismissError();

  // The work behind the buttons, each ending once its result is applied.
  QCoro::Task<void> add_files(std::vector<std::filesystem::path> paths);
  QCoro::Task<void> scan(std::filesystem::path folder);
  QCoro::Task<void> track_selected();

 signals:
  void filesChanged();
  void selectedCountChanged();
  void canTrackChanged();
  void isScanningChanged();
  void isTrackingChanged();
  void errorMessageChanged();
  void capNoticeChanged();
  void previewChanged();
  void selectedTrackingMethodChanged();
  void showingTrackingMethodSheetChanged();

 private:
  static QCoro::Task<void> add_run(QPointer<DiscoveryWindowModel> self, std::vector<std::filesystem::path> paths);
  static QCoro::Task<void> scan_run(QPointer<DiscoveryWindowModel> self, std::filesystem::path folder,
                                    std::shared_ptr<std::atomic<bool>> cancel);
  static QCoro::Task<void> track_run(QPointer<DiscoveryWindowModel> self);
  static QCoro::Task<void> preview_run(QPointer<DiscoveryWindowModel> self, std::string id, std::filesystem::path path);
  static QCoro::Task<void> nothing();

  // Appends what is new, then previews the first listed file when none is.
  void append(std::vector<DiscoveredFile> files);
  void preview(std::optional<DiscoveredFile> copy);
  // Starts the read of the previewed copy's text unless it is had or
  // under way; none for a link.
  void read_preview_if_needed();
  void set_error(std::string message);
  void set_scans_running(int running);
  void set_tracking(bool tracking);
  void set_cap_notice(QString notice);
  void close_window();

  DiscoveryWindowOptions options_;
  DiscoveredFileList list_;
  // Raised when the model goes; every scan it started reads it.
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  int scans_running_ = 0;
  bool is_tracking_ = false;
  std::optional<QString> error_message_;
  QString cap_notice_;
  TrackingMethod method_ = TrackingMethod::frontmatter;
  bool showing_sheet_ = false;
  // Records whose preview was read, and those being read, by id.
  std::unordered_set<std::string> previews_read_;
  std::unordered_set<std::string> previews_reading_;
};

}  // namespace mw::views::discovery
