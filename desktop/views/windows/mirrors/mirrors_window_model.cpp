/*
 * Drives the mirrors window: user actions become asynchronous calls on the application state and
 * its core, and their results flow back into the list, the selection and the error text that the
 * view reads through properties. A public operation checks its preconditions and sets its marks at
 * once, then hands over to a static coroutine that holds the model through a QPointer, since the
 * window can go away while a call is pending. The sheet checks its fields and passes a creation to
 * the window, which appends the new mirror and closes the sheet. Selection and syncing marks
 * belong to the window and are pushed as copies into the list.
 */
#include "desktop/views/windows/mirrors/mirrors_window_model.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/windows/mirrors/mirror_paths.hpp"

namespace mw::views::mirrors {

using state::bound;

namespace fs = std::filesystem;

namespace {

std::string error_text(const bridge::CallError& error) { return bridge::to_model(error).description(); }

// Only a count of exactly 1 leaves the noun bare, so 0 gives "0 mirrors". The plural is a plain
// "s" at the end, which a new noun has to suit.
QString counted(int count, const char* noun) {
  return QStringLiteral("%1 %2%3")
      .arg(count)
      .arg(QLatin1String(noun))
      .arg(count == 1 ? QLatin1String() : QLatin1String("s"));
}

}  // namespace

// ---- the list ----

MirrorList::MirrorList(const sheets::NoteInfoDates& dates, QObject* parent) : QAbstractListModel(parent), dates_(dates) {}

// A valid parent is itself a row, and rows of a flat list have no children.
int MirrorList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant MirrorList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const models::FileMirror& mirror = mirrors_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case MirrorIdRole:
      return QString::fromStdString(mirror.id);
    case SourceFileNameRole:
      return last_component(mirror.source_path);
    case TargetDirectoryRole:
      return without_last_component(mirror.target_path);
    case EnabledRole:
      return mirror.enabled;
    case LastErrorRole:
      return QString::fromStdString(mirror.last_error.value_or(std::string()));
    case HasErrorRole:
      return mirror.last_error.has_value();
    case HasSyncedRole:
      return mirror.last_synced.has_value();
    case LastSyncedTextRole:
      // A mirror that has never synced gives empty text here; HasSyncedRole lets a row tell that
      // case apart.
      return mirror.last_synced ? QString::fromStdString(dates_.format(*mirror.last_synced)) : QString();
    case IsSelectedRole:
      return selected_id_ == mirror.id;
    case IsSyncingRole:
      return syncing_.contains(mirror.id);
    default:
      return {};
  }
}

QHash<int, QByteArray> MirrorList::roleNames() const {
  return {
      {MirrorIdRole, "mirrorId"},     {SourceFileNameRole, "sourceFileName"}, {TargetDirectoryRole, "targetDirectory"},
      {EnabledRole, "mirrorEnabled"}, {LastErrorRole, "lastError"},           {HasErrorRole, "hasError"},
      {HasSyncedRole, "hasSynced"},   {LastSyncedTextRole, "lastSyncedText"}, {IsSelectedRole, "isSelected"},
      {IsSyncingRole, "isSyncing"},
  };
}

void MirrorList::assign(std::vector<models::FileMirror> mirrors) {
  // The same mirrors as before (a reload after each sync): their rows stay,
  // and with them the keys a keyboard user left on one.
  const bool same_rows = std::ranges::equal(
      mirrors_, mirrors, [](const models::FileMirror& a, const models::FileMirror& b) { return a.id == b.id; });
  // Two lists are equal here only with the same ids in the same order, so [a, b] against [b, a]
  // takes the reset below. Other fields may differ, which is why the new records are still moved
  // in and all roles are announced as changed.
  if (same_rows) {
    mirrors_ = std::move(mirrors);
    if (count() > 0) emit dataChanged(index(0), index(count() - 1));
    return;
  }
  const int before = count();
  beginResetModel();
  mirrors_ = std::move(mirrors);
  endResetModel();
  // Views learn of the rows from the reset itself; this signal serves the count property alone, so
  // swapping two mirrors for two others does not raise it.
  if (before != count()) emit countChanged();
}

