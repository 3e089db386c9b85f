/*
 * Keeps the discovery window's list of files and runs the slow work behind its buttons as
 * coroutines. Picking, scanning and preview reading go to work::run_blocking with their own copies
 * of what they need; the results come back through the model, which alone changes the list.
 * DiscoveredFileList holds the records, the paths already listed and a separate copy of the
 * previewed record, and its signals are passed on by DiscoveryWindowModel. Each public action sets
 * its state, such as the scan count or the tracking flag, before its run starts, and the run
 * undoes it after its await.
 */
#include "desktop/views/windows/discovery/discovery_window_model.hpp"

#include <QModelIndex>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/windows/discovery/discovery_scan.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::views::discovery {

using state::bound;

// Named, not anonymous: the coroutine frames hold what these return.
namespace discovery_window_jobs {

namespace fs = std::filesystem;

// Takes its arguments by value, so the job works on its own set of listed paths while the list may
// grow.
std::vector<DiscoveredFile> collect_picked(std::vector<fs::path> picked, std::set<fs::path> listed) {
  return collect_picked_files(picked, listed);
}

// The shared pointer keeps the flag alive through the walk, even when the model that raises it is
// already destroyed.
std::optional<ScanResult> scan(fs::path folder, std::set<fs::path> listed, std::shared_ptr<std::atomic<bool>> cancel) {
  return scan_folder(folder, listed, *cancel);
}

std::string preview(fs::path path) { return read_preview(path); }

}  // namespace discovery_window_jobs

namespace {

QString window_text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---- the list ----

DiscoveredFileList::DiscoveredFileList(QLocale locale, FileDates dates, QObject* parent)
    : QAbstractListModel(parent), locale_(std::move(locale)), dates_(std::move(dates)) {}

// A flat list: a valid parent is a row, and rows have no children.
int DiscoveredFileList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant DiscoveredFileList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const DiscoveredFile& file = files_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case FileIdRole:
      return window_text(file.id);
    case Qt::DisplayRole:
    case NameRole:
      return window_text(file.file_name());
    case FolderRole:
      return window_text(file.folder_path());
    case PathRole:
      return window_text(file.path.string());
    case SizeTextRole:
      return size_text(file.size, locale_);
    case DateTextRole:
      return dates_.format(file.modified_date);
    case IsSelectedRole:
      return file.is_selected;
    case IsLinkRole:
      return file.is_symbolic_link;
    case IsPreviewedRole:
      return previewed_.has_value() && *previewed_ == file;
    default:
      return {};
  }
}

QHash<int, QByteArray> DiscoveredFileList::roleNames() const {
  return {
      {FileIdRole, "fileId"},           {NameRole, "name"},
      {FolderRole, "folder"},           {PathRole, "path"},
      {SizeTextRole, "sizeText"},       {DateTextRole, "dateText"},
      {IsSelectedRole, "isSelected"},   {IsLinkRole, "isLink"},
      {IsPreviewedRole, "isPreviewed"},
  };
}

// The pointer leads into `files_`, so it must not be kept across an append, which may move the
// records.
const DiscoveredFile* DiscoveredFileList::find(const std::string& id) const {
  const auto row = row_of(id);
  return row ? &files_[static_cast<std::size_t>(*row)] : nullptr;
}

// The stored row numbers hold only while rows are neither removed nor reordered; append adds new
// ones at the end.
std::optional<int> DiscoveredFileList::row_of(const std::string& id) const {
  const auto found = rows_by_id_.find(id);
  if (found == rows_by_id_.end()) return std::nullopt;
  return static_cast<int>(found->second);
}

