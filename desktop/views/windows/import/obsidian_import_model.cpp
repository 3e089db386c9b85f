/*
 * Drives the Obsidian import wizard from choosing a vault to showing the outcome. Button handlers
 * change state at once on the calling thread, then hand slow work to static coroutines that hold a
 * QPointer to the model and their own copies of the inputs. Each coroutine checks that the model
 * is still there before writing its answer back, and the check and the scan also compare a
 * generation number. Ticks live in the file list, whose selection signal the wizard passes on as
 * its own. The import reads the list, the tracking method and the options once, when it starts.
 */
#include "desktop/views/windows/import/obsidian_import_model.hpp"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/views/kit/counted_text.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::views::import {
namespace {

// The length is passed on because a string_view need not end in a null character.
QString text_of(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string error_text(const bridge::CallError& error) { return bridge::to_model(error).description(); }

std::string decimal(std::int64_t number) { return std::to_string(number); }

}  // namespace

// Obsidian keeps its own settings in .obsidian and deleted notes in .trash, so neither folder is
// offered for import.
ffi::FfiScanOptions vault_scan_options() {
  return {.extensions = {"md", "mdx"},
          .exclude_patterns = {".obsidian/**", ".trash/**"},
          .max_file_size = 10'485'760,
          .preview_length = 200};
}

// ---- the file list ----

int ObsidianFileList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

// An index outside the list, such as one held from before a shorter scan, gives an empty QVariant,
// and so does a role not named here.
QVariant ObsidianFileList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const models::ObsidianFile& file = files_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case PathRole:
      return QString::fromStdString(file.path);
    case RelativePathRole:
      return QString::fromStdString(file.relative_path);
    case SizeTextRole:
      return QString::fromStdString(file.formatted_size());
    case ShowsLinkMarkRole:
      return file.needs_conversion();
    case LinkCountRole:
      return QString::fromStdString(decimal(file.wiki_link_count));
    case AlreadyTrackedRole:
      return file.has_marblewick_meta;
    case IsSelectedRole:
      return selected_.contains(file.path);
    default:
      return {};
  }
}

// QML delegates read the roles by these names, so a new role needs an entry here as well as a case
// in data().
QHash<int, QByteArray> ObsidianFileList::roleNames() const {
  return {{PathRole, "path"},
          {RelativePathRole, "relativePath"},
          {SizeTextRole, "sizeText"},
          {ShowsLinkMarkRole, "showsLinkMark"},
          {LinkCountRole, "linkCount"},
          {AlreadyTrackedRole, "alreadyTracked"},
          {IsSelectedRole, "isSelected"}};
}

void ObsidianFileList::reset(std::vector<models::ObsidianFile> files, std::set<std::string> selected) {
  // Compared before the move below, which replaces the old size.
  const bool count_changes = files.size() != files_.size();
  beginResetModel();
  files_ = std::move(files);
  selected_ = std::move(selected);
  endResetModel();
  if (count_changes) emit countChanged();
  // Sent even when the ticks are equal: the wizard refreshes its file counts and texts from this
  // signal alone, not from countChanged.
  emit selectionChanged();
}

void ObsidianFileList::set_selected(std::set<std::string> selected) {
  if (selected == selected_) return;
  selected_ = std::move(selected);
  // With no files there is no first or last row to name, so dataChanged is left out.
  if (!files_.empty()) emit dataChanged(index(0), index(count() - 1), {IsSelectedRole});
  emit selectionChanged();
}

void ObsidianFileList::toggle(int row) {
  if (row < 0 || row >= count()) return;
  const std::string& path = files_[static_cast<std::size_t>(row)].path;
  // erase() returns how many entries it removed: 1 means the file was ticked and now is not, 0
  // means it was not ticked and is added.
  if (!selected_.erase(path)) selected_.insert(path);
  emit dataChanged(index(row), index(row), {IsSelectedRole});
  emit selectionChanged();
}

// ---- the wizard ----

