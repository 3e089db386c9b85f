/*
 * Checks how a JSON row from a change becomes a model, in two steps. read_row is strict about
 * shape: a missing required column or a value of another type gives an error. The to_ functions
 * then fill in defaults and parse times, taking the clock's time for a timestamp that does not
 * read; for invitations this second step can fail too. The clock is a manual one, so the time of
 * receipt can be compared exactly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "desktop/models/date.hpp"
#include "desktop/services/realtime/realtime_records.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::services::realtime {
namespace {

using nlohmann::json;

constexpr const char* stamp = "2026-03-05T10:20:30.123Z";

// Dereferences without a check, so it is only for texts that do read.
models::Date at(std::string_view text) { return *models::read_date(text); }

class RealtimeRecordsTest : public ::testing::Test {
 protected:
  test::ManualClock clock_;
  // The time a conversion falls back to, cut to microseconds so that it can be compared for
  // equality.
  models::Date now() const { return std::chrono::floor<std::chrono::microseconds>(clock_.wall_now()); }

  // Leaves out origin, alias, deleted_at and the other optional columns. The content column is
  // there to show that an extra one does not stop the read.
  static json note_row() {
    return {{"id", "n1"},          {"directory_id", "d1"}, {"name", "Plan"},  {"created_at", stamp},
            {"updated_at", stamp}, {"version_number", 4},  {"user_id", "u1"}, {"content", "ignored"}};
  }
  // Has no responded_at, and carries a token column that no test here reads back.
  static json invitation_row() {
    return {{"id", "i1"},          {"team_id", "t1"},     {"email", "bo@example.com"},
            {"role", "member"},    {"status", "pending"}, {"expires_at", stamp},
            {"created_at", stamp}, {"updated_at", stamp}, {"token", "secret"}};
  }
};

// Of the three flags checked here, sync is the one that defaults to true; a row without the column
// must not switch syncing off.
TEST_F(RealtimeRecordsTest, ANoteRowWithoutItsOptionalColumnsTakesTheDefaults) {
  auto record = read_row<NoteRealtimeRecord>(note_row());
  ASSERT_TRUE(record) << record.error().payload;
  const models::Note note = to_note(std::move(*record), clock_);
  EXPECT_EQ(note.origin, models::NoteOrigin::created);
  EXPECT_FALSE(note.is_pinned);
  EXPECT_EQ(note.sort_order, 0);
  EXPECT_FALSE(note.is_encrypted);
  EXPECT_TRUE(note.sync);
  EXPECT_EQ(note.alias, std::nullopt);
  EXPECT_EQ(note.deleted_at, std::nullopt);
  EXPECT_EQ(note.version_number, 4);
  EXPECT_EQ(note.updated_at, at(stamp));
}

// Only the exact spelling counts: "toml_config" is recognised, while "TOML_CONFIG" quietly becomes
// created, as null does. An invitation's role, in contrast, is read in any case and fails when
// unknown.
TEST_F(RealtimeRecordsTest, ANotesOriginIsReadExactly) {
  struct Case {
    // Held as json rather than text so that a case can be null.
    json origin;
    models::NoteOrigin expected;
  };
  for (const auto& [origin, expected] :
       {Case{"discovered", models::NoteOrigin::discovered}, Case{"toml_config", models::NoteOrigin::tomlConfig},
        Case{"TOML_CONFIG", models::NoteOrigin::created}, Case{nullptr, models::NoteOrigin::created}}) {
    json row = note_row();
    row["origin"] = origin;
    auto record = read_row<NoteRealtimeRecord>(row);
    ASSERT_TRUE(record) << record.error().payload;
    EXPECT_EQ(to_note(std::move(*record), clock_).origin, expected) << origin.dump();
  }
}

TEST_F(RealtimeRecordsTest, ATimestampThatDoesNotReadBecomesTheReceivingTime) {
  json row = note_row();
  row["created_at"] = "last tuesday";
  row["deleted_at"] = "soon";
  // The read is dereferenced unchecked because it accepts any text as a time; parsing waits until
  // to_note. An absent deleted_at stays empty, but "soon" becomes the current time, so the note
  // does not come back as a live one.
  const models::Note note = to_note(*read_row<NoteRealtimeRecord>(row), clock_);
  EXPECT_EQ(note.created_at, now());
  EXPECT_EQ(note.deleted_at, now()) << "a removal time that does not read still marks the note removed";
}

// Three ways for a required column to fail: absent, of the wrong type and null. The text "4" is
// not turned into the number 4. The error has to name the column, since that is what makes a
// logged row traceable.
TEST_F(RealtimeRecordsTest, RowsThatDoNotReadNameTheColumn) {
  struct Case {
    const char* what;
    json row;
    const char* column;
  };
  json no_version = note_row();
  no_version.erase("version_number");
  json text_version = note_row();
  text_version["version_number"] = "4";
  json null_name = note_row();
  null_name["name"] = nullptr;
  for (const auto& [what, row, column] :
       {Case{"missing", no_version, "version_number"}, Case{"of another type", text_version, "version_number"},
        Case{"null", null_name, "name"}}) {
    auto record = read_row<NoteRealtimeRecord>(row);
    ASSERT_FALSE(record) << what;
    EXPECT_NE(record.error().payload.find(column), std::string::npos) << what << ": " << record.error().payload;
  }
  // A row that is not an object at all gives an error too, whether it is an array or a bare text.
  EXPECT_FALSE(read_row<NoteRealtimeRecord>(json::array()));
  EXPECT_FALSE(read_row<NoteRealtimeRecord>(json("n1")));
}

// The absent parent_id becomes an empty text, not an empty optional, and is_root holds for it.
TEST_F(RealtimeRecordsTest, AFolderWithoutParentHasAnEmptyOne) {
  const json row = {{"id", "d1"}, {"name", "Top"}, {"created_at", stamp}, {"updated_at", stamp}};
  const models::Directory folder = to_directory(*read_row<DirectoryRealtimeRecord>(row), clock_);
  EXPECT_EQ(folder.parent_id, "");
  EXPECT_TRUE(folder.is_root());
  EXPECT_EQ(folder.sort_order, 0);
}

// In the first case the offset is taken off, 10:20 at +02:00 being 08:20 UTC, and the fraction
// .123456 is cut to .123. A case without an expected time stands for the fallback to now.
TEST_F(RealtimeRecordsTest, AMembershipsJoinTimeReadsLongFractionsAndFallsBackToNow) {
  struct Case {
    const char* joined_at;
    std::optional<models::Date> expected;
  };
  for (const auto& [joined_at, expected] :
       {Case{"2026-03-05T10:20:30.123456+02:00", at("2026-03-05T08:20:30.123Z")},
        Case{"2026-03-05T10:20:30Z", at("2026-03-05T10:20:30Z")}, Case{"not a date", std::nullopt}}) {
    const json row = {{"team_id", "t1"}, {"user_id", "u1"}, {"role", "Captain"}, {"joined_at", joined_at}};
    const TeamMembershipChange change = to_membership_change(*read_row<TeamMembershipRealtimeRecord>(row), clock_);
    EXPECT_EQ(change.joined_at, expected.value_or(now())) << joined_at;
    EXPECT_EQ(change.role, "Captain") << "the role is passed on as the row holds it";
  }
}

TEST_F(RealtimeRecordsTest, LabelsAndSharedWorkspacesKeepAbsentFieldsAbsent) {
  const json tag_row = {{"id", "t1"}, {"name", "work"}, {"description", nullptr}, {"updated_at", stamp}};
  // The null description comes out as if it had not been given: the expected tag sets only id and
  // name.
  EXPECT_EQ(to_tag(*read_row<TagRealtimeRecord>(tag_row)), (models::Tag{.id = "t1", .name = "work"}));
  // updated_at has no place in the expected tag, yet a row without it is refused.
  json without_time = tag_row;
  without_time.erase("updated_at");
  EXPECT_FALSE(read_row<TagRealtimeRecord>(without_time)) << "the update time keys the change";

  const json shared = {{"id", "s1"},         {"team_id", "t1"}, {"name", "Docs"},        {"description", nullptr},
                       {"color", nullptr},   {"icon", nullptr}, {"created_by", nullptr}, {"created_at", stamp},
                       {"updated_at", stamp}};
  // Nulls arrive as empty optionals, so "no colour" stays distinct from an empty text.
  const models::SharedWorkspace workspace =
      to_shared_workspace(*read_row<SharedWorkspaceRealtimeRecord>(shared), clock_);
  EXPECT_EQ(workspace.description, std::nullopt);
  EXPECT_EQ(workspace.color, std::nullopt);
  EXPECT_EQ(workspace.icon, std::nullopt);
  EXPECT_EQ(workspace.created_by, std::nullopt);
}

// One row is built up through three states: owner_id absent, then a number, then a text. Only the
// last reads.
TEST_F(RealtimeRecordsTest, ATeamRowWithoutAnOwnerDoesNotRead) {
  json row = {{"id", "t1"}, {"name", "Core"}, {"created_at", stamp}, {"updated_at", stamp}};
  EXPECT_FALSE(read_row<TeamRealtimeRecord>(row));
  row["owner_id"] = 7;
  EXPECT_FALSE(read_row<TeamRealtimeRecord>(row));
  row["owner_id"] = "u1";
  auto record = read_row<TeamRealtimeRecord>(row);
  ASSERT_TRUE(record) << record.error().payload;
  EXPECT_EQ(to_team(std::move(*record), clock_).owner_id, "u1");
}

// Case is ignored when matching, but the error quotes the row's own spelling: "Viewer" is reported
// as "Viewer". Where role and status are both unknown, as with "Viewer" and "revoked", the role is
// the one reported.
TEST_F(RealtimeRecordsTest, AnInvitationsRoleAndStatusAreReadLowerCased) {
  struct Case {
    const char* role;
    const char* status;
    // Left empty for a case that must fail; the loop below branches on it.
    std::optional<models::TeamRole> expected_role;
    std::optional<models::InvitationStatus> expected_status;
    const char* error;
  };
  for (const auto& c : {
           Case{"Admin", "EXPIRED", models::TeamRole::admin, models::InvitationStatus::expired, ""},
           Case{"owner", "Accepted", models::TeamRole::owner, models::InvitationStatus::accepted, ""},
           Case{"viewer", "pending", std::nullopt, std::nullopt, "Validation error: Unknown team role: viewer"},
           Case{"Viewer", "revoked", std::nullopt, std::nullopt, "Validation error: Unknown team role: Viewer"},
           Case{"member", "Revoked", std::nullopt, std::nullopt,
                "Validation error: Unknown invitation status: Revoked"},
       }) {
    json row = invitation_row();
    row["role"] = c.role;
    row["status"] = c.status;
    auto record = read_row<TeamInvitationRealtimeRecord>(row);
    // The read succeeds even for unknown roles, since any text will do there; to_team_invitation
    // is the step that judges them.
    ASSERT_TRUE(record) << record.error().payload;
    auto invitation = to_team_invitation(std::move(*record), clock_);
    if (c.expected_role) {
      ASSERT_TRUE(invitation) << c.role;
      EXPECT_EQ(invitation->role, *c.expected_role);
      EXPECT_EQ(invitation->status, *c.expected_status);
    } else {
      ASSERT_FALSE(invitation) << c.role;
      EXPECT_EQ(invitation.error().description(), c.error);
    }
  }
}

// Null means not answered yet, while a text that does not read still counts as an answer, given
// now. A missing updated_at already fails in read_row.
TEST_F(RealtimeRecordsTest, AnInvitationsAnswerTimeIsOptionalAndFallsBackToNow) {
  json row = invitation_row();
  row["responded_at"] = nullptr;
  EXPECT_EQ(to_team_invitation(*read_row<TeamInvitationRealtimeRecord>(row), clock_)->responded_at, std::nullopt);
  row["responded_at"] = "whenever";
  EXPECT_EQ(to_team_invitation(*read_row<TeamInvitationRealtimeRecord>(row), clock_)->responded_at, now());
  row.erase("updated_at");
  EXPECT_FALSE(read_row<TeamInvitationRealtimeRecord>(row));
}

// The whole role is compared, so "co-owner" is no admin although it contains "owner". For display
// each word gets a capital and the rest goes lower case, with a space or a hyphen starting a new
// word: "ADMIN" shows as "Admin", "co-owner" as "Co-Owner".
TEST_F(RealtimeRecordsTest, AMembershipsRoleIsShownCapitalisedAndJudgedInAnyCase) {
  struct Case {
    const char* role;
    bool admin;
    const char* shown;
  };
  for (const auto& [role, admin, shown] :
       {Case{"Owner", true, "Owner"}, Case{"ADMIN", true, "Admin"}, Case{"member", false, "Member"},
        Case{"co-owner", false, "Co-Owner"}, Case{"team lead", false, "Team Lead"}}) {
    const TeamMembershipChange change{.team_id = "t1", .user_id = "u1", .role = role, .joined_at = now()};
    EXPECT_EQ(change.is_admin(), admin) << role;
    EXPECT_EQ(change.display_role(), shown) << role;
  }
}

// The extra user_id column is passed over, but an id that is missing or numeric fails the read; 3
// is not turned into "3".
TEST_F(RealtimeRecordsTest, LinkRowsNeedBothIdsAsTexts) {
  EXPECT_EQ(to_change(*read_row<NoteTagRealtimeRecord>({{"note_id", "n1"}, {"tag_id", "t1"}, {"user_id", "u"}})),
            (NoteTagChange{.note_id = "n1", .tag_id = "t1"}));
  EXPECT_EQ(to_change(*read_row<SharedWorkspaceNoteRealtimeRecord>({{"workspace_id", "w1"}, {"note_id", "n1"}})),
            (SharedWorkspaceNoteChange{.workspace_id = "w1", .note_id = "n1"}));
  EXPECT_FALSE(read_row<NoteWorkspaceRealtimeRecord>({{"note_id", "n1"}}));
  EXPECT_FALSE(read_row<NoteWorkspaceRealtimeRecord>({{"note_id", "n1"}, {"workspace_id", 3}}));
}

}  // namespace
}  // namespace mw::services::realtime