// Adds the files not yet listed and returns how many. With a already listed, the input a, b, b, c
// adds b and c and returns 2.
int DiscoveredFileList::append(std::vector<DiscoveredFile> files) {
  // Two picks or scans under way at once each left out only what was
  // listed when it started.
  std::vector<DiscoveredFile> fresh;
  fresh.reserve(files.size());
  std::set<std::filesystem::path> taken;
  for (auto& file : files) {
    // The first test drops what is already listed, the second a repeat within this batch, as
    // insert reports false for a path it already holds.
    if (listed_.contains(file.path) || !taken.insert(file.path).second) continue;
    fresh.push_back(std::move(file));
  }
  // Must return before beginInsertRows, whose last row is inclusive: with no new files it would
  // lie before the first.
  if (fresh.empty()) return 0;
  const int first = count();
  // With 3 rows listed and 2 new ones, the range is 3 to 4.
  beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
  for (auto& file : fresh) {
    // The size before push_back is the new record's row. The id and path have to be stored before
    // the record is moved from.
    rows_by_id_[file.id] = files_.size();
    listed_.insert(file.path);
    files_.push_back(std::move(file));
  }
  endInsertRows();
  emit countChanged();
  recount();
  return static_cast<int>(fresh.size());
}

// Returns true only when the tick changed. Ticking is refused for a record that cannot be
// selected; removing a tick is not.
bool DiscoveredFileList::set_selected(int row, bool selected) {
  if (row < 0 || row >= count()) return false;
  DiscoveredFile& file = files_[static_cast<std::size_t>(row)];
  if (selected && !file.can_select()) return false;
  if (file.is_selected == selected) return false;
  file.is_selected = selected;
  row_changed(row);
  recount();
  return true;
}

// Matches records by path text, the form in which plan_tracking sent them, then stores the method
// and clears the tick. The count is taken once, after all rows.
void DiscoveredFileList::mark_tracked(const std::vector<std::string>& paths, TrackingMethod method) {
  if (paths.empty()) return;
  const std::set<std::string> tracked(paths.begin(), paths.end());
  for (std::size_t row = 0; row < files_.size(); ++row) {
    DiscoveredFile& file = files_[row];
    if (!tracked.contains(file.path.string())) continue;
    file.existing_tracking_method = method;
    file.is_selected = false;
    row_changed(static_cast<int>(row));
  }
  recount();
}

bool DiscoveredFileList::set_all_selected(bool selected) {
  bool changed = false;
  for (auto& file : files_) {
    // Selecting all also clears the tick of a record that cannot be selected, as its wanted state
    // is false either way.
    const bool wanted = selected && file.can_select();
    if (file.is_selected == wanted) continue;
    file.is_selected = wanted;
    changed = true;
  }
  if (!changed) return false;
  // One signal covers the whole list instead of one per changed row. A change was found, so there
  // is at least one row and both indexes are valid.
  emit dataChanged(index(0), index(count() - 1), {IsSelectedRole, IsPreviewedRole});
  recount();
  return true;
}

// Both the row losing the preview and the one gaining it must be redrawn, so the old row is looked
// up before the copy is replaced. A record that is not listed has no row and is passed over.
void DiscoveredFileList::set_previewed(std::optional<DiscoveredFile> copy) {
  std::optional<int> before = previewed_ ? row_of(previewed_->id) : std::nullopt;
  previewed_ = std::move(copy);
  std::optional<int> after = previewed_ ? row_of(previewed_->id) : std::nullopt;
  for (const auto row : {before, after}) {
    if (row) emit dataChanged(index(*row), index(*row), {IsPreviewedRole});
  }
}

// Writes the text to the previewed copy and to the listed record. The record's text is what a
// later preview of the same row starts with, since a file is not read a second time.
void DiscoveredFileList::set_preview_text(const std::string& id, const std::string& text) {
  if (previewed_ && previewed_->id == id) previewed_->preview = text;
  if (const auto row = row_of(id)) {
    files_[static_cast<std::size_t>(*row)].preview = text;
    row_changed(*row);
  }
}

void DiscoveredFileList::row_changed(int row) { emit dataChanged(index(row), index(row)); }

