#pragma once

// Records and trees the notebook screen's tests build their rows from.

#include "tui/context/notebook.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mw::tui::testing {

inline Directory directory(std::string id, std::string parent, std::string name) {
  return Directory{.id = std::move(id), .parent_id = std::move(parent), .name = std::move(name)};
}

inline Note note(std::string id, std::string dir, std::string name, std::int64_t order = 0) {
  return Note{.id = std::move(id), .directory_id = std::move(dir), .name = std::move(name), .sort_order = order};
}

// root { d { d1 (closed), note dn }, other (closed), note rn }: rows root,
// d, d1, dn, other, rn.
inline store::DirectoryItem move_tree() {
  auto d = store::DirectoryItem::opened(directory("d", "root", "D"), {note("dn", "d", "dn")},
                                        {directory("d1", "d", "D1")});
  auto root = store::DirectoryItem::opened(directory("root", "root", "Root"), {note("rn", "root", "rn")},
                                           {directory("other", "root", "Other")});
  root.children->directories.insert(root.children->directories.begin(), std::move(d));
  return root;
}

inline std::vector<std::string> ids(const NotebookContext& nb) {
  std::vector<std::string> out;
  for (const auto& row : nb.items) out.emplace_back(row.id());
  return out;
}

inline std::vector<std::size_t> depths(const NotebookContext& nb) {
  std::vector<std::size_t> out;
  for (const auto& row : nb.items) out.push_back(row.depth);
  return out;
}

inline std::vector<bool> selectable(const NotebookContext& nb) {
  std::vector<bool> out;
  for (const auto& row : nb.items) out.push_back(row.selectable);
  return out;
}

// One tab holding `n`, focused.
inline void focus_tab(NotebookContext& nb, Note n) {
  nb.tabs = {store::Tab{.note = std::move(n)}};
  nb.active_tab = 0;
}

}  // namespace mw::tui::testing