void MirrorList::append(models::FileMirror mirror) {
  // The new row's index is the count before the insertion: with two mirrors listed, row 2 is
  // announced. The announcement has to come before the vector grows and its end after.
  beginInsertRows({}, count(), count());
  mirrors_.push_back(std::move(mirror));
  endInsertRows();
  emit countChanged();
}

void MirrorList::set_marks(std::optional<std::string> selected_id, std::set<std::string> syncing) {
  selected_id_ = std::move(selected_id);
  syncing_ = std::move(syncing);
  // Both marks are replaced together and any row may gain or lose one, so the whole range is
  // announced, but for these two roles only.
  if (count() > 0) emit dataChanged(index(0), index(count() - 1), {IsSelectedRole, IsSyncingRole});
}

// ---- the create sheet ----

CreateMirrorSheet::CreateMirrorSheet(MirrorsWindowModel& window, std::shared_ptr<discovery::FilePicker> picker,
                                     QObject* parent)
    : QObject(parent), window_(window), picker_(std::move(picker)) {}

void CreateMirrorSheet::set_target_filename(const QString& name) {
  if (name == target_filename_) return;
  target_filename_ = name;
  // An edit to any of the three fields withdraws an open overwrite question, so a yes can never
  // apply to a path the user was not asked about.
  set_confirming(false);
  emit fieldsChanged();
}

void CreateMirrorSheet::set_source_path(const QString& path) {
  source_path_ = path;
  // A name already there, typed or defaulted, stays.
  if (target_filename_.isEmpty()) target_filename_ = last_component(path.toStdString());
  set_confirming(false);
  emit fieldsChanged();
}

void CreateMirrorSheet::set_target_folder(const QString& folder) {
  target_folder_ = folder;
  set_confirming(false);
  emit fieldsChanged();
}

// A preview for the sheet: a name that compose_target_path refuses gives empty text here, and the
// reason is shown only on submitting.
QString CreateMirrorSheet::composed_target_path() const {
  if (target_folder_.isEmpty() || target_filename_.isEmpty()) return {};
  auto composed = compose_target_path(target_folder_.toStdString(), target_filename_.toStdString());
  return composed ? QString::fromStdString(composed->string()) : QString();
}

// Tests only that the fields are filled. Whether the name is valid, the source exists and the
// files differ is checked in submitted.
bool CreateMirrorSheet::can_create() const {
  return !source_path_.isEmpty() && !target_folder_.isEmpty() && !target_filename_.isEmpty();
}

void CreateMirrorSheet::browseSourceFile() {
  if (!picker_) return;
  // The answer comes through a callback that may run after the sheet is gone, so it holds a
  // QPointer and tests it first. An empty list of files leaves the fields as they are.
  QPointer<CreateMirrorSheet> self(this);
  picker_->pick_files(*this, [self](std::vector<fs::path> files) {
    if (!self || files.empty()) return;
    self->set_source_path(QString::fromStdString(files.front().string()));
  });
}

void CreateMirrorSheet::browseTargetFolder() {
  if (!picker_) return;
  QPointer<CreateMirrorSheet> self(this);
  picker_->pick_folder(*this, [self](fs::path folder) {
    if (self) self->set_target_folder(QString::fromStdString(folder.string()));
  });
}

