// The rows of teams, members, invitations and shared workspaces: texts as
// the server sent them, unknown roles and statuses read leniently only when
// the records are built, and an invitation's token out of every failure.

#include <gtest/gtest.h>

#include "core/data/json/writer.hpp"
#include "core/supabase/rows/decode.hpp"
#include "core/supabase/rows/shared_workspace_rows.hpp"
#include "core/supabase/rows/team_rows.hpp"

namespace mw::supabase {
namespace {

// Decodes small hand-written JSON bodies into row structs and checks what a failed decode reports,
// how a decoded row becomes a record, and which texts may carry a token. The helper here returns
// the HttpError's cause when the error holds one, the error's display text otherwise, and an empty
// text on success, so a search for a fragment also fails when a bad body decodes. Rows keep the
// server's texts as they are; to_invitation and to_member turn them into enums later.
template <class Row>
std::string cause_of(std::string_view body) {
  auto rows = decode_rows<Row>(body);
  if (rows) return "";
  const auto* http = std::get_if<HttpError>(rows.error().source());
  return http != nullptr ? http->cause.value_or("") : rows.error().display();
}

TEST(TeamRows, RequiredKeysAreNamedInDeclarationOrder) {
  EXPECT_NE(cause_of<TeamRow>(R"([{"id":"t","created_at":"c","updated_at":"u"}])").find("missing field `name`"),
            std::string::npos);
  // The key is there but null, so the failure is about the type of the value and not about a
  // missing field.
  EXPECT_NE(cause_of<TeamMemberRow>(R"([{"team_id":"t","user_id":"u","role":null,"joined_at":"j"}])")
                .find("expected a string"),
            std::string::npos);
  // Both `team_id` and `created_at` are absent here; the message has to name `team_id`.
  EXPECT_NE(cause_of<SharedWorkspaceRow>(R"([{"id":"w","name":"n","updated_at":"u"}])").find("missing field `team_id`"),
            std::string::npos);
  // The outer shape is judged first: this object also lacks `name`, yet the message is about the
  // missing array.
  EXPECT_NE(cause_of<TeamRow>(R"({"id":"t"})").find("expected a sequence"), std::string::npos);
  EXPECT_NE(cause_of<TeamInvitationRow>("[1]").find("expected struct TeamInvitationRow"), std::string::npos);

  auto team = decode_rows<TeamRow>(R"([{"id":"t","name":"n","description":null,"owner_id":"o","created_at":"c",)"
                                   R"("updated_at":"u","extra":{"a":[1]}}])");
  ASSERT_TRUE(team) << team.error().debug();
  // The expected record sets no description, so the null must arrive as an unset value, and the
  // unknown nested `extra` must have been skipped.
  EXPECT_EQ(to_team(std::move(team->front())),
            (TeamData{.id = "t", .name = "n", .owner_id = "o", .created_at = "c", .updated_at = "u"}));
  auto workspace = decode_rows<SharedWorkspaceRow>(
      R"([{"id":"w","team_id":"t","name":"n","color":"","icon":"any text","created_at":"c","updated_at":"u"}])");
  ASSERT_TRUE(workspace) << workspace.error().debug();
  EXPECT_EQ(workspace->front().color, "");
  EXPECT_EQ(workspace->front().created_by, std::nullopt);
}

TEST(TeamRows, RolesAndStatusesReadAsTheirTextsSayOrFallBack) {
  // Matching is case-sensitive: "Admin" becomes Member and "viewer" does too, while an unknown
  // status becomes Pending.
  const struct {
    std::string_view role;
    std::string_view status;
    TeamRole as_role;
    InvitationStatus as_status;
  } cases[] = {
      {"owner", "pending", TeamRole::Owner, InvitationStatus::Pending},
      {"admin", "accepted", TeamRole::Admin, InvitationStatus::Accepted},
      {"member", "declined", TeamRole::Member, InvitationStatus::Declined},
      {"Admin", "expired", TeamRole::Member, InvitationStatus::Expired},
      {"viewer", "Pending", TeamRole::Member, InvitationStatus::Pending},
      {"", "", TeamRole::Member, InvitationStatus::Pending},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.role) + "/" + std::string(c.status));
    const std::string body = R"([{"id":"i","team_id":"t","email":"e","role":")" + std::string(c.role) +
                             R"(","status":")" + std::string(c.status) + R"(","expires_at":"x","created_at":"c"}])";
    auto rows = decode_rows<TeamInvitationRow>(body);
    ASSERT_TRUE(rows) << rows.error().debug();
    // Checked before the conversion, because the row is moved from on the next line.
    EXPECT_EQ(rows->front().status, c.status);
    const TeamInvitation invitation = to_invitation(std::move(rows->front()));
    EXPECT_EQ(invitation.role, c.as_role);
    EXPECT_EQ(invitation.status, c.as_status);
    EXPECT_EQ(invitation.token, std::nullopt);
    EXPECT_EQ(invitation.responded_at, std::nullopt);
    // The same role text also goes through the member conversion, so both must agree on the
    // fallback.
    EXPECT_EQ(to_member(TeamMemberRow{.role = std::string(c.role)}).role, c.as_role);
  }
}

TEST(TeamRows, AnInvitationsTokenIsInNoFailureOrDebugText) {
  const std::string token = "0197e000-0000-7000-8000-5ec2e7000001";
  // The failing value comes right after the token.
  const std::string bad = R"([{"id":"i","token":")" + token + R"(","email":7}])";
  // The email is a number, so decoding stops just behind the token; a message quoting the input
  // around that place would show it.
  auto rows = decode_rows<TeamInvitationRow>(bad);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().debug().find(token), std::string::npos) << rows.error().debug();

  auto good =
      decode_rows<TeamInvitationRow>(R"([{"id":"i","team_id":"t","email":"e","token":")" + token +
                                     R"(","role":"member","status":"pending","expires_at":"x","created_at":"c"}])");
  ASSERT_TRUE(good) << good.error().debug();
  EXPECT_EQ(json::debug_string(good->front()).find(token), std::string::npos);
  EXPECT_EQ(json::to_string(InsertTeamInvitationRequest{.token = SecretString(std::string(token))}).find(token),
            std::string::npos);
  // This one writer does put the token out, wrapped so that expose() is needed to read it. It also
  // proves that the request holds the token, so its absence above is not just a dropped field.
  EXPECT_NE(json::to_compact_with_secrets(InsertTeamInvitationRequest{.token = SecretString(std::string(token))})
                .expose()
                .find(token),
            std::string::npos);
}

}  // namespace
}  // namespace mw::supabase
