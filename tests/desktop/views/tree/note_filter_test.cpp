// The tree's note filter: its title and icon for each combination, and
// equality and hashing over every field of its workspace and tag.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/views/tree/model/note_filter.hpp"

namespace mw::test::note_filter_tests {

using views::tree::NoteFilter;

// The id and the fields besides name, flag and team are fixed, so two items made with the same
// arguments compare equal. The flag and the team id move together here: a shared item gets
// "team1", an own one no team. A test that needs only one of them changed sets that field itself.
models::WorkspaceDisplayItem workspace_item(const std::string& name, bool shared) {
  return {"w1", name, "desc", "#ff0000", "star", shared, shared ? std::optional<std::string>("team1") : std::nullopt};
}

models::Tag tag_named(const std::string& name) { return {"t1", name, "about", "#00ff00", "flag"}; }

// Expected titles join the two names with " + " only when both parts are present, and presence is
// what counts, not a filled name: an unnamed workspace with the tag "urgent" gives " + urgent".
// The shared flag picks the icon only for a workspace alone; with a tag beside it, shared and own
// give the same icon.
TEST(NoteFilter, TitlesIconsAndFlags) {
  const struct {
    const char* what;
    NoteFilter filter;
    std::string title;
    std::string icon;
    bool has_workspace;
    bool has_tag;
  } cases[] = {
      {"none", NoteFilter::none(), "All Notes", "doc.text", false, false},
      {"a workspace and a tag",
       {workspace_item("Work", false), tag_named("urgent")},
       "Work + urgent",
       "line.3.horizontal.decrease.circle.fill",
       true,
       true},
      {"a shared workspace and a tag",
       {workspace_item("Work", true), tag_named("urgent")},
       "Work + urgent",
       "line.3.horizontal.decrease.circle.fill",
       true,
       true},
      {"a shared workspace", NoteFilter::for_workspace_item(workspace_item("Team", true)), "Team", "person.3.fill",
       true, false},
      {"an own workspace", NoteFilter::for_workspace_item(workspace_item("Mine", false)), "Mine", "diamond.fill", true,
       false},
      {"a tag", NoteFilter::for_tag(tag_named("urgent")), "urgent", "tag.fill", false, true},
      {"a workspace without a name", NoteFilter::for_workspace_item(workspace_item("", false)), "", "diamond.fill",
       true, false},
      {"the same with a tag",
       {workspace_item("", false), tag_named("urgent")},
       " + urgent",
       "line.3.horizontal.decrease.circle.fill",
       true,
       true},
      {"names as stored",
       {workspace_item(" Work ", false), tag_named("\"a\" + b")},
       " Work  + \"a\" + b",
       "line.3.horizontal.decrease.circle.fill",
       true,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.filter.display_name(), c.title);
    EXPECT_EQ(c.filter.icon_name(), c.icon);
    EXPECT_EQ(c.filter.has_workspace(), c.has_workspace);
    EXPECT_EQ(c.filter.has_tag(), c.has_tag);
    EXPECT_EQ(c.filter.is_active(), c.has_workspace || c.has_tag);
  }
}

TEST(NoteFilter, TheEmptyFilterIsNoneAndStaysSo) {
  EXPECT_EQ(NoteFilter::none(), NoteFilter{});
  // `auto` takes a copy, so the tag set next belongs to this object alone, and the later calls to
  // none() must still give an empty filter.
  auto copy = NoteFilter::none();
  copy.tag = tag_named("urgent");
  EXPECT_NE(copy, NoteFilter::none());
  EXPECT_FALSE(NoteFilter::none().is_active());
}

TEST(NoteFilter, AWorkspaceRecordMakesAPersonalItem) {
  const models::Workspace workspace{"w1", "Work", "desc", "#ff0000", "star"};
  const auto filter = NoteFilter::for_workspace(workspace, tag_named("urgent"));
  // Stops the test here when the workspace is absent, since the lines below dereference it.
  ASSERT_TRUE(filter.workspace);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(*filter.workspace, (models::WorkspaceDisplayItem{"w1", "Work", "desc", "#ff0000", "star", false, {}}));
  EXPECT_EQ(filter.tag, tag_named("urgent"));
  EXPECT_FALSE(NoteFilter::for_workspace(workspace).tag);

  // The same id shared, or with a team, is another filter.
  auto shared = *filter.workspace;
  shared.is_shared = true;
  // Both sides are made without a tag, so the flag is the only difference. `filter` itself carries
  // a tag and would be unequal for that reason too.
  EXPECT_NE(NoteFilter::for_workspace(workspace), NoteFilter::for_workspace_item(shared));
  auto with_team = *filter.workspace;
  with_team.team_id = "team1";
  EXPECT_NE(NoteFilter::for_workspace(workspace), NoteFilter::for_workspace_item(with_team));
}

TEST(NoteFilter, EveryFieldCountsForEqualityAndEqualFiltersHashAlike) {
  // Both parts must be present, because the changes below dereference them, and each change must
  // write a value that differs from the one set here.
  const NoteFilter base{workspace_item("Work", false), tag_named("urgent")};
  using Change = std::function<void(NoteFilter&)>;
  const struct {
    const char* what;
    Change change;
  } cases[] = {
      {"workspace id", [](NoteFilter& f) { f.workspace->id = "w2"; }},
      {"workspace name", [](NoteFilter& f) { f.workspace->name = "Home"; }},
      {"workspace description", [](NoteFilter& f) { f.workspace->description.reset(); }},
      {"workspace colour", [](NoteFilter& f) { f.workspace->color = "#0000ff"; }},
      {"workspace icon", [](NoteFilter& f) { f.workspace->icon = "moon"; }},
      {"workspace shared", [](NoteFilter& f) { f.workspace->is_shared = true; }},
      {"workspace team", [](NoteFilter& f) { f.workspace->team_id = "team1"; }},
      {"no workspace", [](NoteFilter& f) { f.workspace.reset(); }},
      {"tag id", [](NoteFilter& f) { f.tag->id = "t2"; }},
      {"tag name", [](NoteFilter& f) { f.tag->name = "later"; }},
      {"tag description", [](NoteFilter& f) { f.tag->description = "other"; }},
      {"tag colour", [](NoteFilter& f) { f.tag->color = "#000000"; }},
      {"tag icon", [](NoteFilter& f) { f.tag->icon.reset(); }},
      {"no tag", [](NoteFilter& f) { f.tag.reset(); }},
  };
  const std::hash<NoteFilter> hash;
  std::unordered_set<NoteFilter> keys = {base};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NoteFilter changed = base;
    c.change(changed);
    EXPECT_NE(changed, base);
    EXPECT_FALSE(changed == base);

    // Made again from scratch: equal, and hashed alike.
    NoteFilter again{workspace_item("Work", false), tag_named("urgent")};
    // `again` gets the change on separately built strings, so equality and hash have to follow the
    // contents and not the objects' identity.
    c.change(again);
    EXPECT_EQ(again, changed);
    EXPECT_EQ(hash(again), hash(changed));
    keys.insert(changed);
    keys.insert(again);
  }
  // The 14 rows and the base make 15 keys, though 29 filters were offered. A smaller set would
  // mean two rows ended up equal, a larger one that a rebuilt filter was not recognised as its
  // twin.
  EXPECT_EQ(keys.size(), std::size(cases) + 1);
  EXPECT_EQ(hash(base), hash(NoteFilter{workspace_item("Work", false), tag_named("urgent")}));
  EXPECT_EQ(hash(NoteFilter::none()), hash(NoteFilter{}));
}

// Unequal values may share a hash in general, so this pins three particular inputs: nothing set, a
// blank workspace, a blank tag. The hash has to take in whether a part is present, and which of
// the two it is, to keep them apart.
TEST(NoteFilter, AnAbsentFieldHashesApartFromAnEmptyOne) {
  const std::hash<NoteFilter> hash;
  EXPECT_NE(hash(NoteFilter::none()), hash(NoteFilter::for_workspace_item({})));
  EXPECT_NE(hash(NoteFilter::none()), hash(NoteFilter::for_tag({})));
  EXPECT_NE(hash(NoteFilter::for_workspace_item({})), hash(NoteFilter::for_tag({})));
}

}  // namespace mw::test::note_filter_tests
