/*
 * Builds a chain of sample folders in the notebook and shows the folder details sheet for the
 * deepest one, with this object as the sheet's data provider. Showing reuses the folders that
 * exist, creates the rest, and opens the sheet only if nothing failed; otherwise the status
 * carries the error. The sheet's queries come back here, where they are recorded and passed on to
 * the state, except that the note query can be made to fail on demand.
 */
#include "desktop/views/sheets/files/directory_info_gallery_host.hpp"

#include <iterator>
#include <string_view>
#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/providers/provider_support.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_info_dates.hpp"

namespace mw::views::sheets {

using state::bound;

namespace directory_info_gallery {
namespace {

// The id check keeps a folder that is its own parent from being taken as its child. The result
// points into the given list, so it is valid only while that list is unchanged; nullptr means no
// match.
const models::Directory* child_named(const std::vector<models::Directory>& folders, const std::string& parent_id,
                                     std::string_view name) {
  for (const models::Directory& folder : folders) {
    if (folder.parent_id == parent_id && folder.name == name && folder.id != parent_id) return &folder;
  }
  return nullptr;
}

}  // namespace
}  // namespace directory_info_gallery

DirectoryInfoGalleryHost::DirectoryInfoGalleryHost(state::AppState& state, QObject* parent)
    : QObject(parent), state_(state) {}

DirectoryInfoGalleryHost::~DirectoryInfoGalleryHost() = default;

void DirectoryInfoGalleryHost::set_fail_counts(bool fail) {
  if (fail == fail_counts_) return;
  fail_counts_ = fail;
  emit failCountsChanged();
}

// One run at a time: a second call is ignored until run_show clears the flag, which it does on
// success and failure alike.
void DirectoryInfoGalleryHost::showSample() {
  if (adding_) return;
  adding_ = true;
  set_status(QString::fromUtf8(adding_status));
  run_show(QPointer<DirectoryInfoGalleryHost>(this), &state_);
}

void DirectoryInfoGalleryHost::clearCalls() {
  if (calls_.isEmpty()) return;
  calls_.clear();
  emit callsChanged();
}

QCoro::Task<void> DirectoryInfoGalleryHost::run_show(QPointer<DirectoryInfoGalleryHost> self, state::AppState* state) {
  std::optional<models::MarblewickError> failure;
  std::optional<models::Directory> deepest;
  auto folders = co_await bound(self, state->directory_tree(std::nullopt));
  if (!folders) {
    failure = folders.error();
  } else if (folders->empty()) {
    failure = models::MarblewickError{models::MarblewickErrorKind::notFound, "the notebook has no root folder"};
  } else {
    // The tree answers the root first.
    models::Directory parent = folders->front();
    // Each pass goes one level down. The list was read once, so a folder made here is not in it
    // and the levels below are made too: with only the first name present, the first is reused and
    // the rest are created.
    for (const char* name : sample_folder_names) {
      if (const auto* found = directory_info_gallery::child_named(*folders, parent.id, name)) {
        parent = *found;
        continue;
      }
      auto made = co_await bound(self, state->create_directory(parent.id, name));
      if (!made) {
        failure = made.error();
        break;
      }
      parent = std::move(*made);
      if (std::string_view(name) == sample_folder_names[std::size(sample_folder_names) - 1]) {
        // Notes only in a folder made now, so that showing again adds none.
        for (const char* note : {"Lighthouse", "The Long Walk"}) {
          auto written = co_await bound(self, state->create_note(parent.id, note, std::string("# ") + note + "\n"));
          // After a failed note the other is still tried; the first error is kept, and it keeps
          // the sheet from opening.
          if (!written && !failure) failure = written.error();
        }
      }
    }
    if (!failure) deepest = parent;
  }
  self->adding_ = false;
  if (failure) {
    self->set_status(kit::qt_text(kit::UserFriendlyError::message(*failure)));
    co_return;
  }
  // deepest is set whenever there is no failure, so it holds a value here.
  self->show_sheet(*deepest);
}

void DirectoryInfoGalleryHost::show_sheet(const models::Directory& folder) {
  close_sheet();
  const QPointer<DirectoryInfoGalleryHost> self(this);
  // The host is both provider and parent, so Qt deletes the sheet with the host at the latest.
  sheet_ = new DirectoryInfoController(
      folder, *this,
      [self] {
        if (!self) return;
        self->record("onDismiss", {});
        self->close_sheet();
      },
      NoteInfoDates(), this);
  emit sheetChanged();
  set_status(QStringLiteral("Showing \"%1\".").arg(QString::fromStdString(folder.name)));
}

void DirectoryInfoGalleryHost::close_sheet() {
  // sheet_ is emptied before the signal, so a handler that closes again finds nothing to do. The
  // old sheet is checked once more because a handler might delete it.
  if (QPointer<DirectoryInfoController> old = std::exchange(sheet_, nullptr)) {
    emit sheetChanged();
    // Its Done may be what runs now.
    if (old) old->deleteLater();
  }
}

void DirectoryInfoGalleryHost::record(const char* call, const std::string& argument) {
  calls_.append(argument.empty()
                    ? QString::fromUtf8(call)
                    : QStringLiteral("%1(%2)").arg(QString::fromUtf8(call), QString::fromStdString(argument)));
  emit callsChanged();
}

void DirectoryInfoGalleryHost::set_status(QString status) {
  if (status == status_) return;
  status_ = std::move(status);
  emit statusChanged();
}

state::ProviderTask<std::vector<models::Note>> DirectoryInfoGalleryHost::fetch_notes_in_directory(
    std::string directory_id) {
  // Recorded before the switch is read, so a failed call is listed too. With the switch on, the
  // controller's load stops at this query and asks for neither the subfolders nor the path.
  record("fetchNotes", directory_id);
  if (fail_counts_) {
    co_return std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::database, "the gallery's switch failed the note count"});
  }
  QPointer<DirectoryInfoGalleryHost> self(this);
  auto notes = co_await bound(self, state_.note_details().fetch_notes_in_directory(std::move(directory_id)),
                              std::unexpected(state::state_gone()));
  co_return notes;
}

state::ProviderTask<std::vector<models::Directory>> DirectoryInfoGalleryHost::fetch_subdirectories_in_directory(
    std::string directory_id) {
  record("fetchSubdirectories", directory_id);
  QPointer<DirectoryInfoGalleryHost> self(this);
  auto folders = co_await bound(self, state_.note_details().fetch_subdirectories_in_directory(std::move(directory_id)),
                                std::unexpected(state::state_gone()));
  co_return folders;
}

state::ProviderTask<std::optional<models::Directory>> DirectoryInfoGalleryHost::fetch_directory(std::string id) {
  // One load can record this several times, once for each parent looked up on the way to the root.
  record("fetchDirectory", id);
  QPointer<DirectoryInfoGalleryHost> self(this);
  auto folder =
      co_await bound(self, state_.note_details().fetch_directory(std::move(id)), std::unexpected(state::state_gone()));
  co_return folder;
}

}  // namespace mw::views::sheets
