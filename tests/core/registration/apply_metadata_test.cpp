// Copying a note file's alias, workspaces and tags onto its note, and the
// note name a file gets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/registration/file_registrar.hpp"
#include "tests/core/registration/registration_fixture.hpp"

namespace mw {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

const std::string note_id = "0190a5b2-0000-7000-8000-000000000001";

// A store that already holds one note, under `note_id`. The code under test gets backend(), which
// records the name of each call; set-up and checks go through real(), which leaves that record
// alone, so a test can compare the calls exactly.
class ApplyMetadata : public test::RegistrationTest {
 protected:
  void SetUp() override {
    RegistrationTest::SetUp();
    auto made = real().add_note_with_id({.note_id = note_id, .directory_id = root(), .name = "n"});
    ASSERT_TRUE(made) << made.error();
  }

  // EXPECT_ and not ASSERT_, since ASSERT_ needs a function that returns void. A text that does
  // not parse fails the test and yields an empty document.
  ParsedDocument document(std::string_view text) {
    auto parsed = ParsedDocument::parse(text);
    EXPECT_TRUE(parsed) << parsed.error();
    return parsed ? *parsed : ParsedDocument{};
  }

  // Makes a tag directly in the store and returns its id, or an empty string after a failure.
  std::string tag(const std::string& name) {
    auto made = real().add_tag({.name = name});
    EXPECT_TRUE(made) << made.error();
    return made ? made->id : std::string();
  }

  template <class Records>
  static std::vector<std::string> names(const Records& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.name);
    return out;
  }

  std::vector<std::string> note_tags() {
    auto tags = real().fetch_note_tags({.note_id = note_id});
    EXPECT_TRUE(tags) << tags.error();
    return tags ? names(*tags) : std::vector<std::string>{};
  }

  std::vector<std::string> all_tags() {
    auto tags = real().fetch_tags({});
    EXPECT_TRUE(tags) << tags.error();
    return tags ? names(*tags) : std::vector<std::string>{};
  }
};

// `t1` exists beforehand and `t2` does not, so one run shows both paths: a found tag is linked at
// once, a missing one is made and then linked.
TEST_F(ApplyMetadata, SetsTheAliasThenFindsOrCreatesEachWorkspaceAndTagInOrder) {
  const std::string t1 = tag("t1");
  backend().calls.clear();
  const auto applied = registration::apply_frontmatter_metadata(
      backend(), note_id,
      document("---\nmarblewick:\n  enabled: true\n  alias: Groceries\n  workspaces: [w1]\n  tags: [t1, t2]\n---\n"));
  ASSERT_TRUE(applied) << applied.error();

  // The tags are fetched again for each name: `t1` takes fetch_tags and add_note_tag, `t2` takes
  // fetch_tags, add_tag and add_note_tag.
  EXPECT_THAT(backend().calls, ElementsAre("update_note_alias", "fetch_workspaces", "add_workspace",
                                           "add_note_workspace", "fetch_tags", "add_note_tag", "fetch_tags",
                                           "add_tag", "add_note_tag"));
  auto note = real().fetch_notes({.directory_id = root()});
  ASSERT_TRUE(note) << note.error();
  ASSERT_EQ(note->size(), 1u);
  EXPECT_EQ(note->front().alias, "Groceries");
  auto workspaces = real().fetch_note_workspaces({.note_id = note_id});
  ASSERT_TRUE(workspaces) << workspaces.error();
  EXPECT_THAT(names(*workspaces), ElementsAre("w1"));
  auto tags = real().fetch_note_tags({.note_id = note_id});
  ASSERT_TRUE(tags) << tags.error();
  ASSERT_EQ(tags->size(), 2u);
  // Looked up by name, so the test does not depend on the order of the listing. The id must be
  // that of the existing tag, not of a second one with its name.
  const auto linked_t1 = std::find_if(tags->begin(), tags->end(), [](const TagData& t) { return t.name == "t1"; });
  ASSERT_NE(linked_t1, tags->end());
  EXPECT_EQ(linked_t1->id, t1);
}

// The alias stands last in the comment's JSON and is still set before the workspaces: the order of
// calls is fixed by the code, not by the text.
TEST_F(ApplyMetadata, TheCommentFormAppliesItsAliasAndWorkspacesAndHasNoTags) {
  backend().calls.clear();
  const auto applied = registration::apply_frontmatter_metadata(
      backend(), note_id,
      document("<!-- marblewick: {\"enabled\":true,\"id\":\"" + note_id +
               "\",\"workspaces\":[\"Home\"],\"sync\":true,\"alias\":\"Readme\"} -->\n# R\n"));
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_THAT(backend().calls,
              ElementsAre("update_note_alias", "fetch_workspaces", "add_workspace", "add_note_workspace"));
  auto workspaces = real().fetch_note_workspaces({.note_id = note_id});
  ASSERT_TRUE(workspaces) << workspaces.error();
  EXPECT_THAT(names(*workspaces), ElementsAre("Home"));
}

TEST_F(ApplyMetadata, WithoutMetadataOrAliasNothingIsAskedOfIt) {
  // In turn: no metadata, front matter without a marblewick block, and a block with neither alias
  // nor lists.
  const char* texts[] = {"# Just text\n", "---\ntitle: T\n---\nbody\n", "---\nmarblewick:\n  enabled: true\n---\n"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    backend().calls.clear();
    ASSERT_TRUE(registration::apply_frontmatter_metadata(backend(), note_id, document(text)));
    EXPECT_TRUE(backend().calls.empty());
  }
}