// Counts afresh from the records, so each method that changes ticks has to call it; the signal
// goes out only when the total differs.
void DiscoveredFileList::recount() {
  const int ticked =
      static_cast<int>(std::count_if(files_.begin(), files_.end(), [](const auto& file) { return file.is_selected; }));
  if (ticked == selected_count_) return;
  selected_count_ = ticked;
  emit selectedCountChanged();
}

// ---- the window ----

DiscoveryWindowModel::DiscoveryWindowModel(DiscoveryWindowOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), list_(options_.locale, options_.dates, this) {
  connect(&list_, &DiscoveredFileList::countChanged, this, &DiscoveryWindowModel::filesChanged);
  // Whether tracking is possible is announced from two places, here for the ticks and in
  // set_tracking for a run starting or ending.
  connect(&list_, &DiscoveredFileList::selectedCountChanged, this, [this] {
    emit selectedCountChanged();
    emit canTrackChanged();
  });
}

// Asks scans still walking to stop, without waiting for them; they share ownership of the flag, so
// it outlives this model.
DiscoveryWindowModel::~DiscoveryWindowModel() { cancel_->store(true); }

QString DiscoveryWindowModel::file_count_text() const { return QStringLiteral("Files (%1)").arg(file_count()); }

// Gives "No files selected", "1 file selected" or "3 files selected".
QString DiscoveryWindowModel::selection_summary() const {
  const int count = selected_count();
  if (count == 0) return QStringLiteral("No files selected");
  return QStringLiteral("%1 file%2 selected").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString DiscoveryWindowModel::preview_path() const {
  return list_.previewed() ? window_text(list_.previewed()->path.string()) : QString();
}

QString DiscoveryWindowModel::preview_text() const {
  return list_.previewed() ? window_text(list_.previewed()->preview) : QString();
}

void DiscoveryWindowModel::set_selected_tracking_method(TrackingMethod method) {
  if (method == method_) return;
  method_ = method;
  emit selectedTrackingMethodChanged();
}

// Compares the number with the known methods instead of casting it, so a number that fits none
// leaves the choice as it was.
void DiscoveryWindowModel::set_selected_tracking_method_number(int number) {
  for (const TrackingMethod method : all_tracking_methods) {
    if (static_cast<int>(method) == number) set_selected_tracking_method(method);
  }
}

QString DiscoveryWindowModel::selected_method_name() const { return QString::fromUtf8(display_name(method_)); }

QString DiscoveryWindowModel::selected_method_icon() const { return QString::fromUtf8(icon(method_)); }

void DiscoveryWindowModel::set_showing_tracking_method_sheet(bool shown) {
  if (shown == showing_sheet_) return;
  showing_sheet_ = shown;
  emit showingTrackingMethodSheetChanged();
}

void DiscoveryWindowModel::pickFiles() {
  if (!options_.picker) return;
  // The picker may answer after the window has closed, so the callback holds a guarded pointer and
  // does nothing once the model is gone.
  QPointer<DiscoveryWindowModel> self(this);
  options_.picker->pick_files(*this, [self](std::vector<std::filesystem::path> paths) {
    if (self) (void)self->add_files(std::move(paths));
  });
}

void DiscoveryWindowModel::scanFolder() {
  if (!options_.picker) return;
  QPointer<DiscoveryWindowModel> self(this);
  options_.picker->pick_folder(*this, [self](std::filesystem::path folder) {
    if (self) (void)self->scan(std::move(folder));
  });
}

void DiscoveryWindowModel::selectAll() { list_.set_all_selected(true); }

void DiscoveryWindowModel::deselectAll() { list_.set_all_selected(false); }

void DiscoveryWindowModel::setSelected(int row, bool selected) { list_.set_selected(row, selected); }

// Goes through set_selected, so a record that cannot be ticked stays unticked here too.
void DiscoveryWindowModel::toggleSelected(int row) {
  if (row < 0 || row >= list_.count()) return;
  list_.set_selected(row, !list_.files()[static_cast<std::size_t>(row)].is_selected);
}

void DiscoveryWindowModel::previewRow(int row) {
  if (row < 0 || row >= list_.count()) return;
  preview(list_.files()[static_cast<std::size_t>(row)]);
}

void DiscoveryWindowModel::openTrackingMethodSheet() {
  if (can_track()) set_showing_tracking_method_sheet(true);
}

void DiscoveryWindowModel::trackFiles() {
  set_showing_tracking_method_sheet(false);
  (void)track_selected();
}

void DiscoveryWindowModel::cancelTrackingMethodSheet() { set_showing_tracking_method_sheet(false); }

void DiscoveryWindowModel::cancel() { close_window(); }

// Clearing the message also lets the same text be announced again, since set_error stays silent
// while an equal one is held.
void DiscoveryWindowModel::dismissError() {
  if (!error_message_) return;
  error_message_.reset();
  emit errorMessageChanged();
}

QCoro::Task<void> DiscoveryWindowModel::add_files(std::vector<std::filesystem::path> paths) {
  return add_run(QPointer<DiscoveryWindowModel>(this), std::move(paths));
}

// Clears the previous notice and counts the scan before it starts, so the window shows it as
// running at once. scan_run takes the count back when it ends.
QCoro::Task<void> DiscoveryWindowModel::scan(std::filesystem::path folder) {
  set_cap_notice({});
  set_scans_running(scans_running_ + 1);
  return scan_run(QPointer<DiscoveryWindowModel>(this), std::move(folder), cancel_);
}

// The flag is raised before the run begins, so a second call while one is under way gets a
// finished task and registers nothing twice.
QCoro::Task<void> DiscoveryWindowModel::track_selected() {
  if (is_tracking_ || !options_.target) return nothing();
  set_tracking(true);
  return track_run(QPointer<DiscoveryWindowModel>(this));
}

// Gives callers a task they can await even when there is no work.
QCoro::Task<void> DiscoveryWindowModel::nothing() { co_return; }

QCoro::Task<void> DiscoveryWindowModel::add_run(QPointer<DiscoveryWindowModel> self,
                                                std::vector<std::filesystem::path> paths) {
  // The listed paths are copied now, on the model's thread; the job never reads the live list.
  auto collecting = work::run_blocking([paths = std::move(paths), listed = self->list_.listed_paths()] {
    return discovery_window_jobs::collect_picked(paths, listed);
  });
  // What follows uses `self` without testing it, so it relies on bound not to resume once the
  // model is gone. The other runs do the same.
  std::vector<DiscoveredFile> files = co_await bound(self, collecting);
  self->append(std::move(files));
}

QCoro::Task<void> DiscoveryWindowModel::scan_run(QPointer<DiscoveryWindowModel> self, std::filesystem::path folder,
                                                 std::shared_ptr<std::atomic<bool>> cancel) {
  auto scanning = work::run_blocking([folder = std::move(folder), listed = self->list_.listed_paths(), cancel] {
    return discovery_window_jobs::scan(folder, listed, cancel);
  });
  std::optional<ScanResult> found = co_await bound(self, scanning);
  // No result means the folder could not be walked. An empty result is a successful scan that
  // found nothing new and raises no error.
  if (!found) {
    self->set_error(std::string(scan_failed_message));
  } else {
    if (found->reached_cap) self->set_cap_notice(QString::fromStdString(scan_cap_notice()));
    self->append(std::move(found->files));
  }
  // Reached after failure and success alike; leaving it out on either path would keep the window
  // scanning for good.
  self->set_scans_running(self->scans_running_ - 1);
}

QCoro::Task<void> DiscoveryWindowModel::track_run(QPointer<DiscoveryWindowModel> self) {
  // The run gets its own copy of the records and a share of the target, so ticks changed while it
  // waits do not alter what is sent.
  TrackingOutcome outcome = co_await bound(
      self, track_selected_files(self->options_.target, self->list_.files(), self->method_, self->options_.find_root));
  // What was tracked is not offered again: Track (or Return) a second time
  // has only what is left.
  self->list_.mark_tracked(outcome.tracked_paths, self->method_);
  // Comes after mark_tracked, so the ticks of tracked files are already cleared when
  // canTrackChanged goes out.
  self->set_tracking(false);
  if (outcome.error_message) self->set_error(*outcome.error_message);
  // Last: closing may take this model with the window.
  if (outcome.close_window) self->close_window();
}

// Id and path are passed by value, because another row may be previewed while the file is read.
QCoro::Task<void> DiscoveryWindowModel::preview_run(QPointer<DiscoveryWindowModel> self, std::string id,
                                                    std::filesystem::path path) {
  auto reading = work::run_blocking([path = std::move(path)] { return discovery_window_jobs::preview(path); });
  std::string text = co_await bound(self, reading);
  self->previews_reading_.erase(id);
  // Noted as read even when the text is empty, so a file with no usable preview is not opened
  // again each time its row is shown.
  self->previews_read_.insert(id);
  const bool shown = self->list_.previewed() && self->list_.previewed()->id == id;
  self->list_.set_preview_text(id, text);
  // The text is stored whichever row is shown, but the preview pane is told only when this file is
  // still the one in it.
  if (shown) emit self->previewChanged();
}

// The first listed file is previewed when nothing is yet; later additions leave the current
// preview alone.
void DiscoveryWindowModel::append(std::vector<DiscoveredFile> files) {
  list_.append(std::move(files));
  if (!list_.previewed() && list_.count() > 0) preview(list_.files().front());
}

// Shows what the copy already holds, then starts a read if needed. On a first preview the signal
// therefore goes out twice, the second time from preview_run with the text.
void DiscoveryWindowModel::preview(std::optional<DiscoveredFile> copy) {
  list_.set_previewed(std::move(copy));
  emit previewChanged();
  read_preview_if_needed();
}

void DiscoveryWindowModel::read_preview_if_needed() {
  const auto& copy = list_.previewed();
  if (!copy || copy->is_symbolic_link) return;
  // The two sets keep one file from being read twice, whether its reading is finished or under
  // way. The id is added before the run starts, so returning to the row in the meantime starts no
  // second one.
  if (previews_read_.contains(copy->id) || previews_reading_.contains(copy->id)) return;
  previews_reading_.insert(copy->id);
  (void)preview_run(QPointer<DiscoveryWindowModel>(this), copy->id, copy->path);
}

void DiscoveryWindowModel::set_error(std::string message) {
  QString text = QString::fromStdString(message);
  if (error_message_ == text) return;
  error_message_ = std::move(text);
  emit errorMessageChanged();
}

// Scans can overlap, so they are counted, and the signal goes out only when is_scanning gives a
// different answer than before.
void DiscoveryWindowModel::set_scans_running(int running) {
  const bool was = is_scanning();
  scans_running_ = std::max(0, running);
  if (was != is_scanning()) emit isScanningChanged();
}

void DiscoveryWindowModel::set_tracking(bool tracking) {
  if (tracking == is_tracking_) return;
  is_tracking_ = tracking;
  emit isTrackingChanged();
  emit canTrackChanged();
}

void DiscoveryWindowModel::set_cap_notice(QString notice) {
  if (notice == cap_notice_) return;
  cap_notice_ = std::move(notice);
  emit capNoticeChanged();
}

// Calls a copy of the callback: freeing the model destroys `options_`, and a std::function must
// not be destroyed while it runs. No member may be touched after the call.
void DiscoveryWindowModel::close_window() {
  // The owner may free this model from its closing.
  const std::function<void()> on_close = options_.on_close;
  if (on_close) on_close();
}

}  // namespace mw::views::discovery
