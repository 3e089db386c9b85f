/*
 * Checks tags, workspaces and their links to notes through the CoreBackend interface, mostly on an
 * in-memory database that each test gets fresh. Labels are created first, then linked to note ids
 * that often belong to no real note, since linking does not require the note to exist. Where the
 * interface would hide a detail, such as doubled links or an old timestamp, the tests go to the
 * store with SQL. A second suite reuses the fixture for links, and the last test uses a file to
 * check what remains after reopening.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/uuid.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

// Holds the backend by value, so database and backend live exactly as long as one test. The link
// suite derives from it and adds nothing.
class LocalBackendLabels : public ::testing::Test {
 protected:
  // open() returns a prvalue, so the backend is built directly in local_ without a move.
  LocalBackendLabels() : local_(open()) {}

  // Static because it runs while local_ is still being initialised, and so must not touch the
  // fixture's members.
  static LocalBackend open() {
    auto db = Db::memory();
    EXPECT_TRUE(db) << db.error();
    return LocalBackend(std::move(*db));
  }

  // For tests in which adding the tag is mere setup. On failure the error is recorded and an empty
  // TagData comes back, so later checks that use its id will fail as well.
  TagData tag(const std::string& name) {
    auto added = backend().add_tag({.name = name});
    EXPECT_TRUE(added) << added.error();
    return added ? *added : TagData{};
  }

  // Puts a label's `updated_at` far in the past, so a later write shows.
  void age(std::string_view table, const std::string& id) {
    // Written straight to the store, because an update through the backend would set a current
    // time. Without ageing, a test would depend on the clock having moved between adding and
    // updating.
    auto aged = local_.db().storage().execute(
        sql::update(table).set("updated_at", "2000-01-01T00:00:00.000000000Z").where(sql::eq("id", id)).build());
    // ASSERT returns from this helper only; the calling test is marked as failed but runs on.
    ASSERT_TRUE(aged) << aged.error();
  }

  // Counts raw link rows, including doubled links and links to missing tags, which fetch_note_tags
  // leaves out. The column is "note_id" or "tag_id", depending on the side being counted. A failed
  // query counts as 0 but is also recorded as a failure.
  std::size_t link_rows(const std::string& column, const std::string& id) {
    auto rows = local_.db().storage().execute(sql::select({"note_id"}).from("NoteTag").where(sql::eq(column, id)).build());
    EXPECT_TRUE(rows) << rows.error();
    return rows && rows->rows() ? rows->rows()->rows.size() : 0;
  }

  CoreBackend& backend() { return local_; }

  LocalBackend local_;
};

TEST_F(LocalBackendLabels, AddTagTrimsAndStoresAbsentFieldsAsNull) {
  // Both the leading spaces and the trailing tab must go, while the fields left out stay absent
  // instead of turning into empty strings.
  auto added = backend().add_tag({.name = "  ideas\t"});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->name, "ideas");
  EXPECT_FALSE(added->description);
  EXPECT_FALSE(added->color);
  EXPECT_FALSE(added->icon);
  EXPECT_EQ(added->id.size(), 36u);
  EXPECT_EQ(added->id[14], '7');  // time-ordered

  auto fetched = backend().fetch_tag({.tag_id = added->id});
  ASSERT_TRUE(fetched) << fetched.error();
  // What add_tag returns has to equal what a later read gives, so callers need not fetch the tag
  // again after adding it.
  EXPECT_EQ(*fetched, *added);
  auto all = backend().fetch_tags({});
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(*all, std::vector<TagData>{*added});
}

TEST_F(LocalBackendLabels, NamesAreUniqueIgnoringUnicodeLetterCase) {
  tag("Ärger");
  // Trimming and case folding both come before the comparison, and folding reaches beyond ASCII: "
  // ärger " becomes "ärger", which clashes with "Ärger". The message quotes the trimmed name in
  // the caller's own spelling.
  auto again = backend().add_tag({.name = " ärger "});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), ErrorKind::AlreadyExists);
  EXPECT_EQ(again.error().display(), "file already exists: A tag with name 'ärger' already exists");

  // Succeeds although a tag has this name: tags and workspaces are checked for uniqueness
  // separately.
  ASSERT_TRUE(backend().add_workspace({.name = "Ärger"}));
  auto workspace = backend().add_workspace({.name = "ÄRGER "});
  ASSERT_FALSE(workspace);
  EXPECT_EQ(workspace.error().display(), "workspace name already exists: ÄRGER");

  auto tags = backend().fetch_tags({});
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->size(), 1u);
}

TEST_F(LocalBackendLabels, NameRulesOfTagsAndWorkspaces) {
  struct Case {
    std::string name;
    bool tag_ok;
    bool workspace_ok;
  };
  // The limit of 100 characters is inclusive, letters of other scripts count as letters, and three
  // spaces trim to an empty name. The rules part ways only on the inner space of "two words".
  // Every name is different, so a refusal cannot come from a clash with an earlier case.
  const std::vector<Case> cases = {
      {std::string(100, 'a'), true, true}, {std::string(101, 'b'), false, false}, {"two words", false, true},
      {"v1.2", false, false},              {"snake_and-kebab", true, true},       {"数字9", true, true},
      {"   ", false, false},               {"bell\a", false, false},
  };
  for (const auto& c : cases) {
    auto added_tag = backend().add_tag({.name = c.name});
    EXPECT_EQ(added_tag.has_value(), c.tag_ok) << c.name;
    if (!added_tag) {
      EXPECT_EQ(added_tag.error().kind(), ErrorKind::Validation) << c.name;
    }
    auto added_workspace = backend().add_workspace({.name = c.name});
    EXPECT_EQ(added_workspace.has_value(), c.workspace_ok) << c.name;
    if (!added_workspace) {
      EXPECT_EQ(added_workspace.error().kind(), ErrorKind::Validation) << c.name;
    }
  }
  // The message names the first thing a user would have to change, the dot, and what a tag name
  // may contain.
  auto dot = backend().add_tag({.name = "v1.2"});
  ASSERT_FALSE(dot);
  EXPECT_EQ(dot.error().display(),
            "validation error: tag name contains invalid character '.': only alphanumeric, hyphen, and underscore "
            "allowed");
}

TEST_F(LocalBackendLabels, WorkspaceDescriptionsAreLimitedTagDescriptionsAreNot) {
  // 500 characters is the last length accepted; 501 is refused.
  EXPECT_TRUE(backend().add_workspace({.name = "w1", .description = std::string(500, 'd')}));
  auto too_long = backend().add_workspace({.name = "w2", .description = std::string(501, 'd')});
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind(), ErrorKind::Validation);
  // The explicit length of 3 is needed: built from the bare literal, the string would end at the
  // NUL and hold just "a", which is valid.
  auto nul = backend().add_workspace({.name = "w3", .description = std::string("a\0b", 3)});
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().kind(), ErrorKind::Validation);

  // Ten times the workspace limit, stored in full.
  auto long_tag = backend().add_tag({.name = "t", .description = std::string(5000, 'd')});
  ASSERT_TRUE(long_tag) << long_tag.error();
  EXPECT_EQ(long_tag->description->size(), 5000u);

  auto workspaces = backend().fetch_workspaces({});
  ASSERT_TRUE(workspaces);
  EXPECT_EQ(workspaces->size(), 1u);  // the refused ones wrote nothing
}

TEST_F(LocalBackendLabels, QuotesInValuesAreStoredAsGiven) {
  // Pasted unescaped into a statement, this text would end the literal early. It has to come back
  // unchanged, as plain data.
  const std::string text = "it's a 'quoted' \"text\"; DROP TABLE Tag; --";
  auto added = backend().add_tag({.name = "q", .description = text, .color = "'", .icon = "''"});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->description, text);
  // A lone quote and a pair of quotes must stay distinct. Escaping that was applied but not undone
  // would turn the first into the second.
  EXPECT_EQ(added->color, "'");
  EXPECT_EQ(added->icon, "''");

  // Updates build a different statement from inserts, so quotes are tried on that route too, for
  // both kinds of label.
  auto updated = backend().update_tag({.tag_id = added->id, .description = "o'clock"});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(updated->description, "o'clock");
  auto workspace = backend().add_workspace({.name = "w"});
  ASSERT_TRUE(workspace);
  auto renamed = backend().update_workspace({.workspace_id = workspace->id, .description = "Bob's"});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->description, "Bob's");
}

TEST_F(LocalBackendLabels, UpdateTagChangesOnlyTheGivenFields) {
  auto added = backend().add_tag({.name = "keep", .description = "d", .color = "red", .icon = "i"});
  ASSERT_TRUE(added);
  age("Tag", added->id);

  // An empty string is a value and is stored; an absent field means "leave as it is". Thus the
  // colour goes from "red" to "" while name, description and icon stay.
  auto updated = backend().update_tag({.tag_id = added->id, .color = ""});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(updated->name, "keep");
  EXPECT_EQ(updated->description, "d");
  EXPECT_EQ(updated->color, "");
  EXPECT_EQ(updated->icon, "i");
  EXPECT_EQ(updated->created_at, added->created_at);
  // The row was aged to the year 2000, so any other value shows that the update set a new time.
  // created_at must not move with it.
  EXPECT_NE(updated->updated_at, "2000-01-01T00:00:00Z");

  // A rename trims like add_tag does, and the description set at the start survives this second
  // update as well.
  auto renamed = backend().update_tag({.tag_id = added->id, .name = " kept "});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->name, "kept");
  EXPECT_EQ(renamed->description, "d");
}

TEST_F(LocalBackendLabels, UpdateWithNothingToChangeWritesNothing) {
  auto added = backend().add_tag({.name = "Same"});
  ASSERT_TRUE(added);
  age("Tag", added->id);
  // Read after ageing, so this copy carries the old timestamp. Comparing whole values with it then
  // also proves that updated_at was not refreshed.
  auto stored = backend().fetch_tag({.tag_id = added->id});
  ASSERT_TRUE(stored);

  auto untouched = backend().update_tag({.tag_id = added->id});
  ASSERT_TRUE(untouched) << untouched.error();
  EXPECT_EQ(*untouched, *stored);

  // A change of letter case only is not written for tags.
  auto case_only = backend().update_tag({.tag_id = added->id, .name = "sAME"});
  ASSERT_TRUE(case_only) << case_only.error();
  EXPECT_EQ(*case_only, *stored);
}

TEST_F(LocalBackendLabels, WorkspaceCaseOnlyRenameIsWritten) {
  auto added = backend().add_workspace({.name = "Reading List", .color = "blue"});
  ASSERT_TRUE(added);
  age("Workspace", added->id);

  // Differs from the tag rule: the new spelling is stored. The name matches the workspace's own
  // row when case is ignored, so the check for taken names must not count that row as a clash.
  auto renamed = backend().update_workspace({.workspace_id = added->id, .name = "reading list"});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->name, "reading list");
  EXPECT_EQ(renamed->color, "blue");
  EXPECT_NE(renamed->updated_at, "2000-01-01T00:00:00Z");
}

TEST_F(LocalBackendLabels, UpdateRefusesATakenNameAndBadInputBeforeWriting) {
  tag("taken");
  auto other = backend().add_tag({.name = "other", .description = "before"});
  ASSERT_TRUE(other);

  // "TAKEN" clashes with "taken" once case is ignored. The description in the same request is
  // valid, yet must not be written either: an update is applied whole or not at all.
  auto taken = backend().update_tag({.tag_id = other->id, .name = "TAKEN", .description = "after"});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().kind(), ErrorKind::AlreadyExists);
  auto stored = backend().fetch_tag({.tag_id = other->id});
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->description, "before");

  auto workspace = backend().add_workspace({.name = "w", .description = "before"});
  ASSERT_TRUE(workspace);
  // The reverse case: here the name is fine and the description is one character too long, so the
  // name must remain "w".
  auto too_long =
      backend().update_workspace({.workspace_id = workspace->id, .name = "new", .description = std::string(501, 'x')});
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind(), ErrorKind::Validation);
  auto unchanged = backend().fetch_workspace({.workspace_id = workspace->id});
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->name, "w");
}

TEST_F(LocalBackendLabels, UnknownAndMalformedIds) {
  // Well formed but without a row. Fetching or updating such an id is an error, while removing it
  // succeeds, so a removal can be repeated without harm.
  const std::string unknown = security::generate_uuid_v7();
  auto fetched = backend().fetch_tag({.tag_id = unknown});
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().kind(), ErrorKind::RowConversion);
  // The lookup comes before the name rule.
  auto updated = backend().update_tag({.tag_id = unknown, .name = "not valid!"});
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().kind(), ErrorKind::RowConversion);
  auto workspace = backend().update_workspace({.workspace_id = unknown, .name = "x"});
  ASSERT_FALSE(workspace);
  EXPECT_EQ(workspace.error().kind(), ErrorKind::RowConversion);

  EXPECT_TRUE(backend().remove_tag({.tag_id = unknown}));
  EXPECT_TRUE(backend().remove_workspace({.workspace_id = unknown}));

  // The format check refuses this before any lookup, hence Validation and not the RowConversion of
  // an unknown id.
  auto malformed = backend().fetch_tag({.tag_id = "1' OR '1'='1"});
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().kind(), ErrorKind::Validation);
}

TEST_F(LocalBackendLabels, UpperCaseIdsReachTheCanonicalRow) {
  TagData added = tag("upper");
  std::string shouted = added.id;
  // The cast to unsigned char is required because toupper is undefined for negative values other
  // than EOF, and char may be signed.
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto fetched = backend().fetch_tag({.tag_id = shouted});
  ASSERT_TRUE(fetched) << fetched.error();
  // The id comes back in its stored lower-case form, not in the caller's spelling.
  EXPECT_EQ(fetched->id, added.id);
  auto updated = backend().update_tag({.tag_id = shouted, .icon = "*"});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(updated->icon, "*");
}

TEST_F(LocalBackendLabels, EmptyTablesListNothing) {
  auto tags = backend().fetch_tags({});
  ASSERT_TRUE(tags);
  EXPECT_TRUE(tags->empty());
  auto workspaces = backend().fetch_workspaces({});
  ASSERT_TRUE(workspaces);
  EXPECT_TRUE(workspaces->empty());
}

TEST_F(LocalBackendLabels, RemoveTagTakesItsLinksWithIt) {
  TagData gone = tag("gone");
  TagData kept = tag("kept");
  // No note with this id is created; a link takes any well-formed note id.
  const std::string note = security::generate_uuid_v7();
  ASSERT_TRUE(backend().add_note_tag({.note_id = note, .tag_id = gone.id}));
  ASSERT_TRUE(backend().add_note_tag({.note_id = note, .tag_id = kept.id}));

  ASSERT_TRUE(backend().remove_tag({.tag_id = gone.id}));
  // Checked on the raw rows, since a listing would leave out a link to a missing tag even if the
  // row were still there.
  EXPECT_EQ(link_rows("tag_id", gone.id), 0u);
  auto tags = backend().fetch_note_tags({.note_id = note});
  ASSERT_TRUE(tags) << tags.error();
  EXPECT_EQ(*tags, std::vector<TagData>{kept});
}

// The note-link suite, on the same fixture.
class LocalBackendLabelsNoteTags : public LocalBackendLabels {};

TEST_F(LocalBackendLabelsNoteTags, LinksAreListedPerNoteAndForAllNotes) {
  TagData a = tag("a");
  TagData b = tag("b");
  const std::string first = security::generate_uuid_v7();
  const std::string second = security::generate_uuid_v7();
  ASSERT_TRUE(backend().add_note_tag({.note_id = first, .tag_id = a.id}));
  ASSERT_TRUE(backend().add_note_tag({.note_id = first, .tag_id = b.id}));
  ASSERT_TRUE(backend().add_note_tag({.note_id = second, .tag_id = b.id}));

  auto of_first = backend().fetch_note_tags({.note_id = first});
  ASSERT_TRUE(of_first) << of_first.error();
  EXPECT_EQ(of_first->size(), 2u);
  auto all = backend().fetch_all_note_tags({});
  ASSERT_TRUE(all) << all.error();
  // Keyed by note id, with the tags in the order they were linked. Tag "b" appears under both
  // notes because a link belongs to a pair, not to a tag.
  const std::map<std::string, std::vector<TagData>> expected = {{first, {a, b}}, {second, {b}}};
  EXPECT_EQ(*all, expected);

  // Removes one pair; the note keeps its link to "b".
  ASSERT_TRUE(backend().remove_note_tag({.note_id = first, .tag_id = a.id}));
  auto after = backend().fetch_note_tags({.note_id = first});
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, std::vector<TagData>{b});
}

TEST_F(LocalBackendLabelsNoteTags, AllNotesTagsKeepEachNotesLinkOrderWhenNotesInterleave) {
  TagData a = tag("a");
  TagData b = tag("b");
  TagData c = tag("c");
  const std::string first = security::generate_uuid_v7();
  const std::string second = security::generate_uuid_v7();
  // The links of the two notes alternate, so rows must be grouped by note without losing their
  // order. The first note gets c, a, b, which is neither the order of names nor the order of
  // creation, so sorting by either would fail the test.
  for (const auto& [note, label] : std::vector<std::pair<std::string, std::string>>{
           {first, c.id}, {second, a.id}, {first, a.id}, {second, c.id}, {first, b.id}}) {
    ASSERT_TRUE(backend().add_note_tag({.note_id = note, .tag_id = label}));
  }
  auto all = backend().fetch_all_note_tags({});
  ASSERT_TRUE(all) << all.error();
  const std::map<std::string, std::vector<TagData>> expected = {{first, {c, a, b}}, {second, {a, c}}};
  EXPECT_EQ(*all, expected);
}

TEST_F(LocalBackendLabelsNoteTags, APairLinkedTwice) {
  TagData twice = tag("twice");
  const std::string note = security::generate_uuid_v7();
  ASSERT_TRUE(backend().add_note_tag({.note_id = note, .tag_id = twice.id}));
  ASSERT_TRUE(backend().add_note_tag({.note_id = note, .tag_id = twice.id}));
  // Linking does not look for an existing pair, so two rows are stored. The listing for one note
  // folds them into one tag, while the listing for all notes gives one entry per row.
  EXPECT_EQ(link_rows("note_id", note), 2u);

  auto tags = backend().fetch_note_tags({.note_id = note});
  ASSERT_TRUE(tags);
  EXPECT_EQ(*tags, std::vector<TagData>{twice});
  auto all = backend().fetch_all_note_tags({});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->at(note), (std::vector<TagData>{twice, twice}));

  // One call deletes every row of the pair, so both copies go.
  ASSERT_TRUE(backend().remove_note_tag({.note_id = note, .tag_id = twice.id}));
  EXPECT_EQ(link_rows("note_id", note), 0u);
  // Unlinking a pair that is not linked is no failure.
  EXPECT_TRUE(backend().remove_note_tag({.note_id = note, .tag_id = twice.id}));
}

TEST_F(LocalBackendLabelsNoteTags, FiftyLinksPerNoteIncludingLinksToMissingTags) {
  const std::string note = security::generate_uuid_v7();
  // Links that name no tag row (never created here, or gone with another
  // store's data) still occupy a place.
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(backend().add_note_tag({.note_id = note, .tag_id = security::generate_uuid_v7()}));
  }
  std::vector<TagData> tags;
  // Ten links to missing tags plus these 39 make 49, which leaves room for one more.
  for (int i = 0; i < 39; ++i) {
    tags.push_back(tag("t" + std::to_string(i)));
    ASSERT_TRUE(backend().add_note_tag({.note_id = note, .tag_id = tags.back().id}));
  }
  TagData last = tag("last");
  ASSERT_TRUE(backend().add_note_tag({.note_id = note, .tag_id = last.id}));  // the 50th

  // Refused even though this tag is already linked: the limit counts rows, and a repeated pair
  // would add one.
  auto refused = backend().add_note_tag({.note_id = note, .tag_id = last.id});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "validation error: note already has the maximum of 50 tags");
  EXPECT_EQ(link_rows("note_id", note), 50u);

  auto listed = backend().fetch_note_tags({.note_id = note});
  ASSERT_TRUE(listed);
  // 39 numbered tags plus "last". The ten links without a tag use up places but have nothing to
  // list.
  EXPECT_EQ(listed->size(), 40u);
  // Another note is not affected by this one's links.
  EXPECT_TRUE(backend().add_note_tag({.note_id = security::generate_uuid_v7(), .tag_id = last.id}));
}

TEST_F(LocalBackendLabelsNoteTags, EmptyAndDanglingListings) {
  auto none = backend().fetch_all_note_tags({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  const std::string note = security::generate_uuid_v7();
  auto of_note = backend().fetch_note_tags({.note_id = note});
  ASSERT_TRUE(of_note);
  EXPECT_TRUE(of_note->empty());

  ASSERT_TRUE(backend().add_note_tag({.note_id = note, .tag_id = security::generate_uuid_v7()}));
  auto dangling = backend().fetch_all_note_tags({});
  ASSERT_TRUE(dangling) << dangling.error();
  // The note has a link but no tag to show, so it gets no entry in the map at all rather than an
  // empty list. Code that reads the map must expect linked notes to be absent.
  EXPECT_TRUE(dangling->empty());
}

TEST_F(LocalBackendLabelsNoteTags, IdsAreCheckedAndCanonical) {
  TagData t = tag("t");
  const std::string note = security::generate_uuid_v7();
  std::string shouted = note;
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Linked under the upper-case id and read back under the lower-case one: the id is brought to
  // one form before it is stored, or the two would count as different notes.
  ASSERT_TRUE(backend().add_note_tag({.note_id = shouted, .tag_id = t.id}));
  auto tags = backend().fetch_note_tags({.note_id = note});
  ASSERT_TRUE(tags);
  EXPECT_EQ(*tags, std::vector<TagData>{t});

  // An empty id, plain text and a quote-laden string are tried on either side of the link. All
  // must fail the format check, with nothing reaching the table.
  for (const std::string bad : {"", "not-a-uuid", "x' OR '1'='1"}) {
    auto added = backend().add_note_tag({.note_id = bad, .tag_id = t.id});
    ASSERT_FALSE(added) << bad;
    EXPECT_EQ(added.error().kind(), ErrorKind::Validation) << bad;
    auto linked = backend().add_note_tag({.note_id = note, .tag_id = bad});
    ASSERT_FALSE(linked) << bad;
    EXPECT_EQ(linked.error().kind(), ErrorKind::Validation) << bad;
    EXPECT_FALSE(backend().remove_note_tag({.note_id = bad, .tag_id = t.id})) << bad;
    EXPECT_FALSE(backend().fetch_note_tags({.note_id = bad})) << bad;
  }
  // The single row is the valid link from the start of the test.
  EXPECT_EQ(link_rows("note_id", note), 1u);
}

TEST_F(LocalBackendLabelsNoteTags, WorkspaceLinksHaveNoLimitAndListEachWorkspaceOnce) {
  auto home = backend().add_workspace({.name = "Home"});
  auto work = backend().add_workspace({.name = "Work"});
  ASSERT_TRUE(home && work);
  const std::string note = security::generate_uuid_v7();
  const std::string other = security::generate_uuid_v7();
  // "Home" is linked twice on purpose, to compare the two listings below.
  ASSERT_TRUE(backend().add_note_workspace({.note_id = note, .workspace_id = home->id}));
  ASSERT_TRUE(backend().add_note_workspace({.note_id = note, .workspace_id = home->id}));
  ASSERT_TRUE(backend().add_note_workspace({.note_id = note, .workspace_id = work->id}));
  ASSERT_TRUE(backend().add_note_workspace({.note_id = other, .workspace_id = work->id}));
  // Links to a workspace that no longer exists drop out of every listing.
  ASSERT_TRUE(backend().add_note_workspace({.note_id = other, .workspace_id = security::generate_uuid_v7()}));
  // Tags stop at 50 links per note; workspaces do not.
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(backend().add_note_workspace({.note_id = other, .workspace_id = security::generate_uuid_v7()}));
  }

  auto of_note = backend().fetch_note_workspaces({.note_id = note});
  ASSERT_TRUE(of_note) << of_note.error();
  // "Home" once and "Work" once: the doubled link is folded when one note is asked for.
  EXPECT_EQ(of_note->size(), 2u);
  auto all = backend().fetch_all_note_workspaces({});
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(all->at(note).size(), 3u);  // the doubled link counts twice here
  // This note has 62 links, but 61 of them name workspaces that do not exist, so only "Work" is
  // left.
  EXPECT_EQ(all->at(other), std::vector<WorkspaceData>{*work});

  // Takes both "Home" rows at once; the repeated call at the end finds none and still succeeds.
  ASSERT_TRUE(backend().remove_note_workspace({.note_id = note, .workspace_id = home->id}));
  auto after = backend().fetch_note_workspaces({.note_id = note});
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, std::vector<WorkspaceData>{*work});
  EXPECT_TRUE(backend().remove_note_workspace({.note_id = note, .workspace_id = home->id}));
}

TEST_F(LocalBackendLabelsNoteTags, NotesOfALabelAreTheExistingLinkedNotesOnce) {
  const std::string root = backend().root_id();
  auto first = backend().add_note({.directory_id = root, .name = "first"});
  auto second = backend().add_note({.directory_id = root, .name = "second"});
  ASSERT_TRUE(first && second);
  TagData t = tag("t");
  auto space = backend().add_workspace({.name = "Space"});
  ASSERT_TRUE(space);
  // The tag ends up with three links: two to the first note and one to a note that has no row. The
  // listing must reduce them to the first note, once.
  ASSERT_TRUE(backend().add_note_tag({.note_id = first->id, .tag_id = t.id}));
  ASSERT_TRUE(backend().add_note_tag({.note_id = first->id, .tag_id = t.id}));
  ASSERT_TRUE(backend().add_note_tag({.note_id = security::generate_uuid_v7(), .tag_id = t.id}));
  ASSERT_TRUE(backend().add_note_workspace({.note_id = second->id, .workspace_id = space->id}));

  auto tagged = backend().fetch_notes_by_tag({.tag_id = t.id});
  ASSERT_TRUE(tagged) << tagged.error();
  ASSERT_EQ(tagged->size(), 1u);
  EXPECT_EQ(tagged->front().id, first->id);
  auto in_space = backend().fetch_notes_by_workspace({.workspace_id = space->id});
  ASSERT_TRUE(in_space) << in_space.error();
  ASSERT_EQ(in_space->size(), 1u);
  EXPECT_EQ(in_space->front().name, "second");

  // The second id does exist, but as a tag. A workspace lookup finds no links for it and gives an
  // empty list, not an error, just as for an id that is entirely unknown.
  for (const std::string& unknown : {security::generate_uuid_v7(), std::string(t.id)}) {
    auto none = backend().fetch_notes_by_workspace({.workspace_id = unknown});
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());
  }
}

// A plain TEST, because the fixture's in-memory database cannot be reopened.
TEST(LocalBackendLabelsOnFile, LabelsSurviveReopening) {
  // Outlives both backends, being declared before them, so the file stays in place for the second
  // opening.
  test::TempDir dir;
  const std::string path = (dir / "data.redb").string();
  std::string tag_id;
  {
    auto db = Db::single_file(path);
    ASSERT_TRUE(db) << db.error();
    LocalBackend local(std::move(*db));
    CoreBackend& backend = local;
    auto added = backend.add_tag({.name = "Ärger", .description = "it's"});
    ASSERT_TRUE(added) << added.error();
    tag_id = added->id;
    ASSERT_TRUE(backend.add_workspace({.name = "Home Office"}));
  }
  // The first backend was destroyed at the end of the block above, so what is read from here on
  // can come only from the file.
  auto db = Db::single_file(path);
  ASSERT_TRUE(db) << db.error();
  LocalBackend local(std::move(*db));
  CoreBackend& backend = local;
  auto fetched = backend.fetch_tag({.tag_id = tag_id});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->description, "it's");
  // The clash must be found from the stored name alone, including the folding of "Ä", since this
  // backend has not added any tag itself.
  auto again = backend.add_tag({.name = "ärger"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind(), ErrorKind::AlreadyExists);
  auto workspaces = backend.fetch_workspaces({});
  ASSERT_TRUE(workspaces);
  ASSERT_EQ(workspaces->size(), 1u);
  EXPECT_EQ(workspaces->front().name, "Home Office");
}

}  // namespace
}  // namespace mw::local