// The lookup compares names exactly, so `work` does not find `Work` and add_tag is tried. Its
// refusal is returned, and `later` is not even looked up.
TEST_F(ApplyMetadata, ATagNamedInAnotherCaseIsNoMatchAndItsRefusalEndsTheRun) {
  tag("Work");
  backend().calls.clear();
  const auto applied = registration::apply_frontmatter_metadata(
      backend(), note_id, document("---\nmarblewick:\n  tags: [work, later]\n---\n"));
  ASSERT_FALSE(applied);
  // The local store folds names, so the second "work" is refused there.
  auto direct = real().add_tag({.name = "work"});
  ASSERT_FALSE(direct);
  // The store's error comes back without added text, so the expected wording is taken from the
  // same refusal made directly.
  EXPECT_EQ(applied.error().display(), direct.error().display());
  EXPECT_THAT(backend().calls, ElementsAre("fetch_tags", "add_tag"));
  EXPECT_THAT(all_tags(), ElementsAre("Work"));
  EXPECT_TRUE(note_tags().empty());
}

// Each case lists the calls up to and including the one that fails. In the second, the empty name
// is refused by add_workspace, so neither `w2` nor the tag `t` is reached.
TEST_F(ApplyMetadata, AFailureToSetTheAliasOrMakeAWorkspaceStopsWhatFollows) {
  struct Case {
    const char* name;
    std::string note;
    std::string text;
    std::vector<std::string_view> calls;
  };
  const Case cases[] = {
      {"alias refused for a note id that is no UUID", "not-a-uuid",
       "---\nmarblewick:\n  alias: A\n  workspaces: [w]\n  tags: [t]\n---\n", {"update_note_alias"}},
      {"a workspace name the back end refuses", note_id,
       "---\nmarblewick:\n  workspaces: [\"\", w2]\n  tags: [t]\n---\n", {"fetch_workspaces", "add_workspace"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend().calls.clear();
    EXPECT_FALSE(registration::apply_frontmatter_metadata(backend(), c.note, document(c.text)));
    EXPECT_EQ(backend().calls, c.calls);
  }
  // The store is not reset between the cases, so this check covers what both left behind.
  EXPECT_TRUE(all_tags().empty());
  auto workspaces = real().fetch_workspaces({});
  ASSERT_TRUE(workspaces);
  EXPECT_TRUE(workspaces->empty());
}

// Failing to make a tag ends the run with an error, but failing to link one does not: the result
// is still a success.
TEST_F(ApplyMetadata, AFailedLinkDoesNotStopTheTagsAfterIt) {
  std::vector<std::string> linked;
  // Fifty linked tags bring the note to its limit, so `extra-1` and `extra-2` can be made but not
  // linked.
  for (std::uint64_t i = 0; i < 50; ++i) {
    const std::string name = "bulk-" + std::to_string(i);
    ASSERT_TRUE(real().add_note_tag({.note_id = note_id, .tag_id = tag(name)}));
    linked.push_back(name);
  }
  backend().calls.clear();
  // At the limit of tags per note every link fails; each tag is still made.
  const auto applied = registration::apply_frontmatter_metadata(
      backend(), note_id, document("---\nmarblewick:\n  tags: [extra-1, extra-2]\n---\n"));
  ASSERT_TRUE(applied) << applied.error();

  EXPECT_THAT(backend().calls,
              ElementsAre("fetch_tags", "add_tag", "add_note_tag", "fetch_tags", "add_tag", "add_note_tag"));
  EXPECT_THAT(note_tags(), UnorderedElementsAreArray(linked));
  const auto tags = all_tags();
  EXPECT_NE(std::find(tags.begin(), tags.end(), "extra-1"), tags.end());
  EXPECT_NE(std::find(tags.begin(), tags.end(), "extra-2"), tags.end());
}

// A leading dot starts no extension, so `.hidden` stays whole, and a trailing slash is passed
// over, so `dir/sub/` gives `sub`. Paths with no usable last part and names that are not UTF-8
// become `Untitled`.
TEST(NoteName, IsTheFileNameWithoutItsLastExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"notes/My Note.md", "My Note"}, {"/a/.hidden", ".hidden"}, {"a.tar.gz", "a.tar"},
      {"README", "README"},            {"dir/sub/", "sub"},       {"/", "Untitled"},
      {"", "Untitled"},                {"x/..", "Untitled"},      {"bad-\xff.md", "Untitled"},
  };
  for (const auto& [path, name] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(registration::note_name_from_path(path), name);
  }
}

TEST(RegistrationCounters, StopAtTheirMaximum) {
  // Starts one below the maximum: the first increment reaches it, and the second must stay there,
  // where plain unsigned arithmetic would wrap to 0.
  std::uint64_t counter = std::numeric_limits<std::uint64_t>::max() - 1;
  registration::saturating_increment(counter);
  EXPECT_EQ(counter, std::numeric_limits<std::uint64_t>::max());
  registration::saturating_increment(counter);
  EXPECT_EQ(counter, std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace mw
