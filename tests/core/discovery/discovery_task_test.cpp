// The discovery search as the terminal UI runs it: its messages, the query,
// every-extension mode and the project's own exclusions.

#include "core/discovery/discovery_task.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/core/discovery/tree_fixture.hpp"

namespace mw::discovery {
namespace {

class DiscoveryTaskTest : public test::TreeTest {
 protected:
  std::vector<std::string> names(const DiscoveryTask& task) {
    auto result = run_discovery_task(task);
    EXPECT_TRUE(result) << result.error();
    std::vector<std::string> out;
    if (result) {
      for (const DiscoveredFile& file : result->files) out.push_back(file.path.filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string root() const { return (dir_ / "project").string(); }
};

TEST_F(DiscoveryTaskTest, AMissingPathIsReportedAsTyped) {
  const std::string typed = (dir_ / "nowhere" / ".." / "x").string();
  auto result = run_discovery_task({.path = typed});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(*result.error().text(), "Path does not exist: " + typed);
}

TEST_F(DiscoveryTaskTest, QueryAndExtensions) {
  make(dir_ / "project", {"Daily Notes.md", "plan.md", "notes.txt"});
  EXPECT_EQ(names({.path = root(), .query = ""}), (std::vector<std::string>{"Daily Notes.md", "plan.md"}));
  EXPECT_EQ(names({.path = root(), .query = "  \t"}), (std::vector<std::string>{"Daily Notes.md", "plan.md"}));
  // The query is matched as typed: a trailing blank is part of it.
  EXPECT_EQ(names({.path = root(), .query = "DAILY "}), (std::vector<std::string>{"Daily Notes.md"}));
  EXPECT_TRUE(names({.path = root(), .query = "plan "}).empty());
  EXPECT_EQ(names({.path = root(), .show_all_files = true}),
            (std::vector<std::string>{"Daily Notes.md", "notes.txt", "plan.md"}));
  EXPECT_EQ(names({.path = (dir_ / "project" / "plan.md").string()}), (std::vector<std::string>{"plan.md"}));
}

TEST_F(DiscoveryTaskTest, ExclusionsOfTheCallerAndTheProject) {
  make(dir_ / "project", {"keep.md", "archive/old.md", "drafts/wip.md", "sub/deep.md"});
  test::write_file(dir_ / "project" / "marblewick.toml", "version = 1\n[settings]\nexclude = [\"archive/**\"]\n");
  EXPECT_EQ(names({.path = root(), .extra_excludes = {"drafts/**"}}),
            (std::vector<std::string>{"deep.md", "keep.md"}));

  // Searching below the project still finds its configuration upward.
  make(dir_ / "project" / "sub", {"archive/x.md"});
  EXPECT_EQ(names({.path = (dir_ / "project" / "sub").string()}), (std::vector<std::string>{"deep.md"}));

  // A configuration that cannot be read costs its exclusions, not the search.
  test::write_file(dir_ / "project" / "marblewick.toml", "version = [\n");
  EXPECT_EQ(names({.path = root()}), (std::vector<std::string>{"deep.md", "keep.md", "old.md", "wip.md", "x.md"}));
}

}  // namespace
}  // namespace mw::discovery
