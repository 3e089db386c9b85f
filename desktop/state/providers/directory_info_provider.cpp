// The folder details sheet's counts: the tree under the folder, read once,
// keeps what lies directly in it. The folder lookup of the walk to the root
// is the note details sheet's (labels_provider.cpp).

#include <QPointer>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {

ProviderTask<std::vector<models::Note>> AppState::fetch_notes_in_directory(std::string directory_id) {
  QPointer<AppState> self(this);
  auto items = co_await bound(self, tree(directory_id), std::unexpected(state_gone()));
  if (!items) co_return std::unexpected(std::move(items.error()));
  std::vector<models::Note> notes;
  for (auto& item : *items) {
    auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value);
    if (row != nullptr && row->note.directory_id == directory_id) notes.push_back(std::move(row->note));
  }
  co_return notes;
}

ProviderTask<std::vector<models::Directory>> AppState::fetch_subdirectories_in_directory(std::string directory_id) {
  QPointer<AppState> self(this);
  auto items = co_await bound(self, tree(directory_id), std::unexpected(state_gone()));
  if (!items) co_return std::unexpected(std::move(items.error()));
  std::vector<models::Directory> folders;
  for (auto& item : *items) {
    auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item.value);
    // The tree holds every level below; a folder is its own parent only
    // when it is a root, never one inside this one.
    if (row != nullptr && row->directory.parent_id == directory_id && row->directory.id != directory_id) {
      folders.push_back(std::move(row->directory));
    }
  }
  co_return folders;
}

}  // namespace mw::state