ObsidianImportModel::ObsidianImportModel(ImportWizardOptions options, QObject* parent)
    : QObject(parent), wizard_(std::move(options)), list_(this) {
  // Selected count, file count and their texts all notify through filesChanged, and the Next
  // button depends on the number ticked, so one list signal becomes two here.
  connect(&list_, &ObsidianFileList::selectionChanged, this, [this] {
    emit filesChanged();
    emit canProceedChanged();
  });
}

ObsidianImportModel::~ObsidianImportModel() = default;

QString ObsidianImportModel::step_title() const { return text_of(step_texts(step_).title); }
QString ObsidianImportModel::step_subtitle() const { return text_of(step_texts(step_).subtitle); }
QString ObsidianImportModel::left_label() const { return text_of(step_texts(step_).left_label); }
QString ObsidianImportModel::right_label() const { return text_of(step_texts(step_).right_label); }

// Also the gate that next() checks, so a disabled button and a direct call follow the same rule.
// While the in-place question is open the answer is no, which leaves confirm_in_place() as the way
// on.
bool ObsidianImportModel::can_proceed() const noexcept {
  if (confirming_in_place_) return false;
  // Only the first step waits for the vault check. A scan still running after the user went back
  // does not count as busy there.
  const bool busy = step_ == ImportStep::selectVault ? is_validating_ : is_scanning_;
  return can_go_next(step_, {.vault_valid = vault_valid(), .busy = busy, .selected_count = list_.selected().size()});
}

// Empty until a check has given an answer. For a folder that is no vault the core's reason is
// shown, or "Invalid vault" when it gave none.
QString ObsidianImportModel::vault_status_text() const {
  if (!vault_info_) return {};
  if (!vault_info_->is_valid) return QString::fromStdString(vault_info_->error.value_or("Invalid vault"));
  return QString::fromStdString(kit::counted(vault_info_->file_count, "file", "files") + " in " +
                                kit::counted(vault_info_->folder_count, "folder", "folders"));
}

QString ObsidianImportModel::selection_text() const {
  return QString::fromStdString(decimal(selected_count()) + " of " + decimal(file_count()) + " selected");
}

// Comparing counts is enough because the wizard ticks only paths taken from the list.
// toggleSelectAll() makes the same comparison, so label and action agree.
QString ObsidianImportModel::select_all_label() const {
  return selected_count() == file_count() ? QStringLiteral("Deselect All") : QStringLiteral("Select All");
}

// Any number other than the HTML comment's becomes front matter, so a 7 from QML selects front
// matter and not an enum value this wizard does not offer.
void ObsidianImportModel::set_tracking_method_number(int number) {
  const auto method = number == static_cast<int>(discovery::TrackingMethod::htmlComment)
                          ? discovery::TrackingMethod::htmlComment
                          : discovery::TrackingMethod::frontmatter;
  if (method == method_) return;
  method_ = method;
  emit trackingMethodChanged();
}

void ObsidianImportModel::set_convert_wiki_links(bool on) {
  if (on == options_.convert_wiki_links) return;
  options_.convert_wiki_links = on;
  emit optionsChanged();
}

void ObsidianImportModel::set_preserve_structure(bool on) {
  if (on == options_.preserve_structure) return;
  options_.preserve_structure = on;
  emit optionsChanged();
}

void ObsidianImportModel::set_in_place(bool on) {
  if (on == options_.in_place) return;
  options_.in_place = on;
  emit optionsChanged();
}

QString ObsidianImportModel::importing_text() const {
  return QString::fromStdString("Importing " + kit::counted(selected_count(), "file", "files") + "...");
}

QString ObsidianImportModel::success_text() const {
  return result_ ? QString::fromStdString(kit::counted(result_->success_count, "file", "files") + " imported")
                 : QString();
}

