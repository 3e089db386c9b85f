// The note tree as one flat list, the descendant test, the name search and
// the recently changed notes. Each reads the store in a fixed number of
// statements, however large the notebook.
#include "core/ffi/bodies.hpp"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/ffi/cloud/locked_notes.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"

namespace mw::ffi::bodies {
namespace {

// Each subdirectory's item followed by its subtree, then the directory's
// own notes: a folder's notes are due once the walk has left it, that is
// when the next folder lies outside it or the list ends.
// A note held locked here (its file stale, its cloud text sealed with a key
// this device lacks) is listed as sealed: it opens as a sealed note does.
std::vector<FfiTreeItem> tree_items_of(local::DirectoryTree tree, const std::set<std::string>& held_locked) {
  std::vector<FfiTreeItem> items;
  std::size_t note_count = tree.notes.size();
  for (const auto& folder : tree.folders) note_count += folder.notes.size();
  items.reserve(tree.folders.size() + note_count);
  const auto close = [&](std::vector<Note>& notes) {
    for (Note& note : notes) {
      if (held_locked.contains(note.id)) note.is_encrypted = true;
      items.push_back({FfiTreeItem::Note{to_ffi(std::move(note))}});
    }
  };
  // Folder numbers as DirectoryTree::Folder::parent gives them: 0 the start.
  std::vector<std::size_t> open{0};
  for (std::size_t i = 0; i < tree.folders.size(); ++i) {
    auto& folder = tree.folders[i];
    while (open.back() != folder.parent) {
      close(tree.folders[open.back() - 1].notes);
      open.pop_back();
    }
    items.push_back({FfiTreeItem::Directory{to_ffi(std::move(folder.directory))}});
    open.push_back(i + 1);
  }
  while (open.back() != 0) {
    close(tree.folders[open.back() - 1].notes);
    open.pop_back();
  }
  close(tree.notes);
  return items;
}

}  // namespace

std::shared_ptr<CoreFuture> is_descendant(const std::shared_ptr<MarblewickCore>& core, std::string directory_id,
                                          std::string ancestor_id) {
  // A directory is not below itself.
  if (directory_id == ancestor_id) return ready_future(outcome_of<bool>(false));
  return core->notebook_call(
      [directory_id = std::move(directory_id), ancestor_id = std::move(ancestor_id)](local::LocalBackend& notebook) {
        return outcome_of_result(local::is_directory_below(notebook, directory_id, ancestor_id));
      });
}

std::shared_ptr<CoreFuture> get_tree(const std::shared_ptr<MarblewickCore>& core, std::string root_directory_id) {
  return core->notebook_call([root_directory_id = std::move(root_directory_id)](local::LocalBackend& notebook) {
    auto tree = local::read_directory_tree(notebook, root_directory_id);
    if (!tree) return CallOutcome::failed(FfiError::from(tree.error()));
    return outcome_of<std::vector<FfiTreeItem>>(tree_items_of(std::move(*tree), cloud::sealed_elsewhere_ids(notebook)));
  });
}

std::shared_ptr<CoreFuture> search_notes(const std::shared_ptr<MarblewickCore>& core, std::string query) {
  // An empty query would match every name; it finds nothing instead.
  if (query.empty()) return ready_future(outcome_of<std::vector<FfiNote>>(std::vector<FfiNote>{}));
  return core->notebook_call([query = std::move(query)](local::LocalBackend& notebook) {
    return converted_outcome(local::search_notes_by_name(notebook, query));
  });
}

std::shared_ptr<CoreFuture> get_recent_notes(const std::shared_ptr<MarblewickCore>& core, std::uint32_t limit) {
  return core->notebook_call(
      [limit](local::LocalBackend& notebook) { return converted_outcome(local::fetch_recent_notes(notebook, limit)); });
}

}  // namespace mw::ffi::bodies
