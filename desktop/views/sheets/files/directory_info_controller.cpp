/*
 * Loads a folder's details through a provider and publishes them as properties. A load clears the
 * error, then a static coroutine counts the notes, counts the subfolders and climbs from parent to
 * parent. It ends in one of two ways: finish stores the results together, fail stores only a
 * message, and both mark the first load as done. The coroutine works on its own copy of the folder
 * and a guarded pointer, since the sheet may go away while an answer is pending.
 */
#include "desktop/views/sheets/files/directory_info_controller.hpp"

#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/files/directory_path.hpp"

namespace mw::views::sheets {

using state::bound;

namespace directory_info {
namespace {

int shown_count(std::size_t count) {
  return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
}

}  // namespace
}  // namespace directory_info

// The dates are read from directory_, not from the parameter, which has been moved from by then.
// This relies on directory_ being declared before created_ and updated_.
DirectoryInfoController::DirectoryInfoController(models::Directory directory,
                                                 state::DirectoryInfoDataProvider& provider,
                                                 std::function<void()> on_dismiss, NoteInfoDates dates, QObject* parent)
    : QObject(parent),
      directory_(std::move(directory)),
      provider_(&provider),
      on_dismiss_(std::move(on_dismiss)),
      created_(QString::fromStdString(dates.format(directory_.created_at))),
      updated_(QString::fromStdString(dates.format(directory_.updated_at))) {}

// The position in the path is the depth: root, A and B get 0, 1 and 2, and isCurrent is true for B
// when B is the described folder.
QVariantList DirectoryInfoController::path_entries() const {
  QVariantList entries;
  entries.reserve(static_cast<qsizetype>(parent_path_.size()));
  for (std::size_t depth = 0; depth < parent_path_.size(); ++depth) {
    const models::Directory& folder = parent_path_[depth];
    entries.append(QVariantMap{
        {QStringLiteral("id"), QString::fromStdString(folder.id)},
        {QStringLiteral("name"), QString::fromStdString(folder.name)},
        {QStringLiteral("depth"), static_cast<int>(depth)},
        {QStringLiteral("isCurrent"), folder.id == directory_.id},
    });
  }
  return entries;
}

void DirectoryInfoController::load() { (void)load_task(); }

// An ordinary function, not a coroutine: the error is cleared before the caller gets the task.
QCoro::Task<void> DirectoryInfoController::load_task() {
  set_error(std::nullopt);
  return load_run(QPointer<DirectoryInfoController>(this), provider_, directory_);
}

QCoro::Task<void> DirectoryInfoController::load_run(QPointer<DirectoryInfoController> self,
                                                    state::DirectoryInfoDataProvider* provider,
                                                    models::Directory directory) {
  // One call at a time, each awaited before the next.
  auto notes = co_await bound(self, provider->fetch_notes_in_directory(directory.id));
  if (!notes) {
    self->fail(notes.error());
    co_return;
  }
  auto subdirectories = co_await bound(self, provider->fetch_subdirectories_in_directory(directory.id));
  if (!subdirectories) {
    self->fail(subdirectories.error());
    co_return;
  }
  // The folder can be moved only now, as both queries above still needed its id.
  DirectoryPathWalk walk(std::move(directory));
  // A failed lookup and one that finds nothing both hand the walk an empty value.
  while (walk.next_lookup()) {
    auto parent = co_await bound(self, provider->fetch_directory(*walk.next_lookup()));
    // Not reported: the path starts at the highest folder found.
    walk.found(parent ? std::move(*parent) : std::nullopt);
  }
  self->finish(notes->size(), subdirectories->size(), walk.path());
}

// The figures and the path are set before loaded announces them, and hasLoaded flips last so that
// its readers find them ready.
void DirectoryInfoController::finish(std::size_t notes, std::size_t subdirectories,
                                     std::vector<models::Directory> path) {
  note_count_ = directory_info::shown_count(notes);
  subdirectory_count_ = directory_info::shown_count(subdirectories);
  parent_path_ = std::move(path);
  emit loaded();
  set_has_loaded();
}

// Leaves the counts and the path alone, and sets the message before the flag.
void DirectoryInfoController::fail(const models::MarblewickError& error) {
  set_error(kit::qt_text(kit::UserFriendlyError::message(error)));
  set_has_loaded();
}

void DirectoryInfoController::dismiss() {
  if (on_dismiss_) on_dismiss_();
}

void DirectoryInfoController::set_has_loaded() {
  if (has_loaded_) return;
  has_loaded_ = true;
  emit hasLoadedChanged();
}

void DirectoryInfoController::set_error(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
}

}  // namespace mw::views::sheets