QString ObsidianImportModel::warnings_text() const {
  // As many as the list below it shows (the core's count is of files).
  if (!result_ || result_->warnings.empty()) return {};
  // With 3 warnings about one file this says 3, matching the three lines that apply_result()
  // builds.
  return QString::fromStdString(kit::counted(static_cast<std::int64_t>(result_->warnings.size()), "warning", "warnings"));
}

QString ObsidianImportModel::failed_text() const {
  if (!result_ || result_->errors.empty()) return {};
  return QString::fromStdString(decimal(static_cast<std::int64_t>(result_->errors.size())) + " failed");
}

QString ObsidianImportModel::conversion_text() const {
  if (!result_ || !result_->has_conversions()) return {};
  return QString::fromStdString(kit::counted(result_->links_converted, "link", "links") + ", " +
                                kit::counted(result_->embeds_converted, "embed", "embeds") + " converted");
}

void ObsidianImportModel::browse() {
  if (!wizard_.picker || step_ != ImportStep::selectVault) return;
  // The picker may answer after the window has gone; the guarded pointer then reads as null and
  // the folder is dropped.
  QPointer<ObsidianImportModel> self(this);
  wizard_.picker->pick_folder(*this, [self](std::filesystem::path folder) {
    if (self) (void)self->choose_vault(folder.string());
  });
}

// Dropping the task does not stop the work: a QCoro task starts at once and runs on without its
// handle.
void ObsidianImportModel::goNext() { (void)next(); }

void ObsidianImportModel::goBack() {
  // The open in-place question has to be answered first, so the step cannot change beneath it.
  if (!can_go_back(step_) || confirming_in_place_) return;
  switch (step_) {
    case ImportStep::selectVault:
      close_window();
      return;
    case ImportStep::selectFiles:
      set_step(ImportStep::selectVault);
      return;
    case ImportStep::selectTrackingMethod:
      set_step(ImportStep::selectFiles);
      return;
    case ImportStep::configureOptions:
      set_step(ImportStep::selectTrackingMethod);
      return;
    case ImportStep::importing:
    case ImportStep::results:
      return;
  }
}

void ObsidianImportModel::toggleSelectAll() {
  if (selected_count() == file_count()) {
    list_.set_selected({});
    return;
  }
  // Ticks are kept by path and not by row, so they are gathered from the files themselves.
  std::set<std::string> all;
  for (const auto& file : list_.files()) all.insert(file.path);
  list_.set_selected(std::move(all));
}

void ObsidianImportModel::toggleSelection(int row) { list_.toggle(row); }

void ObsidianImportModel::confirmInPlace() { (void)confirm_in_place(); }

void ObsidianImportModel::cancelInPlace() { set_confirming(false); }

void ObsidianImportModel::dismissError() {
  if (!error_message_) return;
  error_message_.reset();
  emit errorMessageChanged();
}

QCoro::Task<void> ObsidianImportModel::choose_vault(std::string path) {
  if (!wizard_.core) return nothing();
  vault_path_ = std::move(path);
  set_validating(true);
  // Raising the generation makes any check still running out of date. The run gets a copy of the
  // path, so a later choice cannot change what it is checking.
  return validate_run(QPointer<ObsidianImportModel>(this), wizard_.core, vault_path_, ++validation_generation_);
}

// A plain function and not a coroutine: the step changes before it returns, and the task covers
// just the work that follows.
QCoro::Task<void> ObsidianImportModel::next() {
  if (!can_proceed()) return nothing();
  switch (step_) {
    case ImportStep::selectVault:
      set_step(ImportStep::selectFiles);
      set_scanning(true);
      // Leaving the first step scans again each time, and a successful scan replaces the ticks
      // made before it.
      return scan_run(QPointer<ObsidianImportModel>(this), wizard_.core, vault_path_, ++scan_generation_);
    case ImportStep::selectFiles:
      set_step(ImportStep::selectTrackingMethod);
      return nothing();
    case ImportStep::selectTrackingMethod:
      set_step(ImportStep::configureOptions);
      return nothing();
    case ImportStep::configureOptions:
      if (options_.in_place) {
        // The question lists the ticked files in list order, by their paths below the vault.
        QStringList changing;
        for (const auto& file : list_.files()) {
          if (list_.selected().contains(file.path)) changing.push_back(QString::fromStdString(file.relative_path));
        }
        // Stored before set_confirming(), whose signal is also the one that tells QML to read this
        // list.
        in_place_files_ = std::move(changing);
        set_confirming(true);
        return nothing();
      }
      return start_import();
    case ImportStep::results:
      close_window();
      return nothing();
    case ImportStep::importing:
      return nothing();
  }
  return nothing();
}

