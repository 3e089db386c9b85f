// A folder's counts keep what lies directly in it from one read of the
// tree under it; a folder is looked up in the loaded tree first, since the
// walk to the root asks for each level.

#include "desktop/state/note_details.hpp"

#include <QPointer>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/notebook_index.hpp"
#include "desktop/state/providers/provider_support.hpp"
#include "desktop/state/settings_cache.hpp"

namespace mw::state {

NoteDetails::NoteDetails(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

ProviderTask<std::vector<models::Tag>> NoteDetails::fetch_tags_for_note(std::string note_id) {
  return parts_.tags.fetch_tags_for_note(std::move(note_id));
}

ProviderTask<std::vector<models::Workspace>> NoteDetails::fetch_workspaces_for_note(std::string note_id) {
  return parts_.workspaces.fetch_workspaces_for_note(std::move(note_id));
}

ProviderTask<std::optional<models::Directory>> NoteDetails::fetch_directory(std::string id) {
  if (std::optional<models::Directory> cached = parts_.index.folder(id)) {
    co_return cached;
  }
  QPointer<NoteDetails> self(this);
  auto root = co_await bound(self, parts_.core.get_root_directory(), std::unexpected(state_gone()));
  if (!root) co_return std::unexpected(provider_error(root.error()));
  if (root->id == id) co_return std::optional<models::Directory>(bridge::to_model(*root));
  auto items = co_await bound(self, parts_.core.get_tree(root->id), std::unexpected(state_gone()));
  if (!items) co_return std::unexpected(provider_error(items.error()));
  for (const auto& item : *items) {
    const auto* directory = std::get_if<ffi::FfiTreeItem::Directory>(&item.value);
    if (directory != nullptr && directory->directory.id == id) {
      co_return std::optional<models::Directory>(bridge::to_model(directory->directory));
    }
  }
  co_return std::optional<models::Directory>{};
}

ProviderTask<std::optional<std::string>> NoteDetails::note_path(std::string note_id) {
  // Paths are recorded per device: before this one is registered there is
  // none to ask for.
  const std::optional<std::string> device_id = parts_.settings.device_id();
  if (!device_id) co_return std::optional<std::string>{};
  QPointer<NoteDetails> self(this);
  auto path = co_await bound(self, parts_.core.get_note_path(*device_id, note_id), std::unexpected(state_gone()));
  if (!path) co_return std::unexpected(provider_error(path.error()));
  std::optional<std::string> recorded = std::move(*path);
  co_return recorded;
}

ProviderTask<std::vector<models::Note>> NoteDetails::fetch_notes_in_directory(std::string directory_id) {
  QPointer<NoteDetails> self(this);
  auto items = co_await bound(self, parts_.tree(directory_id), std::unexpected(state_gone()));
  if (!items) co_return std::unexpected(std::move(items.error()));
  std::vector<models::Note> notes;
  for (auto& item : *items) {
    auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value);
    if (row != nullptr && row->note.directory_id == directory_id) notes.push_back(std::move(row->note));
  }
  co_return notes;
}

ProviderTask<std::vector<models::Directory>> NoteDetails::fetch_subdirectories_in_directory(std::string directory_id) {
  QPointer<NoteDetails> self(this);
  auto items = co_await bound(self, parts_.tree(directory_id), std::unexpected(state_gone()));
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
