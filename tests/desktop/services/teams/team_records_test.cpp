/*
 * Checks how backend rows in JSON become team models and how request bodies are written, with no
 * service or network involved. A test takes a sound row from the fixture, spoils or extends one
 * column, dumps it to text, reads it as a record and converts that to a model. The conversions
 * take a clock because an unreadable timestamp is replaced by the present time. The remaining
 * tests pin the word tables, the duplicate check and the email rules as lists of cases.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/data/json/json.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/teams/team_records.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::services::teams {
namespace {

using Json = nlohmann::json;
using Role = models::TeamRole;
using Status = models::InvitationStatus;

class TeamRecordsTest : public ::testing::Test {
 protected:
  test::ManualClock clock_;
  // These tests never move the clock, so a value computed here equals the one a conversion took
  // from the same clock.
  models::Date now() const { return date_formatting::model_now(clock_); }

  static Json team_row() {
    // One timestamp has a fraction and the other has none, so a single row covers both forms. The
    // description is absent, which must read as none.
    return {{"id", "t1"},
            {"name", "Crew"},
            {"owner_id", "u1"},
            {"created_at", "2025-01-31T12:34:56.789Z"},
            {"updated_at", "2025-01-31T12:34:56Z"}};
  }
  static Json invitation_row() {
    // The created_at here cannot be read as a date on purpose, and the token must not stop the row
    // from being read.
    return {{"id", "i1"},        {"team_id", "t1"},        {"email", "Bob@Example.com"},
            {"role", "admin"},   {"status", "pending"},    {"expires_at", "2025-02-07T00:00:00Z"},
            {"created_at", "x"}, {"token", "secret-token"}};
  }
  // Collects names only, so order and values do not matter. A key written with null would still be
  // counted, which is how the body tests catch one.
  static std::set<std::string> keys_of(const std::string& body) {
    std::set<std::string> keys;
    const Json parsed = Json::parse(body);
    for (const auto& [key, value] : parsed.items()) keys.insert(key);
    return keys;
  }
};

TEST_F(TeamRecordsTest, RolesAndStatusesMatchOnlyTheirExactWords) {
  // Matching is case-sensitive, and anything unknown becomes member: "Owner" gives member, so a
  // misspelt word never grants owner or admin.
  const std::vector<std::pair<std::string, Role>> roles{
      {"owner", Role::owner},  {"admin", Role::admin},  {"member", Role::member}, {"Owner", Role::member},
      {"ADMIN", Role::member}, {"guest", Role::member}, {"", Role::member}};
  for (const auto& [text, role] : roles) EXPECT_EQ(role_of(text), role) << text;
  // Unknown words fall back to pending, so "Expired" with a capital does not count as expired.
  const std::vector<std::pair<std::string, Status>> statuses{
      {"pending", Status::pending}, {"accepted", Status::accepted}, {"declined", Status::declined},
      {"expired", Status::expired}, {"Expired", Status::pending},   {"gone", Status::pending},
      {"", Status::pending}};
  for (const auto& [text, status] : statuses) EXPECT_EQ(status_of(text), status) << text;
}

TEST_F(TeamRecordsTest, TimestampsReadWithOrWithoutFractionAndOtherwiseAreNow) {
  auto row = json::read<TeamRecord>(team_row().dump());
  ASSERT_TRUE(row);
  const models::Team team = to_team(*row, clock_);
  EXPECT_EQ(team.created_at, *date_formatting::model_date("2025-01-31T12:34:56.789Z"));
  EXPECT_EQ(team.updated_at, *date_formatting::model_date("2025-01-31T12:34:56Z"));
  EXPECT_EQ(team.description, std::nullopt);
  // A date without a time is treated like plain nonsense: "2025-01-31" gives now, not midnight of
  // that day.
  for (const std::string bad : {"", "soon", "2025-01-31"}) {
    auto later = team_row();
    later["created_at"] = bad;
    EXPECT_EQ(to_team(*json::read<TeamRecord>(later.dump()), clock_).created_at, now()) << bad;
  }
}

TEST_F(TeamRecordsTest, ARequiredColumnNullFailsTheWholeListAndExtraColumnsAreIgnored) {
  auto orphan = team_row();
  orphan["owner_id"] = nullptr;
  // The first row is sound, but one null owner_id fails the whole list; the bad row is not
  // skipped.
  EXPECT_FALSE(json::read<std::vector<TeamRecord>>(Json::array({team_row(), orphan}).dump()));
  auto described = team_row();
  described["description"] = nullptr;
  // The description is optional, so null is accepted here just like a missing column.
  EXPECT_TRUE(json::read<TeamRecord>(described.dump()));

  auto invitation = json::read<InvitationRecord>(invitation_row().dump());
  ASSERT_TRUE(invitation);
  const models::TeamInvitation converted = to_team_invitation(*invitation, clock_);
  // Conversion leaves the address in its original case; lowering it is the job of
  // normalized_email.
  EXPECT_EQ(converted.email, "Bob@Example.com");
  EXPECT_EQ(converted.role, Role::admin);
  EXPECT_EQ(converted.created_at, now());
  EXPECT_EQ(converted.responded_at, std::nullopt);
  auto answered = invitation_row();
  answered["responded_at"] = "never";
  // A missing responded_at stays empty, but one that is present and unreadable becomes now, so the
  // invitation still shows as answered.
  EXPECT_EQ(to_team_invitation(*json::read<InvitationRecord>(answered.dump()), clock_).responded_at, now());
}

TEST_F(TeamRecordsTest, ProjectionRowsNeedTheirKeys) {
  EXPECT_TRUE(json::read<std::vector<IdRow>>(R"([{"id":"a"}])"));
  EXPECT_FALSE(json::read<std::vector<IdRow>>(R"([{"team_id":"a"}])"));
  EXPECT_TRUE(json::read<std::vector<TeamMemberKeyRow>>(R"([{"team_id":"a","user_id":"b"}])"));
  // One of the two keys is not enough: without user_id the row fails to read.
  EXPECT_FALSE(json::read<std::vector<TeamMemberKeyRow>>(R"([{"team_id":"a"}])"));
}

TEST_F(TeamRecordsTest, BodiesWriteExactlyTheirKeys) {
  using Keys = std::set<std::string>;
  // An unset description is left out of the body, not written as null.
  EXPECT_EQ(keys_of(json::to_string(CreateTeamRequest{.name = "Crew"})), Keys({"name"}));
  EXPECT_EQ(keys_of(json::to_string(CreateTeamRequest{.name = "Crew", .description = " d "})),
            Keys({"name", "description"}));
  EXPECT_EQ(keys_of(json::to_string(TeamUpdateRequest{.name = "Crew", .updated_at = "now"})),
            Keys({"name", "updated_at"}));
  // An update without a name still writes its timestamp and nothing else.
  EXPECT_EQ(keys_of(json::to_string(TeamUpdateRequest{.updated_at = "now"})), Keys({"updated_at"}));
  EXPECT_EQ(keys_of(json::to_string(RoleChangeRequest{.role = "admin"})), Keys({"role"}));
  EXPECT_EQ(keys_of(json::to_string(InviteRequest{.team_id = "t", .email = "e", .role = "admin"})),
            Keys({"team_id", "email", "role"}));
  EXPECT_EQ(keys_of(json::to_string(AddMemberRequest{.team_id = "t", .user_id = "u", .role = "admin"})),
            Keys({"team_id", "user_id", "role"}));
  // The only body compared with its values as well, so the two strings cannot be swapped
  // unnoticed.
  EXPECT_EQ(Json::parse(json::to_string(StatusUpdateRequest{.status = "declined", .responded_at = "then"})),
            Json({{"status", "declined"}, {"responded_at", "then"}}));
}

TEST_F(TeamRecordsTest, DuplicatesAreKnownByCodeThenStatusThenWords) {
  // Builds the failure from a reply, so that its code, status and message all come from the
  // response as they would in a real call.
  const auto refusal = [](int status, std::string body) {
    net::HttpResponse reply;
    reply.status = status;
    reply.body = SecretString(std::move(body));
    return CloudFailure::of(reply);
  };
  struct Case {
    CloudFailure failure;
    bool duplicate;
  };
  // A code settles the matter when there is one: 42501 is no duplicate despite its wording, and
  // 23503 is none despite status 409. Without a code, 409 is enough. Failures made from an error
  // have no reply, so their words decide, in either case: "DUPLICATE entry" counts. An empty
  // failure is no duplicate.
  const std::vector<Case> cases{
      {refusal(400, R"({"code":"23505","message":"key exists"})"), true},
      {refusal(409, R"({"message":"conflict"})"), true},
      {refusal(409, R"({"code":"23503","message":"violates foreign key"})"), false},
      {refusal(400, R"({"code":"42501","message":"duplicate key value"})"), false},
      {refusal(400, R"({"message":"permission denied"})"), false},
      {CloudFailure::of(models::MarblewickError{models::MarblewickErrorKind::database, "DUPLICATE entry"}), true},
      {CloudFailure::of(models::MarblewickError{models::MarblewickErrorKind::database, "violates unique key"}), true},
      {CloudFailure::of(models::MarblewickError{models::MarblewickErrorKind::database, "code 23505"}), true},
      {CloudFailure::of(models::MarblewickError{models::MarblewickErrorKind::permissionDenied, "no"}), false},
      {CloudFailure{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_duplicate_error(c.failure), c.duplicate) << c.failure.full_description;
}

TEST_F(TeamRecordsTest, AnAddressNeedsANameAndADottedDomainBetweenAtSignsAndNoWhiteSpace) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"a@b.c", true},     {"bob@example.com", true}, {"a@@b.c", true}, {"a@b@c.d", false},
      {"@b.c", false},     {"a@bc", false},           {"abc", false},   {"a b@c.d", false},
      {"a@b.c\td", false}, {"a@b\u00a0.c", false},    {"", false},      {"@", false}};
  for (const auto& [address, valid] : cases) EXPECT_EQ(is_valid_email(address), valid) << address;
  // Trims both ends, the newline included, and lowers the case, so two spellings of one address
  // compare equal.
  EXPECT_EQ(normalized_email("  Bob@Example.COM \n"), "bob@example.com");
}

}  // namespace
}  // namespace mw::services::teams