QCoro::Task<void> ObsidianImportModel::confirm_in_place() {
  if (!confirming_in_place_) return nothing();
  // Closed before the import starts, so a second confirmation finds no open question and does
  // nothing.
  set_confirming(false);
  return start_import();
}

QCoro::Task<void> ObsidianImportModel::start_import() {
  // A second call stops here, because the first has already moved the step to importing.
  if (step_ != ImportStep::configureOptions || !wizard_.core) return nothing();
  set_step(ImportStep::importing);
  // In list order: the core takes them in any.
  std::vector<std::string> files;
  for (const auto& file : list_.files()) {
    if (list_.selected().contains(file.path)) files.push_back(file.path);
  }
  // The tracking method is kept apart from the other options, so it is converted here and joined
  // with them for the core.
  const auto injection = method_ == discovery::TrackingMethod::htmlComment ? ffi::FfiInjectionMethod::HtmlComment
                                                                           : ffi::FfiInjectionMethod::Frontmatter;
  return import_run(QPointer<ObsidianImportModel>(this), wizard_.core, vault_path_, std::move(files),
                    bridge::ffi_value(options_, injection));
}

// Static, with everything passed by value, because the model can be destroyed while this waits.
// The shared pointer keeps the core alive for the worker.
QCoro::Task<void> ObsidianImportModel::validate_run(QPointer<ObsidianImportModel> self,
                                                    std::shared_ptr<ImportCore> core, std::string path,
                                                    int generation) {
  auto checking = work::run_blocking([core, path] { return core->detect_vault(path); });
  bridge::CoreResult<ffi::FfiVaultInfo> checked = co_await checking;
  // If two folders are picked quickly, the runs carry 1 and 2. When the first answers, 1 no longer
  // equals 2, so it leaves without touching the result or the busy flag, which the second run
  // clears.
  if (!self || generation != self->validation_generation_) co_return;
  if (checked) {
    self->vault_info_ = bridge::to_model(*checked);
  } else {
    self->set_error(std::string(validate_failed_prefix) + error_text(checked.error()));
  }
  // Comes after the result is stored, since its vaultChanged signal makes QML read the new
  // information.
  self->set_validating(false);
}

QCoro::Task<void> ObsidianImportModel::scan_run(QPointer<ObsidianImportModel> self, std::shared_ptr<ImportCore> core,
                                                std::string path, int generation) {
  auto scanning = work::run_blocking([core, path] { return core->scan_vault(path, vault_scan_options()); });
  bridge::CoreResult<std::vector<ffi::FfiObsidianFile>> scanned = co_await scanning;
  if (!self || generation != self->scan_generation_) co_return;
  if (scanned) {
    std::vector<models::ObsidianFile> files;
    std::set<std::string> untracked;
    for (const auto& found : *scanned) {
      files.push_back(bridge::to_model(found));
      // Of three files where the second is already tracked, the first and third start ticked.
      if (!files.back().has_marblewick_meta) untracked.insert(files.back().path);
    }
    self->list_.reset(std::move(files), std::move(untracked));
  } else {
    self->set_error(std::string(scan_failed_prefix) + error_text(scanned.error()));
  }
  // The list is filled before the busy flag falls, so Next is judged on the new ticks.
  self->set_scanning(false);
}

