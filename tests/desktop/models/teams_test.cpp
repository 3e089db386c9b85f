// Teams, members, invitations and shared workspaces: their JSON forms, the
// exact texts of roles and statuses, and an invitation's expiry against one
// reading of the clock.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/models/text_form.hpp"
#include "tests/desktop/models/samples.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::models {
namespace {

using namespace std::chrono_literals;
using test::at;

// Small builders give teams, members and invitations fixed IDs and times, so a test states only
// the fields it is about. The JSON tests write these values and read them back, or read text
// altered by hand. The expiry tests pass a clock into is_expired and is_expiring_soon, which makes
// the boundaries exact to the microsecond. A second clock that moves whenever its wall time is
// read shows whether one call takes more than one reading.
Team team(std::optional<std::string> description = std::nullopt) {
  return Team{"t1", "Writers", std::move(description), "u1", at(0), at(5, 250)};
}

TeamMember member(std::string user_id, TeamRole role) { return TeamMember{"t1", std::move(user_id), role, at(7)}; }

// The inviter and the time of response are absent by default, and the open invitation in the key
// table relies on that to lack both keys.
TeamInvitation invitation(Date expires_at, InvitationStatus status = InvitationStatus::pending) {
  return TeamInvitation{"i1", "t1", "ann@example.com", std::nullopt, TeamRole::admin, status, expires_at, at(1),
                        std::nullopt};
}

// Date counts microseconds, and a finer clock time does not convert to it implicitly, so the cast
// is explicit and drops any remainder.
Date date_of(platform::Clock::Time time) { return std::chrono::time_point_cast<std::chrono::microseconds>(time); }

TEST(ModelsTeams, JsonKeysFollowFieldOrder) {
  // Setting the two optionals takes the invitation from seven keys to nine, with invitedBy between
  // email and role and respondedAt at the end.
  TeamInvitation answered = invitation(at(100), InvitationStatus::accepted);
  answered.invited_by = "u1";
  answered.responded_at = at(50);
  test::expect_keys_in_order({
      test::key_case("team without description", team(), {"id", "name", "ownerId", "createdAt", "updatedAt"}),
      test::key_case("team", team("ours"), {"id", "name", "description", "ownerId", "createdAt", "updatedAt"}),
      test::key_case("member", member("u2", TeamRole::member), {"teamId", "userId", "role", "joinedAt"}),
      test::key_case("team with members", TeamWithMembers{team(), {member("u1", TeamRole::owner)}},
                     {"team", "members"}),
      test::key_case("open invitation", invitation(at(100)),
                     {"id", "teamId", "email", "role", "status", "expiresAt", "createdAt"}),
      test::key_case("answered invitation", answered,
                     {"id", "teamId", "email", "invitedBy", "role", "status", "expiresAt", "createdAt",
                      "respondedAt"}),
      test::key_case("accept result", InvitationAcceptResult{team(), member("u2", TeamRole::admin)},
                     {"team", "membership"}),
      test::key_case("shared workspace",
                     SharedWorkspace{"s1", "t1", "Drafts", "d", "#fff", "star", "u1", at(2), at(3)},
                     {"id", "teamId", "name", "description", "color", "icon", "createdBy", "createdAt",
                      "updatedAt"}),
      test::key_case("bare shared workspace",
                     SharedWorkspace{"s1", "t1", "Drafts", {}, {}, {}, {}, at(2), at(3)},
                     {"id", "teamId", "name", "createdAt", "updatedAt"}),
  });
  // The table above checks key names, so this line pins the values: the role as its lower-case
  // text, and the time in UTC with no fraction when the second is whole.
  EXPECT_EQ(json::to_compact(member("u2", TeamRole::admin)),
            R"({"teamId":"t1","userId":"u2","role":"admin","joinedAt":"2024-03-05T10:00:07Z"})");
}

TEST(ModelsTeams, ADescriptionThatIsNullOrMissingIsAbsent) {
  // The first text gives a null description; the second leaves the key out and adds an unknown
  // one, which is ignored. Both must equal the sample without a description. The fraction .00025
  // is the sample's 250 microseconds without its trailing zeros.
  for (const char* text :
       {R"({"id":"t1","name":"Writers","description":null,"ownerId":"u1","createdAt":"2024-03-05T10:00:00Z","updatedAt":"2024-03-05T10:00:05.00025Z"})",
        R"({"id":"t1","name":"Writers","ownerId":"u1","createdAt":"2024-03-05T10:00:00Z","updatedAt":"2024-03-05T10:00:05.00025Z","extra":1})"}) {
    SCOPED_TRACE(text);
    auto read = json::read<Team>(text);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(*read, team());
  }
}

TEST(ModelsTeams, RolesAndStatusesReadOnlyTheirExactTexts) {
  const std::string written = json::to_compact(invitation(at(100)));
  // Swaps one passage of a text the writer itself produced, so the rest is known to read. The
  // passage has to occur in it: if find came back with npos, replace would throw. That relies on
  // role being written directly before status, without spaces.
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string text = written;
    text.replace(text.find(from), from.size(), to);
    return json::read<TeamInvitation>(text);
  };
  struct Case {
    std::string role;
    std::string status;
    bool reads;
  };
  // Each row pairs a role with a status, and one unknown text in either is enough to refuse the
  // whole invitation. Case and leading spaces count, as "Owner" and " pending" show.
  const std::vector<Case> cases = {
      {"owner", "pending", true},  {"member", "expired", true},  {"admin", "declined", true},
      {"viewer", "pending", false}, {"Owner", "pending", false},  {"admin", "revoked", false},
      {"admin", "Pending", false},  {"admin", " pending", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role + " " + c.status);
    auto read = with(R"("role":"admin","status":"pending")",
                     R"("role":")" + c.role + R"(","status":")" + c.status + R"(")");
    EXPECT_EQ(read.has_value(), c.reads);
    // An accepted text must also come back unchanged from to_text, which shows that it was read as
    // the right value and not merely as some value.
    if (read) {
      EXPECT_EQ(to_text(read->role), c.role);
      EXPECT_EQ(to_text(read->status), c.status);
    }
  }
  EXPECT_EQ(from_text<TeamRole>("member"), TeamRole::member);
  EXPECT_EQ(from_text<TeamRole>("Member"), std::nullopt);
  EXPECT_EQ(from_text<InvitationStatus>("accepted"), InvitationStatus::accepted);
  EXPECT_EQ(from_text<InvitationStatus>("revoked"), std::nullopt);
}