// Runs the checks from cheapest to most specific and stops at the first that fails, leaving its
// text in the sheet. It then either asks about overwriting or starts the creation; a second press
// while one is running does nothing.
QCoro::Task<void> CreateMirrorSheet::submitted() {
  if (!can_create() || is_creating_) return nothing();
  const std::string source = source_path_.toStdString();
  auto target = compose_target_path(target_folder_.toStdString(), target_filename_.toStdString());
  if (!target) {
    set_error(QString::fromStdString(target.error().payload));
    return nothing();
  }
  std::error_code error;
  if (!fs::exists(source, error)) {
    set_error(QString::fromUtf8(source_missing_message.data(), static_cast<qsizetype>(source_missing_message.size())));
    return nothing();
  }
  // This has to come before the look at the target: a target that is the source also exists, and
  // would otherwise lead to the question whether to overwrite it.
  if (same_file(source, *target)) {
    set_error(QString::fromUtf8(same_file_message.data(), static_cast<qsizetype>(same_file_message.size())));
    return nothing();
  }
  // The checks have passed, so an earlier refusal's text goes, even when the overwrite question
  // comes next.
  set_error(std::nullopt);
  // A link at the target counts as something there, dangling or not.
  if (fs::symlink_status(*target, error).type() != fs::file_type::not_found && !error) {
    set_confirming(true);
    return nothing();
  }
  // Set before the coroutine starts, so that another submit is turned away from this moment on.
  set_creating(true);
  return create_run(QPointer<CreateMirrorSheet>(this), source, target->string());
}

// Acts only while the question is open, so a repeated answer does nothing. The target is composed
// again from the fields, which still hold what was asked about because each setter closes the
// question.
QCoro::Task<void> CreateMirrorSheet::overwrite_confirmed() {
  if (!confirming_overwrite_ || is_creating_) return nothing();
  set_confirming(false);
  auto target = compose_target_path(target_folder_.toStdString(), target_filename_.toStdString());
  if (!target) return nothing();
  set_creating(true);
  return create_run(QPointer<CreateMirrorSheet>(this), source_path_.toStdString(), target->string());
}

void CreateMirrorSheet::cancelOverwrite() { set_confirming(false); }

void CreateMirrorSheet::cancel() {
  set_confirming(false);
  window_.closeCreateSheet();
}

// Called by openCreateSheet before the sheet is shown. Besides emptying the fields it clears the
// creating flag, which a successful creation leaves set.
void CreateMirrorSheet::reset() {
  source_path_.clear();
  target_folder_.clear();
  target_filename_.clear();
  emit fieldsChanged();
  set_error(std::nullopt);
  set_creating(false);
  set_confirming(false);
}

QCoro::Task<void> CreateMirrorSheet::create_run(QPointer<CreateMirrorSheet> self, std::string source,
                                                std::string target) {
  const bool created = co_await bound(self, self->window_.create_mirror(std::move(source), std::move(target)));
  // Only a failure makes the sheet usable again. After a success the window has already closed it,
  // and the flag stays up until the next opening resets it. The failure's text is in the window's
  // error message, not in the sheet's.
  if (!created) self->set_creating(false);
}

// Gives the early returns a finished task, since the functions using it are not coroutines
// themselves.
QCoro::Task<void> CreateMirrorSheet::nothing() { co_return; }

