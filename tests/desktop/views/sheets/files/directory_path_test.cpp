// The walk from a folder up to the root over a table of folders: what the
// path holds, root first, for roots, nested folders, a missing or failing
// parent and a chain that comes round or never ends.

#include "desktop/views/sheets/files/directory_path.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mw::views::sheets {
namespace {

models::Directory folder(std::string id, std::string parent_id) {
  models::Directory directory;
  directory.name = "Folder " + id;
  directory.id = std::move(id);
  directory.parent_id = std::move(parent_id);
  return directory;
}

struct Notebook {
  std::map<std::string, models::Directory> folders;
  // Lookups of these ids fail; the walk sees no folder.
  std::set<std::string> failing;
  std::vector<std::string> looked_up;

  void add(const std::string& id, const std::string& parent_id) { folders[id] = folder(id, parent_id); }

  std::vector<std::string> path_ids(const std::string& from) {
    DirectoryPathWalk walk(folders.at(from));
    while (walk.next_lookup()) {
      const std::string id = *walk.next_lookup();
      looked_up.push_back(id);
      const auto found = folders.find(id);
      walk.found(failing.contains(id) || found == folders.end() ? std::nullopt
                                                                : std::optional<models::Directory>(found->second));
    }
    std::vector<std::string> ids;
    for (const auto& entry : walk.path()) ids.push_back(entry.id);
    return ids;
  }
};

struct WalkCase {
  const char* name;
  // {id, parent id}
  std::vector<std::pair<std::string, std::string>> folders;
  std::set<std::string> failing;
  std::string from;
  std::vector<std::string> path;
  std::vector<std::string> looked_up;
};

TEST(DirectoryPathWalk, FollowsParentsUpToTheRoot) {
  const std::vector<WalkCase> cases = {
      {"an empty parent id is a root", {{"r", ""}}, {}, "r", {"r"}, {}},
      {"a folder that is its own parent is a root", {{"r", "r"}}, {}, "r", {"r"}, {}},
      {"a \"root\" parent id is a root, never looked up", {{"r", "root"}}, {}, "r", {"r"}, {}},
      {"a child of the root", {{"r", ""}, {"a", "r"}}, {}, "a", {"r", "a"}, {"r"}},
      {"two levels below the root", {{"r", ""}, {"a", "r"}, {"b", "a"}}, {}, "b", {"r", "a", "b"}, {"a", "r"}},
      {"a walk ending at a \"root\" parent", {{"top", "root"}, {"a", "top"}}, {}, "a", {"top", "a"}, {"top"}},
      {"a missing parent ends the path quietly", {{"a", "gone"}, {"b", "a"}}, {}, "b", {"a", "b"}, {"a", "gone"}},
      {"a failing lookup counts as no folder", {{"r", ""}, {"a", "r"}, {"b", "a"}}, {"a"}, "b", {"b"}, {"a"}},
      {"a two-folder cycle ends where it comes round", {{"a", "b"}, {"b", "a"}}, {}, "a", {"b", "a"}, {"b", "a"}},
      {"a folder below a cycle", {{"a", "b"}, {"b", "a"}, {"c", "a"}}, {}, "c", {"b", "a", "c"}, {"a", "b", "a"}},
  };
  for (const WalkCase& entry : cases) {
    SCOPED_TRACE(entry.name);
    Notebook notebook;
    for (const auto& [id, parent] : entry.folders) notebook.add(id, parent);
    notebook.failing = entry.failing;
    EXPECT_EQ(notebook.path_ids(entry.from), entry.path);
    EXPECT_EQ(notebook.looked_up, entry.looked_up);
  }
}

TEST(DirectoryPathWalk, KeepsTheFoldersAsFound) {
  Notebook notebook;
  notebook.add("r", "");
  notebook.add("a", "r");
  notebook.folders["a"].name = "Projects";
  DirectoryPathWalk walk(notebook.folders.at("a"));
  ASSERT_EQ(walk.next_lookup(), std::optional<std::string>("r"));
  walk.found(notebook.folders.at("r"));
  EXPECT_FALSE(walk.next_lookup());
  EXPECT_EQ(walk.path(), (std::vector<models::Directory>{notebook.folders.at("r"), notebook.folders.at("a")}));
}

// A chain longer than any notebook's nesting, with no root and no repeat:
// the walk stops asking, and the path holds the described folder and the
// parents nearest to it.
TEST(DirectoryPathWalk, StopsAtTheDepthLimit) {
  Notebook notebook;
  constexpr std::size_t length = 1000;
  for (std::size_t level = 0; level < length; ++level) {
    notebook.add("f" + std::to_string(level), "f" + std::to_string(level + 1));
  }
  const auto ids = notebook.path_ids("f0");
  ASSERT_EQ(ids.size(), DirectoryPathWalk::max_depth);
  EXPECT_EQ(ids.back(), "f0");
  EXPECT_EQ(ids.front(), "f" + std::to_string(DirectoryPathWalk::max_depth - 1));
  EXPECT_EQ(notebook.looked_up.size(), DirectoryPathWalk::max_depth - 1);
}

}  // namespace
}  // namespace mw::views::sheets