TEST(ModelsTeams, ExpiringSoonEndsExactlyOneDayAhead) {
  mw::test::ManualClock clock;
  // Taken once, before the table is built. The manual clock stands still unless advanced, so the
  // offsets below are exact when the loop compares them.
  const Date now = date_of(clock.wall_now());
  struct Case {
    std::string name;
    Date expires_at;
    bool expired;
    bool expiring_soon;
  };
  // An invitation is expiring soon while the time left is at least zero and less than 86400
  // seconds. With 86399 seconds left it is, with exactly 86400 it is not. At the very instant of
  // expiry it is still soon and not yet expired; one microsecond later the two answers swap. The
  // row a tenth of a second short shows that the time left is not rounded to whole seconds first.
  const std::vector<Case> cases = {
      {"a day ahead", now + 86400s, false, false},
      {"a second less", now + 86399s, false, true},
      {"a tenth of a second less", now + 86400s - 100ms, false, true},
      {"a second more", now + 86401s, false, false},
      {"this instant", now, false, true},
      {"a microsecond ago", now - 1us, true, false},
      {"a day ago", now - 86400s, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pending = invitation(c.expires_at);
    EXPECT_EQ(pending.is_expired(clock), c.expired);
    EXPECT_EQ(pending.is_expiring_soon(clock), c.expiring_soon);
  }
  // Only the time counts, never the stored status.
  EXPECT_FALSE(invitation(now + 1s, InvitationStatus::expired).is_expired(clock));
  // An accepted invitation whose time has passed still reports itself expired.
  EXPECT_TRUE(invitation(now - 1s, InvitationStatus::accepted).is_expired(clock));
}

// Moves one second on at every reading, as a slow caller would see it.
class ClockMovingOnEachReading final : public platform::Clock {
 public:
  Instant monotonic_now() const override { return inner_.monotonic_now(); }
  // Hands out the time from before the step, so the first reading equals that of an untouched
  // ManualClock and the second is one second later.
  Time wall_now() const override {
    const Time now = inner_.wall_now();
    inner_.advance(1s);
    return now;
  }

 private:
  // Mutable because the clock's interface makes wall_now const, while each reading here has to
  // advance the time.
  mutable mw::test::ManualClock inner_;
};

TEST(ModelsTeams, ExpiringSoonReadsTheClockOnce) {
  ClockMovingOnEachReading clock;
  // Read from a separate ManualClock, since reading the moving one would already push it a second
  // on. This relies on both starting at the same wall time.
  const Date now = date_of(mw::test::ManualClock().wall_now());
  // A second reading would find less than a day left.
  EXPECT_FALSE(invitation(now + 86400s).is_expiring_soon(clock));
}

TEST(ModelsTeams, OrderAndPresenceMakeValuesDiffer) {
  const auto owner = member("u1", TeamRole::owner);
  const auto writer = member("u2", TeamRole::member);
  // The members are the same two people in another order, and a list compares by position, so the
  // values differ.
  EXPECT_NE((TeamWithMembers{team(), {owner, writer}}), (TeamWithMembers{team(), {writer, owner}}));
  // An unknown creator and an empty one are kept apart, as with the other optional texts.
  const SharedWorkspace unknown_creator{"s1", "t1", "Drafts", {}, {}, {}, std::nullopt, at(2), at(3)};
  SharedWorkspace empty_creator = unknown_creator;
  empty_creator.created_by = "";
  EXPECT_NE(unknown_creator, empty_creator);
  EXPECT_EQ(teams_did_change_notification, "com.marblewick.teams.didChange");
}

}  // namespace
}  // namespace mw::models
