/*
 * Runs the conflict service against an emulated backend. Tests seed conflict rows for one note,
 * wait for the service's answers and then compare the stored rows or the journal of sent requests.
 * A resolution has two effects, the note's new text and the mark on the conflict row, so both are
 * checked after a success and after a refusal. The merge is tested apart from the backend, since
 * it needs only a ConflictInfo.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/merge/three_way_merge.hpp"
#include "core/notefiles/file_note.hpp"
#include "tests/desktop/services/conflicts/conflicts_fixture.hpp"
#include "tests/desktop/services/notes/note_printers.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using models::ConflictInfo;
using models::ConflictResolution;
using test::cloud::Fault;
using test_support::error_of;
using test_support::Sent;
using test_support::wait;
using test_support::wait_resolution;

// Both list requests below share this selection. The embedded notes(name) is what brings the
// note's name along with each conflict. It is compared as part of the whole query, so even the
// space after the comma counts.
constexpr const char* listed_columns = "select=*, notes(name)";

// Keeps the order of the list, so one comparison covers sorting as well as missing and surplus
// rows.
std::vector<std::string> ids_of(const std::vector<ConflictInfo>& conflicts) {
  std::vector<std::string> ids;
  for (const auto& conflict : conflicts) ids.push_back(conflict.id);
  return ids;
}

class ConflictServiceTest : public test_support::ConflictsTest {
 protected:
  // The override hides the base version, which therefore has to be called by hand, and before
  // anything is seeded.
  void SetUp() override {
    ConflictsTest::SetUp();
    // Several tests look for this "remote\n" again afterwards to show that a refused or failed
    // resolution left the note alone.
    note_ = seed_note(seed_directory("Work"), "Plan", "remote\n");
  }

  // Read from the stored row and not through the service, so it shows what the backend holds.
  std::int64_t note_version() { return stored("notes", note_)["version_number"].get<std::int64_t>(); }

  std::string note_;
};

TEST_F(ConflictServiceTest, ListsNewestFirstWithTheNoteNameAndCountsTheUnresolved) {
  // Seeded from oldest to newest, at 10, 11 and 12 o'clock, so a newest-first list cannot come
  // from the order of insertion. The last one is resolved: it must be absent from the unresolved
  // list and lead the full one.
  const auto older = seed_conflict(note_, {{"created_at", "2026-01-01T10:00:00.000Z"}});
  const auto newer = seed_conflict(note_, {{"created_at", "2026-01-01T11:00:00.000Z"}});
  const auto settled = seed_conflict(note_, {{"created_at", "2026-01-01T12:00:00.000Z"},
                                             {"resolved", true},
                                             {"resolution", "KeepLocal"},
                                             {"resolved_at", "2026-01-01T12:30:00.000Z"}});
  // Drops what was recorded so far, so the comparison below sees only the requests made from here
  // on.
  emulator_.journal().clear();

  auto unresolved = wait(conflicts().fetch_unresolved_conflicts());
  ASSERT_TRUE(unresolved) << test_support::failure_text(unresolved);
  EXPECT_EQ(ids_of(*unresolved), (std::vector<std::string>{newer, older}));
  EXPECT_EQ(unresolved->front().note_name, std::optional<std::string>("Plan"));
  EXPECT_EQ(unresolved->front().local_content, "local\n");
  EXPECT_EQ(unresolved->front().base_content, std::optional<std::string>("base\n"));
  EXPECT_EQ(wait(conflicts().unresolved_conflict_count()), std::int64_t{2});
  EXPECT_EQ(wait(conflicts().has_unresolved_conflicts()), true);
  // The three questions cost different amounts. The list fetches rows, the count is a HEAD and has
  // no body to transfer, and the yes-or-no question asks for one row at most.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"GET", "/rest/v1/conflicts",
                         std::string(listed_columns) + "&resolved=eq.false&order=created_at.desc.nullslast", ""},
                        {"HEAD", "/rest/v1/conflicts", "select=id&resolved=eq.false", ""},
                        {"GET", "/rest/v1/conflicts", std::string(listed_columns) + "&resolved=eq.false&limit=1", ""},
                    }));

  // Given a note, fetch_conflicts also returns resolved rows, while fetch_unresolved_conflicts
  // still leaves them out.
  auto all = wait(conflicts().fetch_conflicts(note_));
  ASSERT_TRUE(all) << test_support::failure_text(all);
  EXPECT_EQ(ids_of(*all), (std::vector<std::string>{settled, newer, older}));
  EXPECT_TRUE(all->front().resolved);
  EXPECT_EQ(all->front().resolution, ConflictResolution::keepLocal);
  EXPECT_TRUE(all->front().resolved_at.has_value());
  auto of_note = wait(conflicts().fetch_unresolved_conflicts(note_));
  ASSERT_TRUE(of_note) << test_support::failure_text(of_note);
  EXPECT_EQ(ids_of(*of_note), (std::vector<std::string>{newer, older}));
}

TEST_F(ConflictServiceTest, WithoutConflictsTheListsAreEmptyAndTheCountZero) {
  // With a resolved row in the table, the empty lists and the zero have to come from the filter
  // and not from an empty table.
  seed_conflict(note_, {{"resolved", true}, {"resolution", "KeepRemote"}});
  EXPECT_EQ(wait(conflicts().fetch_unresolved_conflicts()), std::vector<ConflictInfo>());
  EXPECT_EQ(wait(conflicts().fetch_unresolved_conflicts(note_)), std::vector<ConflictInfo>());
  EXPECT_EQ(wait(conflicts().has_unresolved_conflicts()), false);
  EXPECT_EQ(wait(conflicts().unresolved_conflict_count()), std::int64_t{0});
}

TEST_F(ConflictServiceTest, ResolutionsReadInEitherProgramsSpelling) {
  struct Case {
    const char* stored;
    std::optional<ConflictResolution> read;
  };
  // The first letter may be upper or lower case. "manual" has no matching enumerator, so it reads
  // as no resolution while the row is still resolved. Code must therefore look at resolved, not at
  // a missing resolution, to tell whether a conflict is open.
  for (const Case& c :
       {Case{"KeepLocal", ConflictResolution::keepLocal}, Case{"keepRemote", ConflictResolution::keepRemote},
        Case{"AutoMerge", ConflictResolution::autoMerge}, Case{"manual", std::nullopt}}) {
    const auto id = seed_conflict(note_, {{"resolved", true}, {"resolution", c.stored}});
    auto read = wait(conflicts().fetch_conflict(id));
    ASSERT_TRUE(read) << c.stored << ": " << test_support::failure_text(read);
    EXPECT_TRUE(read->resolved) << c.stored;
    EXPECT_EQ(read->resolution, c.read) << c.stored;
  }
}

TEST_F(ConflictServiceTest, SealedTextsAreOpenedWhileTheVaultIsUnlocked) {
  set_up_vault();
  auto sealed = wait(encryption_->encrypt("secret words\n"));
  ASSERT_TRUE(sealed);
  // Base64 that is no sealed box, and plain markdown, stay as they are.
  const auto id =
      seed_conflict(note_, {{"local_content", *sealed}, {"remote_content", "cGxhaW4="}, {"base_content", "# plain\n"}});
  // Each of the three texts is judged by itself: the sealed one is opened, and the two beside it
  // do not make the fetch fail.
  auto opened = wait(conflicts().fetch_conflict(id));
  ASSERT_TRUE(opened) << test_support::failure_text(opened);
  EXPECT_EQ(opened->local_content, "secret words\n");
  EXPECT_EQ(opened->remote_content, "cGxhaW4=");
  EXPECT_EQ(opened->base_content, std::optional<std::string>("# plain\n"));

  // Locking comes after the first read, so the same row is fetched in both states. A locked vault
  // does not fail the list; it only leaves the text as stored.
  lock_vault();
  auto listed = wait(conflicts().fetch_unresolved_conflicts());
  ASSERT_TRUE(listed) << test_support::failure_text(listed);
  ASSERT_EQ(listed->size(), 1U);
  EXPECT_EQ(listed->front().local_content, *sealed) << "locked, the sealed text stays sealed";
}

TEST_F(ConflictServiceTest, AConflictThatIsNotThereIsNotFound) {
  // No conflict is seeded in this test, so the id matches no row. The error names the entity and
  // the id in the same form as fetch_error's not-found text.
  const std::string missing = "01890f3c-0000-7000-8000-0000000000c9";
  const auto error = error_of(wait(conflicts().fetch_conflict(missing)));
  EXPECT_EQ(error.kind, Kind::notFound);
  EXPECT_EQ(error.payload, "Conflict with ID '" + missing + "' not found");
}

TEST_F(ConflictServiceTest, AResolvedConflictIsNeverResolvedAgain) {
  const auto id = seed_conflict(note_, {{"resolved", true}, {"resolution", "KeepLocal"}});
  emulator_.journal().clear();
  // Covers three ways in: the keep-remote shortcut, the general call and the manual one. All have
  // to notice the resolved row by themselves.
  const std::vector<CloudResult<models::UpdateResult>> attempts = {
      wait_resolution(conflicts().resolve_keeping_remote(id)),
      wait_resolution(conflicts().resolve_conflict(id, ConflictResolution::autoMerge)),
      wait_resolution(conflicts().resolve_manually(id, "mine\n")),
  };
  for (const auto& attempt : attempts) {
    EXPECT_EQ(error_of(attempt), (models::MarblewickError{Kind::conflict, "Conflict already resolved"}));
  }
  // Reading the row to learn its state is fine, but no request that writes may be sent.
  for (const auto& request : sent()) EXPECT_EQ(request.method, "GET") << request;
  EXPECT_EQ(stored("notes", note_)["content"], "remote\n");
  EXPECT_EQ(stored("conflicts", id)["resolution"], "KeepLocal");
}

// A plain TEST without the fixture, because the merge is a static function that uses only the
// texts in the conflict.
TEST(ConflictMerge, MergesAsTheCoreDoes) {
  struct Case {
    const char* what;
    std::optional<std::string> base;
    std::string local;
    std::string remote;
    // No value means that the merge has to fail, and then the failure text below is compared.
    std::optional<std::string> merged;
    std::string failure;
  };
  // In the first row the local side puts z above a while the remote side turns c into C. The line
  // numbers shift, but the changes do not overlap, so the result is z, a, b, C. In the third row
  // both sides rewrite the second line, which cannot be merged.
  const std::vector<Case> cases = {
      {"one line inserted above a change", "a\nb\nc\n", "z\na\nb\nc\n", "a\nb\nC\n", "z\na\nb\nC\n", ""},
      {"changes apart on both sides", "a\nb\nc\nd\n", "A\nb\nc\nd\n", "a\nb\nc\nD\n", "A\nb\nc\nD\n", ""},
      {"overlapping changes", "a\nb\n", "a\nX\n", "a\nY\n", std::nullopt, std::string(merge::overlap_message)},
      {"an empty base with equal sides", "", "same\n", "same\n", "same\n", ""},
      {"no base", std::nullopt, "a\n", "b\n", std::nullopt,
       "Auto-merge unavailable: base version was pruned. Please choose Keep Local or Keep Remote."},
  };
  for (const Case& c : cases) {
    ConflictInfo conflict;
    conflict.base_content = c.base;
    conflict.local_content = c.local;
    conflict.remote_content = c.remote;
    const auto merged = ConflictService::three_way_merge(conflict);
    if (c.merged) {
      ASSERT_TRUE(merged) << c.what << ": " << merged.error().description();
      EXPECT_EQ(*merged, *c.merged) << c.what;
      // Compared with the core's own merge as well, so the service cannot drift away from it even
      // if the expected texts are edited.
      EXPECT_EQ(*merged, *merge::three_way_merge(c.base.value_or(""), c.local, c.remote)) << c.what;
    } else {
      // A missing base is refused with the conflict kind and its own message. It is not treated as
      // an empty base.
      EXPECT_EQ(merged, std::unexpected(models::MarblewickError{Kind::conflict, c.failure})) << c.what;
    }
  }
}

TEST_F(ConflictServiceTest, AResolutionUploadsTheChosenTextAndMarksTheRow) {
  struct Case {
    ConflictResolution resolution;
    std::string text;
    const char* stored;
  };
  for (const Case& c : {Case{ConflictResolution::keepLocal, "local\nkept\n", "KeepLocal"},
                        Case{ConflictResolution::keepRemote, "remote\n", "KeepRemote"},
                        Case{ConflictResolution::autoMerge, "z\na\nb\nC\n", "AutoMerge"}}) {
    // A fresh conflict for each round, as a resolved one would be refused. Only the side under
    // test gets special text; in the merge round, the local z and the remote C both have to reach
    // the note.
    const auto id = seed_conflict(
        note_, {{"base_content", "a\nb\nc\n"},
                {"local_content", c.resolution == ConflictResolution::keepLocal ? "local\nkept\n" : "z\na\nb\nc\n"},
                {"remote_content", c.resolution == ConflictResolution::keepRemote ? "remote\n" : "a\nb\nC\n"}});
    // Taken anew in each round because every resolution raises the version of the same note by
    // one.
    const std::int64_t before = note_version();
    auto resolved = wait_resolution(conflicts().resolve_conflict(id, c.resolution));
    ASSERT_TRUE(resolved) << c.stored << ": " << test_support::failure_text(resolved);
    EXPECT_EQ(*resolved, (models::UpdateResult{models::UpdateResult::Success{before + 1}})) << c.stored;
    EXPECT_EQ(stored("notes", note_)["content"], c.text) << c.stored;
    EXPECT_EQ(note_version(), before + 1) << c.stored;
    const auto row = stored("conflicts", id);
    EXPECT_EQ(row["resolved"], true) << c.stored;
    EXPECT_EQ(row["resolution"], c.stored) << c.stored;
    EXPECT_FALSE(row["resolved_at"].is_null()) << c.stored;
  }
}

TEST_F(ConflictServiceTest, AFailedMergeWritesNothing) {
  // Both sides change the second line, b to X and b to Y, so the merge fails. Neither the note nor
  // the row may change, and the conflict can still be resolved another way.
  const auto id =
      seed_conflict(note_, {{"base_content", "a\nb\n"}, {"local_content", "a\nX\n"}, {"remote_content", "a\nY\n"}});
  EXPECT_EQ(error_of(wait_resolution(conflicts().resolve_conflict(id, ConflictResolution::autoMerge))),
            (models::MarblewickError{Kind::conflict, std::string(merge::overlap_message)}));
  EXPECT_EQ(stored("notes", note_)["content"], "remote\n");
  EXPECT_EQ(stored("conflicts", id)["resolved"], false);
}

TEST_F(ConflictServiceTest, AManualResolutionKeepsTheNotesIdBlock) {
  const std::string with_block = "---\nmarblewick:\n  id: " + note_ + "\n---\nalready mine\n";
  // The first text has no front matter and needs the block added; the second already carries the
  // note's id. Both have to end with the id in the front matter.
  for (const std::string& merged : {std::string("merged words\n"), with_block}) {
    const auto id = seed_conflict(note_);
    auto resolved = wait_resolution(conflicts().resolve_manually(id, merged));
    ASSERT_TRUE(resolved) << test_support::failure_text(resolved);
    const std::string uploaded = stored("notes", note_)["content"].get<std::string>();
    EXPECT_EQ(uploaded, *file_note::text_with_note_id(merged, note_));
    // The id sits in the front matter the text now starts with.
    ASSERT_TRUE(uploaded.starts_with("---\n")) << uploaded;
    // The search for the closing marker starts at 4 to skip the opening "---\n", which is four
    // characters long. The id has to come before that closing marker.
    EXPECT_LT(uploaded.find(note_), uploaded.find("---\n", 4)) << uploaded;
    // Compares the part after the last "---\n", or the whole text if there is none: "merged
    // words\n" in the first round and "already mine\n" in the second. The words entered by hand
    // must survive the added block.
    EXPECT_TRUE(
        uploaded.ends_with(merged.substr(merged.rfind("---\n") == std::string::npos ? 0 : merged.rfind("---\n") + 4)))
        << uploaded;
    EXPECT_EQ(stored("conflicts", id)["resolution"], "manual");
    auto read = wait(conflicts().fetch_conflict(id));
    ASSERT_TRUE(read) << test_support::failure_text(read);
    EXPECT_TRUE(read->resolved);
    EXPECT_EQ(read->resolution, std::nullopt);
  }
  // The last round uploaded the text that already had its block, so the note holds exactly that
  // text and no second block.
  EXPECT_EQ(stored("notes", note_)["content"], with_block) << "a text with its block goes as it is";
}

TEST_F(ConflictServiceTest, AFailedMarkIsReportedAndTheRowStaysOpen) {
  const auto id = seed_conflict(note_);
  // Limited to PATCH requests on the conflicts table, which is how a row gets its mark.
  emulator_.add_fault(Fault{.method = "PATCH", .path = "/rest/v1/conflicts", .nth = 0, .status = 500});
  const auto resolved = wait_resolution(conflicts().resolve_keeping_local(id));
  ASSERT_FALSE(resolved) << "a resolution whose mark failed never reads as done";
  EXPECT_EQ(stored("conflicts", id)["resolved"], false);
  auto listed = wait(conflicts().fetch_unresolved_conflicts());
  ASSERT_TRUE(listed) << test_support::failure_text(listed);
  // Still listed as unresolved, so the conflict can be found and resolved again.
  EXPECT_EQ(ids_of(*listed), std::vector<std::string>{id});
}

TEST_F(ConflictServiceTest, OfTwoConcurrentMarksOneWinsAndTheOtherFindsItResolved) {
  const auto id = seed_conflict(note_);
  // Both are in flight before either is answered.
  auto first = conflicts().mark_resolved(id, "KeepLocal");
  // Started before the first is waited for. Waiting in between would test two marks in sequence
  // and not a race.
  auto second = conflicts().mark_resolved(id, "KeepRemote");
  const auto first_done = wait(std::move(first));
  const auto second_done = wait(std::move(second));
  // Exactly one mark may succeed, but which one is left open, so the checks below follow whichever
  // won.
  ASSERT_NE(first_done.has_value(), second_done.has_value())
      << test_support::failure_text(first_done) << " / " << test_support::failure_text(second_done);
  const auto& lost = first_done ? second_done : first_done;
  EXPECT_EQ(lost.error().to_error(), (models::MarblewickError{Kind::conflict, "Conflict already resolved"}));
  const auto row = stored("conflicts", id);
  EXPECT_EQ(row["resolved"], true);
  // The row must carry the winner's resolution; the losing mark may not overwrite it.
  EXPECT_EQ(row["resolution"], first_done ? "KeepLocal" : "KeepRemote");
  // Two requests for two marks leave no room for a read beforehand or a retry, so the loser has to
  // learn of its defeat from the answer to its own write.
  EXPECT_EQ(sent().size(), 2U) << "each mark is sent once";
}

}  // namespace
}  // namespace mw::services
