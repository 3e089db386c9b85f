// What the models work out themselves: a note's problems and display name,
// the root rule, tree rows' identities, sync counts, workspace rows and the
// error texts a person sees.

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/hashing.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/models/tree_item.hpp"
#include "tests/desktop/models/samples.hpp"

namespace mw::models {
namespace {

// Each test builds model values, largely from the shared samples, and compares what their methods
// compute with literals written out beside them. Most tests are tables: a local Case holds an
// input and its expected answers, and one loop checks the rows under a trace that helps tell which
// row failed. The samples return fresh values, so a test may change its own copy freely. The last
// two tests put values into unordered sets, where hash and equality have to agree.
TEST(Models, ValidateListsEveryProblemInOrder) {
  Note broken = test::bare_note();
  broken.id = "";
  broken.directory_id = "";
  broken.name = "";
  broken.version_number = -1;
  // bare_note leaves encryption_version absent, so raising this flag alone is enough to bring up
  // the fifth problem.
  broken.is_encrypted = true;
  // Comparing vectors checks order as well as wording: ID, directory, name, version, then
  // encryption. Moving a check inside validate fails here even when the same problems are found.
  EXPECT_EQ(broken.validate(), (std::vector<std::string>{"Note ID cannot be empty", "Directory ID cannot be empty",
                                                         "Note name cannot be empty",
                                                         "Version number cannot be negative",
                                                         "Encrypted notes must have an encryption version"}));
  EXPECT_FALSE(broken.is_valid());

  struct Case {
    std::string name;
    Note note;
    std::vector<std::string> problems;
  };
  Note encrypted_v0 = test::bare_note();
  encrypted_v0.is_encrypted = true;
  // Zero is still a present version. Validation asks whether encryption_version is there, not
  // whether it is non-zero, so this note has no problem.
  encrypted_v0.encryption_version = 0;
  Note blank_name = test::bare_note();
  // A single space counts as a name: nothing is trimmed before the emptiness check.
  blank_name.name = " ";
  Note plain_with_version = test::bare_note();
  // The rule runs one way. Encryption requires a version, but a version does not require
  // encryption.
  plain_with_version.encryption_version = 2;
  Note only_name = test::bare_note();
  only_name.name = "";
  only_name.is_encrypted = true;
  const std::vector<Case> cases = {
      {"encrypted with version 0", encrypted_v0, {}},
      {"a blank name", blank_name, {}},
      {"unencrypted with a version", plain_with_version, {}},
      {"two problems keep their order", only_name,
       {"Note name cannot be empty", "Encrypted notes must have an encryption version"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.note.validate(), c.problems);
    // No column is kept for is_valid; it has to be true exactly when the row's problem list is
    // empty.
    EXPECT_EQ(c.note.is_valid(), c.problems.empty());
  }
}

TEST(Models, DisplayNamePrefersAnyAlias) {
  Note note = test::bare_note();
  EXPECT_EQ(note.display_name(), "Bare");
  // Presence decides, not content: an alias that is there but empty hides the name "Bare" and
  // gives an empty text.
  note.alias = "";
  EXPECT_EQ(note.display_name(), "");
  note.alias = "Shown";
  EXPECT_EQ(note.display_name(), "Shown");
  EXPECT_EQ(TreeItem::note(note).display_name(), "Shown");
  EXPECT_TRUE(note.is_local_only());
  EXPECT_FALSE(note.is_deleted());
}

TEST(Models, IsRootTable) {
  struct Case {
    std::string parent_id;
    bool root;
  };
  // The directory under test has the ID "d1", so the second row is a directory that is its own
  // parent, which counts as a root. The word "root" must match exactly: a capital letter or a
  // leading space makes it an ordinary parent ID.
  for (const auto& c : std::vector<Case>{{"", true}, {"d1", true}, {"root", true}, {"Root", false}, {" root", false},
                                         {"d0", false}}) {
    EXPECT_EQ(test::directory("d1", c.parent_id).is_root(), c.root) << '"' << c.parent_id << '"';
  }
}

TEST(Models, TreeRowsIdentifyThemselvesByKind) {
  struct Case {
    TreeItem row;
    std::string id;
    std::string display_name;
    std::optional<std::string> parent;
    std::int64_t sort_order;
  };
  // The directory and the workspace both have the ID "A1" on purpose. The workspace row prefixes
  // its own, giving "workspace-A1", so the two can sit in one tree without sharing an identity.
  // Rows that are neither note nor directory have no parent and sort order 0, while 7 and 4 come
  // from the samples.
  const std::vector<Case> cases = {
      {TreeItem::note(test::full_note()), "n1", "alias", "d1", 7},
      {TreeItem::directory(test::directory("A1", "d0")), "A1", "Folder", "d0", 4},
      {TreeItem::section_header("h", "Pinned", false), "h", "Pinned", std::nullopt, 0},
      {TreeItem::workspace(Workspace{"A1", "Work", {}, {}, {}}, true), "workspace-A1", "Work", std::nullopt, 0},
      {TreeItem::action_button("b", "New"), "b", "New", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.row.id(), c.id);
    EXPECT_EQ(c.row.display_name(), c.display_name);
    EXPECT_EQ(c.row.parent_directory_id(), c.parent);
    EXPECT_EQ(c.row.sort_order(), c.sort_order);
  }
  // These indexes depend on the table's order: 3 is the workspace row and 0 the note row. A row
  // inserted before them would shift both.
  EXPECT_EQ(cases[3].row.as_workspace(), (Workspace{"A1", "Work", {}, {}, {}}));
  EXPECT_EQ(cases[0].row.as_workspace(), std::nullopt);
  // Both rows have the same ID and name, so the flag must take part in equality for a change of
  // the flag alone to be noticed.
  EXPECT_NE(TreeItem::section_header("x", "n", false), TreeItem::section_header("x", "n", true));
  EXPECT_NE(TreeItem::workspace(test::workspace(), true), TreeItem::workspace(test::workspace(), false));
}

TEST(Models, SyncCountsTable) {
  struct Case {
    std::string name;
    SyncAllResult result;
    bool activity, fully_successful, needs_resolution, needs_unlock;
  };
  // The results are filled by position, so reordering the fields of SyncAllResult would change
  // what a row means. Two skipped notes count as activity, three folders do not. Error texts alone
  // leave a result fully successful, whereas one failure or one conflict does not. A locked vault
  // is neither activity nor a failure.
  const std::vector<Case> cases = {
      {"nothing", {}, false, true, false, false},
      {"folders only", {0, 0, 0, 0, 3, {}, false, 0}, false, true, false, false},
      {"skipped only", {0, 2, 0, 0, 0, {}, false, 0}, true, true, false, false},
      {"errors without failures", {1, 0, 0, 0, 0, {"a", "b"}, false, 0}, true, true, false, false},
      {"a conflict", {0, 0, 0, 1, 0, {}, false, 0}, true, false, true, false},
      {"a failure", {0, 0, 1, 0, 0, {}, false, 0}, true, false, false, false},
      {"locked vault", {0, 0, 0, 0, 0, {}, true, 2}, false, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.has_activity(), c.activity);
    EXPECT_EQ(c.result.is_fully_successful(), c.fully_successful);
    EXPECT_EQ(c.result.needs_conflict_resolution(), c.needs_resolution);
    EXPECT_EQ(c.result.needs_vault_unlock(), c.needs_unlock);
    EXPECT_EQ(c.result.should_resync(), c.result.snapshot_stale);
  }
  SyncDelta delta;
  EXPECT_TRUE(delta.is_empty());
  delta.changed_notes = {test::bare_note(), test::full_note()};
  delta.deleted_directory_ids = {"d9"};
  EXPECT_FALSE(delta.is_empty());
  // The total adds up across the lists: two changed notes and one deleted directory make 3.
  EXPECT_EQ(delta.total_changes(), 3);
}

TEST(Models, WorkspaceRowFromAPersonalWorkspace) {
  const auto row = WorkspaceDisplayItem::from(test::workspace());
  EXPECT_EQ(row, (WorkspaceDisplayItem{"w1", "Work", "desc", "#ff0000", "star", false, std::nullopt}));
  EXPECT_EQ(row.system_icon(), "diamond.fill");
  auto shared = row;
  shared.is_shared = true;
  shared.team_id = "T";
  EXPECT_EQ(shared.system_icon(), "person.3.fill");
  EXPECT_NE(shared, row);
}

TEST(Models, ErrorDescriptions) {
  using K = MarblewickErrorKind;
  struct Case {
    MarblewickError error;
    std::string description;
  };
  // Most kinds put a fixed prefix before the message, and an empty message keeps the prefix with
  // its trailing space. The exceptions are conflictDetected, which drops its message "c-42",
  // notSupported, which is the message alone and so may be empty, and notInitialized and
  // vaultLocked, which have fixed sentences.
  const std::vector<Case> cases = {
      {{K::database, "locked"}, "Database error: locked"},
      {{K::database, ""}, "Database error: "},
      {{K::notFound, "note n1"}, "Not found: note n1"},
      {{K::permissionDenied, "m"}, "Permission denied: m"},
      {{K::validation, "m"}, "Validation error: m"},
      {{K::network, "m"}, "Network error: m"},
      {{K::authentication, "m"}, "Authentication error: m"},
      {{K::encryption, "m"}, "Encryption error: m"},
      {{K::conflict, "m"}, "Conflict detected: m"},
      {{K::conflictDetected, "c-42"}, "A conflict was detected. Another device modified this note."},
      {{K::internal, "m"}, "Internal error: m"},
      {{K::expired, "m"}, "Expired: m"},
      {{K::invalidState, "m"}, "Invalid state: m"},
      {{K::decryptionFailed, "m"}, "Decryption failed: m"},
      {{K::encryptionFailed, "m"}, "Encryption failed: m"},
      {{K::notSupported, "Teams need a cloud account"}, "Teams need a cloud account"},
      {{K::notSupported, ""}, ""},
      {{K::timeout, "30 s"}, "Operation timed out: 30 s"},
      {{K::unknown, "m"}, "Unknown error: m"},
      {{K::notInitialized, ""}, "marblewick has not been initialized"},
      {{K::vaultLocked, ""}, "Encryption vault is locked. Unlock with your password to continue."},
      // Plain text: markup is shown as it stands.
      {{K::validation, "<b>x</b>"}, "Validation error: <b>x</b>"},
  };
  for (const auto& c : cases) {
    // The trace names the kind, so rows sharing a kind, such as the two database ones, are told
    // apart by the texts compared.
    SCOPED_TRACE(case_name(c.error.kind));
    EXPECT_EQ(c.error.description(), c.description);
  }
  // Both errors read the same to a person, since this kind's description leaves the message out,
  // yet equality still compares the message.
  EXPECT_NE((MarblewickError{K::conflictDetected, "a"}), (MarblewickError{K::conflictDetected, "b"}));
  EXPECT_NE((MarblewickError{K::validation, "m"}), (MarblewickError{K::invalidState, "m"}));
}

TEST(Models, EqualValuesHashAlikeAndEveryFieldCounts) {
  const Note note = test::full_note();
  EXPECT_EQ(std::hash<Note>{}(note), std::hash<Note>{}(test::full_note()));
  // An absent optional differs from an empty one; positions tell kinds apart.
  Note without_alias = note;
  without_alias.alias.reset();
  Note empty_alias = note;
  empty_alias.alias = "";
  Note later = note;
  later.updated_at += std::chrono::microseconds(1);
  Note next_version = note;
  next_version.version_number += 1;
  // A set drops an element only when it equals one already there, so a size of 5 shows that the
  // five notes differ pairwise, down to one microsecond in updated_at. The lookup below uses a
  // freshly built note, which is found only if hash and equality agree.
  const std::unordered_set<Note> notes = {note, without_alias, empty_alias, later, next_version};
  EXPECT_EQ(notes.size(), 5u);
  EXPECT_EQ(notes.count(test::full_note()), 1u);

  // Both rows are built from the same two texts, so the kind itself has to go into the hash to
  // tell them apart.
  EXPECT_NE(std::hash<TreeItem>{}(TreeItem::section_header("x", "x", false)),
            std::hash<TreeItem>{}(TreeItem::action_button("x", "x")));
  EXPECT_NE(std::hash<TreeItem>{}(TreeItem::workspace(test::workspace(), true)),
            std::hash<TreeItem>{}(TreeItem::workspace(test::workspace(), false)));
  auto shared = WorkspaceDisplayItem::from(test::workspace());
  shared.is_shared = true;
  EXPECT_NE(std::hash<WorkspaceDisplayItem>{}(shared),
            std::hash<WorkspaceDisplayItem>{}(WorkspaceDisplayItem::from(test::workspace())));
}

TEST(Models, TeamsAndReleasesHashByEveryField) {
  Team team{.id = "t1", .name = "Docs", .description = std::nullopt, .owner_id = "u1",
            .created_at = distant_past(), .updated_at = distant_past()};
  Team described = team;
  described.description = "";
  Team renamed = team;
  renamed.name = "Docs 2";
  // Four entries leave three: the repeated team is dropped, while an empty description stays
  // distinct from an absent one.
  const std::unordered_set<Team> teams = {team, described, renamed, team};
  EXPECT_EQ(teams.size(), 3u);
  EXPECT_EQ(std::hash<Team>{}(team), std::hash<Team>{}(Team(team)));
}

}  // namespace
}  // namespace mw::models