void CreateMirrorSheet::set_error(std::optional<QString> message) {
  if (message == error_message_) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

void CreateMirrorSheet::set_creating(bool creating) {
  if (creating == is_creating_) return;
  is_creating_ = creating;
  emit isCreatingChanged();
}

void CreateMirrorSheet::set_confirming(bool confirming) {
  if (confirming == confirming_overwrite_) return;
  confirming_overwrite_ = confirming;
  emit confirmingOverwriteChanged();
}

// ---- the window ----

MirrorsWindowModel::MirrorsWindowModel(MirrorsWindowOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      dates_(options_.dates ? options_.dates : std::make_shared<const sheets::NoteInfoDates>()),
      list_(*dates_, this),
      sheet_(*this, options_.picker, this) {
  if (options_.state) {
    QPointer<MirrorsWindowModel> self(this);
    // Each time the notebook finishes opening, not the state it opened with.
    connect(options_.state, &state::AppState::isInitializedChanged, this, [self] {
      // The signal also reports the flag going back to false, which must not start a load.
      if (self && self->options_.state->is_initialized()) self->loadMirrors();
    });
  }
}

MirrorsWindowModel::~MirrorsWindowModel() = default;

int MirrorsWindowModel::enabled_count() const {
  int enabled = 0;
  for (const auto& mirror : list_.mirrors()) enabled += mirror.enabled ? 1 : 0;
  return enabled;
}

QString MirrorsWindowModel::count_badge_text() const { return counted(mirror_count(), "mirror"); }

QString MirrorsWindowModel::enabled_footer_text() const { return counted(enabled_count(), "enabled mirror"); }

QString MirrorsWindowModel::selected_source_path() const {
  return selected_ ? QString::fromStdString(selected_->source_path) : QString();
}

QString MirrorsWindowModel::selected_target_path() const {
  return selected_ ? QString::fromStdString(selected_->target_path) : QString();
}

QString MirrorsWindowModel::selected_source_file_name() const {
  return selected_ ? last_component(selected_->source_path) : QString();
}

QString MirrorsWindowModel::selected_target_file_name() const {
  return selected_ ? last_component(selected_->target_path) : QString();
}

QString MirrorsWindowModel::selected_last_error() const {
  return selected_ ? QString::fromStdString(selected_->last_error.value_or(std::string())) : QString();
}

QString MirrorsWindowModel::selected_last_synced_text() const {
  if (!selected_ || !selected_->last_synced) return {};
  return date_text(*selected_->last_synced);
}

QString MirrorsWindowModel::selected_created_text() const {
  return selected_ ? date_text(selected_->created_at) : QString();
}

QString MirrorsWindowModel::date_text(models::Date date) const {
  return QString::fromStdString(dates_->format(date));
}

QString MirrorsWindowModel::remove_alert_message() const {
  if (!to_remove_) return {};
  return QStringLiteral("Remove the mirror for \"%1\"?").arg(last_component(to_remove_->source_path));
}

QString MirrorsWindowModel::remove_and_delete_label() const {
  if (!to_remove_) return QStringLiteral("Remove & Delete Target");
  return QStringLiteral("Remove & Delete Target (%1)").arg(QString::fromStdString(to_remove_->target_path));
}

// Covers a window opened when the notebook is already initialized, for which no change signal will
// come. Opened earlier, it does nothing here and the constructor's connection loads the list
// later.
void MirrorsWindowModel::appear() {
  if (options_.state && options_.state->is_initialized()) loadMirrors();
}

void MirrorsWindowModel::selectRow(int row) {
  if (row < 0 || row >= list_.count()) return;
  // The selection is a copy of the record, not a pointer into the list, so it survives the list
  // being replaced. Later loads have to refresh it, as load_run does.
  set_selected(list_.mirrors()[static_cast<std::size_t>(row)]);
}

void MirrorsWindowModel::openCreateSheet() {
  if (show_create_sheet_) return;
  // Cleared before the flag is raised, so the sheet never appears with the last opening's fields
  // or error.
  sheet_.reset();
  show_create_sheet_ = true;
  emit showCreateSheetChanged();
}

void MirrorsWindowModel::closeCreateSheet() {
  if (!show_create_sheet_) return;
  show_create_sheet_ = false;
  emit showCreateSheetChanged();
}

void MirrorsWindowModel::syncSelected() {
  // The task is dropped on purpose: a QCoro task starts running when called and goes on without
  // its handle. Failures reach the user through the error message.
  if (selected_) (void)sync_mirror(*selected_);
}

void MirrorsWindowModel::toggleSelected() {
  if (selected_) (void)toggle_enabled(*selected_);
}

void MirrorsWindowModel::askToRemoveSelected() {
  if (selected_) set_removal(true, selected_);
}

void MirrorsWindowModel::cancelRemoval() { set_removal(false, std::nullopt); }

void MirrorsWindowModel::confirmRemoval(bool delete_target) {
  // Taken as a copy because to_remove_ stays in place while the removal runs and remove_run clears
  // it before its work is over.
  auto mirror = to_remove_;
  // The alert closes after any of its buttons; the mirror stays named
  // until the removal succeeded.
  show_remove_alert_ = false;
  emit removalChanged();
  if (mirror) (void)remove_mirror(*mirror, delete_target);
}

void MirrorsWindowModel::dismissError() { set_error(std::nullopt); }

void MirrorsWindowModel::close() {
  // Calling an empty std::function throws, so a window without a close handler is tested for.
  if (options_.on_close) options_.on_close();
}

QCoro::Task<void> MirrorsWindowModel::load_mirrors() {
  if (!options_.state) return nothing();
  return load_run(QPointer<MirrorsWindowModel>(this));
}

// Replaces the list with what the state returns, then settles the selection against it. On failure
// the old list and selection stay and only the error text changes.
QCoro::Task<void> MirrorsWindowModel::load_run(QPointer<MirrorsWindowModel> self) {
  self->set_loading(true);
  self->set_error(std::nullopt);
  auto listed = co_await bound(self, self->options_.state->refresh_cached_mirror_counts());
  if (!listed) {
    self->set_error(error_text(listed.error()));
    self->set_loading(false);
    co_return;
  }
  self->list_.assign(std::move(*listed));
  // Only a selection empty before the load is filled; one whose mirror is
  // gone is dropped and stays empty.
  std::optional<models::FileMirror> selected = self->selected_;
  if (!selected && self->list_.count() > 0) selected = self->list_.mirrors().front();
  if (selected) {
    // Taking the listed record rather than keeping the old copy brings a new sync time, error or
    // enabled state into the detail pane. With no match the result is empty and the selection is
    // dropped.
    std::optional<models::FileMirror> match;
    for (const auto& mirror : self->list_.mirrors()) {
      if (mirror.id == selected->id) {
        match = mirror;
        break;
      }
    }
    selected = std::move(match);
  }
  self->set_selected(std::move(selected));
  self->mirrors_changed();
  self->set_loading(false);
}

QCoro::Task<bool> MirrorsWindowModel::create_mirror(std::string source_path, std::string target_path) {
  // The caller awaits a bool, so a model without state answers false. The lambda captures nothing,
  // so its coroutine depends on no object that dies with this statement.
  if (!options_.state) return []() -> QCoro::Task<bool> { co_return false; }();
  return create_run(QPointer<MirrorsWindowModel>(this), std::move(source_path), std::move(target_path));
}

QCoro::Task<bool> MirrorsWindowModel::create_run(QPointer<MirrorsWindowModel> self, std::string source,
                                                 std::string target) {
  state::AppState* state = self->options_.state;
  // Awaited without bound, unlike the other core calls, so the result can still be returned when
  // the window has gone meanwhile. From here self has to be tested before it is used.
  auto created = co_await state->core().create_mirror(std::move(source), std::move(target));
  if (!self) co_return created.has_value();
  if (!created) {
    self->set_error(error_text(created.error()));
    co_return false;
  }
  // The mirror exists from here on: a failed reload after it is told as
  // that, never as a failed creation the user would try again.
  auto reloaded = co_await bound(self, state->load_mirrors(), true);
  models::FileMirror mirror = bridge::to_model(*created);
  // Appended before it is selected, so that the marks sent out by set_selected already cover the
  // new row.
  self->list_.append(mirror);
  self->set_selected(std::move(mirror));
  self->mirrors_changed();
  self->closeCreateSheet();
  if (!reloaded) {
    self->set_error("The mirror was created, but the mirror list could not be read again: " +
                    error_text(reloaded.error()));
  }
  co_return true;
}

QCoro::Task<void> MirrorsWindowModel::sync_mirror(models::FileMirror mirror) {
  if (!options_.state || syncing_.contains(mirror.id)) return nothing();
  auto syncing = syncing_;
  syncing.insert(mirror.id);
  // The mark is set before the coroutine starts, so a second press for the same mirror is refused
  // at once. Syncs of different mirrors may overlap.
  set_syncing(std::move(syncing));
  return sync_run(QPointer<MirrorsWindowModel>(this), std::move(mirror));
}

QCoro::Task<void> MirrorsWindowModel::sync_run(QPointer<MirrorsWindowModel> self, models::FileMirror mirror) {
  auto synced = co_await bound(self, self->options_.state->core().sync_mirror(mirror.id));
  if (synced) {
    // Loading first and unmarking afterwards keeps the row shown as syncing until its new record
    // is in. A failed sync skips the load, which would clear the error text.
    co_await bound(self, self->load_mirrors());
  } else {
    self->set_error(error_text(synced.error()));
  }
  // Read again after the waits, because other syncs may have started or ended meanwhile. Erasing
  // through the iterator takes out one entry, where erasing by value would take every equal one.
  auto syncing = self->syncing_;
  if (auto at = syncing.find(mirror.id); at != syncing.end()) syncing.erase(at);
  self->set_syncing(std::move(syncing));
}

QCoro::Task<void> MirrorsWindowModel::sync_all_enabled() {
  // As its button: not while any sync runs, which it would run again.
  if (!options_.state || !syncing_.empty()) return nothing();
  // The ids serve only the marks, being kept so that the same ones can be taken off later;
  // refresh_mirrors is not given them.
  std::vector<std::string> ids;
  for (const auto& mirror : list_.mirrors()) {
    if (mirror.enabled) ids.push_back(mirror.id);
  }
  if (ids.empty()) return nothing();
  auto syncing = syncing_;
  syncing.insert(ids.begin(), ids.end());
  set_syncing(std::move(syncing));
  return sync_all_run(QPointer<MirrorsWindowModel>(this), std::move(ids));
}

QCoro::Task<void> MirrorsWindowModel::sync_all_run(QPointer<MirrorsWindowModel> self, std::vector<std::string> ids) {
  auto synced = co_await bound(self, self->options_.state->refresh_mirrors());
  if (synced) {
    co_await bound(self, self->load_mirrors());
  } else {
    self->set_error(error_text(synced.error()));
  }
  // Only this run's own ids come off. If a and b were marked here and a single sync of a disabled
  // c began meanwhile, the set goes from {a, b, c} to {c}.
  auto syncing = self->syncing_;
  for (const auto& id : ids) {
    if (auto at = syncing.find(id); at != syncing.end()) syncing.erase(at);
  }
  self->set_syncing(std::move(syncing));
}

QCoro::Task<void> MirrorsWindowModel::toggle_enabled(models::FileMirror mirror) {
  // One toggle per mirror at a time: a second press while the first reads
  // and writes would read the same value and write the same opposite.
  if (!options_.state || toggling_.contains(mirror.id)) return nothing();
  toggling_.insert(mirror.id);
  return toggle_run(QPointer<MirrorsWindowModel>(this), std::move(mirror));
}

QCoro::Task<void> MirrorsWindowModel::toggle_run(QPointer<MirrorsWindowModel> self, models::FileMirror mirror) {
  // Copied first because the mirror is moved into toggle_steps on the next line.
  const std::string id = mirror.id;
  co_await toggle_steps(self, std::move(mirror));
  // toggle_steps returns early at several points; clearing the mark here covers them all, so a
  // failed toggle can be tried again.
  if (self) self->toggling_.erase(id);
}

QCoro::Task<void> MirrorsWindowModel::toggle_steps(QPointer<MirrorsWindowModel> self, models::FileMirror mirror) {
  state::AppState* state = self->options_.state;
  // The value the key press saw may be stale by now (another toggle, the
  // settings pane): the opposite of the stored one is what the user means.
  auto current = co_await bound(self, state->core().get_mirror(mirror.id));
  if (!current) {
    self->set_error(error_text(current.error()));
    co_return;
  }
  auto updated = co_await bound(self, state->core().update_mirror(mirror.id, !current->enabled, std::nullopt));
  if (!updated) {
    self->set_error(error_text(updated.error()));
    co_return;
  }
  // The application state keeps its own mirror list, so it is reloaded before the window's. If
  // that fails, returning here keeps the error text, which load_mirrors would clear at its start.
  auto reloaded = co_await bound(self, state->load_mirrors());
  if (!reloaded) {
    self->set_error(error_text(reloaded.error()));
    co_return;
  }
  co_await self->load_mirrors();
}

QCoro::Task<void> MirrorsWindowModel::remove_mirror(models::FileMirror mirror, bool delete_target) {
  if (!options_.state) return nothing();
  return remove_run(QPointer<MirrorsWindowModel>(this), std::move(mirror), delete_target);
}

QCoro::Task<void> MirrorsWindowModel::remove_run(QPointer<MirrorsWindowModel> self, models::FileMirror mirror,
                                                 bool delete_target) {
  state::AppState* state = self->options_.state;
  auto removed = co_await bound(self, state->core().remove_mirror(mirror.id, delete_target));
  // On failure to_remove_ keeps naming the mirror although the alert is closed; the next request
  // or a cancel replaces it.
  if (!removed) {
    self->set_error(error_text(removed.error()));
    co_return;
  }
  auto reloaded = co_await bound(self, state->load_mirrors());
  if (!reloaded) {
    self->set_error(error_text(reloaded.error()));
    co_return;
  }
  // Clearing the selection before the load decides what follows: load_run fills an empty selection
  // with the first mirror. With a, b and c listed and b selected, removing b ends with a selected.
  // Left in place, b would find no match and nothing would be selected.
  if (self->selected_ && self->selected_->id == mirror.id) self->set_selected(std::nullopt);
  self->set_removal(false, std::nullopt);
  co_await self->load_mirrors();
}

QCoro::Task<void> MirrorsWindowModel::nothing() { co_return; }

void MirrorsWindowModel::set_error(std::optional<std::string> message) {
  std::optional<QString> text;
  if (message) text = QString::fromStdString(*message);
  if (text == error_message_) return;
  error_message_ = std::move(text);
  emit errorMessageChanged();
}

void MirrorsWindowModel::set_loading(bool loading) {
  if (loading == is_loading_) return;
  is_loading_ = loading;
  emit isLoadingChanged();
}

void MirrorsWindowModel::set_selected(std::optional<models::FileMirror> mirror) {
  // Compares whole records, not ids, so the same mirror with a new sync time still counts as a
  // change and refreshes the detail pane.
  if (mirror == selected_) return;
  selected_ = std::move(mirror);
  list_.set_marks(selected_ ? std::optional(selected_->id) : std::nullopt, {syncing_.begin(), syncing_.end()});
  emit selectionChanged();
}

void MirrorsWindowModel::set_syncing(std::multiset<std::string> syncing) {
  if (syncing == syncing_) return;
  syncing_ = std::move(syncing);
  // set_marks replaces both marks, so the unchanged selection is sent along. The multiset shrinks
  // to a set here, since a row only asks whether its id is in it.
  list_.set_marks(selected_ ? std::optional(selected_->id) : std::nullopt, {syncing_.begin(), syncing_.end()});
  emit syncingChanged();
}

// Raises its signal without comparing, as the alert's text depends on the mirror as well as on the
// flag.
void MirrorsWindowModel::set_removal(bool shown, std::optional<models::FileMirror> mirror) {
  show_remove_alert_ = shown;
  to_remove_ = std::move(mirror);
  emit removalChanged();
}

// Call after the list has changed. canSyncAll depends on the enabled count and showsErrorState on
// whether the list is empty, yet they notify through the syncing and error signals, so those are
// raised too even when neither value changed.
void MirrorsWindowModel::mirrors_changed() {
  emit mirrorsChanged();
  emit syncingChanged();
  emit errorMessageChanged();
}

}  // namespace mw::views::mirrors
