#pragma once

// The notebook as last loaded, by id: the tree's rows, its folders (the
// root among them) and notes, the workspaces as the lists show them and
// the tags. Owned by AppState, which replaces each index whole when it
// loads the tree, the workspaces or the tags; a lookup never asks the core.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/models/tree_item.hpp"

namespace mw::state {

class NotebookIndex {
 public:
  // The tree's indexes, made before they replace the ones in use.
  struct Tree {
    std::unordered_map<std::string, models::TreeItem> items;
    std::unordered_map<std::string, models::Directory> folders;
    std::unordered_map<std::string, models::Note> notes;
  };
  [[nodiscard]] static Tree tree_of(const models::Directory& root, const std::vector<models::TreeItem>& items);

  void replace_tree(Tree tree) { tree_ = std::move(tree); }
  void replace_workspaces(const std::vector<models::WorkspaceDisplayItem>& items);
  void replace_tags(const std::vector<models::Tag>& tags);

  // None when the last load did not hold it.
  [[nodiscard]] std::optional<models::TreeItem> tree_item(const std::string& id) const;
  [[nodiscard]] std::optional<models::Directory> folder(const std::string& id) const;
  [[nodiscard]] std::optional<models::Note> note(const std::string& id) const;
  [[nodiscard]] std::optional<models::WorkspaceDisplayItem> workspace(const std::string& id) const;
  [[nodiscard]] std::optional<models::Tag> tag(const std::string& id) const;

  [[nodiscard]] const std::unordered_map<std::string, models::Directory>& folders() const noexcept {
    return tree_.folders;
  }
  // Nothing loaded yet.
  [[nodiscard]] bool empty() const noexcept {
    return tree_.items.empty() && tree_.folders.empty() && tree_.notes.empty() && workspaces_.empty() && tags_.empty();
  }

 private:
  Tree tree_;
  std::unordered_map<std::string, models::WorkspaceDisplayItem> workspaces_;
  std::unordered_map<std::string, models::Tag> tags_;
};

}  // namespace mw::state