QCoro::Task<void> ObsidianImportModel::import_run(QPointer<ObsidianImportModel> self, std::shared_ptr<ImportCore> core,
                                                  std::string path, std::vector<std::string> files,
                                                  ffi::FfiImportOptions options) {
  // The chosen files are not moved, since apply_result() needs them afterwards.
  auto imported = co_await core->import_vault(std::move(path), files, options);
  if (!self) {
    // The window went while the import ran: the tree shows the notes all
    // the same.
    if (imported) (void)co_await core->reload_tree();
    co_return;
  }
  if (!imported) {
    self->set_error(std::string(import_failed_prefix) + error_text(imported.error()));
    // Back to the options with ticks and settings unchanged, so the user can try again.
    self->set_step(ImportStep::configureOptions);
    co_return;
  }
  // The results are in place before the step that shows them appears.
  self->apply_result(bridge::to_model(*imported), files);
  self->set_step(ImportStep::results);
  auto reloaded = co_await core->reload_tree();
  // The reload was another wait, so the model may have gone since the last check.
  if (!self || reloaded) co_return;
  // The files are in: the results stay, and say the tree is behind.
  self->reload_warning_ = QString::fromStdString(std::string(reload_failed_prefix) + error_text(reloaded.error()));
  // The reload warning notifies through resultChanged, so the signal is sent a second time.
  emit self->resultChanged();
}

// A task that is finished at once, for paths with nothing to wait for. Being static, it reads
// nothing of the model after close_window() has run the callback.
QCoro::Task<void> ObsidianImportModel::nothing() { co_return; }

void ObsidianImportModel::apply_result(models::ObsidianImportResult result,
                                       const std::vector<std::string>& imported_paths) {
  std::set<std::string> failed;
  failed_files_.clear();
  for (const auto& error : result.errors) {
    failed.insert(error.file_path);
    failed_files_.push_back(QString::fromStdString(error.file_path + ": " + error.message));
  }
  warnings_.clear();
  for (const auto& warning : result.warnings) {
    // A warning names its file by path. If that path was scanned, the shorter path below the vault
    // is shown; otherwise the path stands as reported.
    const auto scanned = std::ranges::find(list_.files(), warning.file_path, &models::ObsidianFile::path);
    const std::string& shown = scanned == list_.files().end() ? warning.file_path : scanned->relative_path;
    warnings_.push_back(QString::fromStdString(shown + ": " + warning.message));
  }
  imported_files_.clear();
  for (const auto& file : list_.files()) {
    if (std::ranges::find(imported_paths, file.path) == imported_paths.end()) continue;
    // An error may name its file by either path, so both are tried. If a, b and c were chosen and
    // b failed, the list becomes a and c.
    if (failed.contains(file.path) || failed.contains(file.relative_path)) continue;
    imported_files_.push_back(QString::fromStdString(file.relative_path));
  }
  result_ = std::move(result);
  reload_warning_.clear();
  emit resultChanged();
}

void ObsidianImportModel::set_step(ImportStep step) {
  if (step == step_) return;
  step_ = step;
  emit stepChanged();
  emit canProceedChanged();
}

// Signals even when the flag stays the same: choosing a second folder during a check leaves it
// true, but the path shown has changed.
void ObsidianImportModel::set_validating(bool validating) {
  is_validating_ = validating;
  emit vaultChanged();
  emit canProceedChanged();
}

void ObsidianImportModel::set_scanning(bool scanning) {
  if (scanning == is_scanning_) return;
  is_scanning_ = scanning;
  emit isScanningChanged();
  emit canProceedChanged();
}

void ObsidianImportModel::set_error(std::string message) {
  error_message_ = QString::fromStdString(message);
  emit errorMessageChanged();
}

void ObsidianImportModel::set_confirming(bool confirming) {
  if (confirming == confirming_in_place_) return;
  confirming_in_place_ = confirming;
  emit confirmingInPlaceChanged();
  emit canProceedChanged();
}

void ObsidianImportModel::close_window() {
  if (wizard_.on_close) wizard_.on_close();
}

}  // namespace mw::views::import
