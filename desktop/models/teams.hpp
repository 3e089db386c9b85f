#pragma once

// Teams in the hosted cloud: memberships with their roles, invitations with
// their expiry, the outcome of accepting one, and workspaces shared with a
// team.
//
// Team names, descriptions, e-mail addresses and workspace names are typed
// by other people: the models carry them as plain text, and the views show
// them with Text.PlainText, never as markup.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/platform/clock.hpp"
#include "desktop/models/date.hpp"

namespace mw::models {

// Posted when teams or invitations may have changed; lists of them reload.
inline constexpr std::string_view teams_did_change_notification = "com.marblewick.teams.didChange";

enum class TeamRole : std::uint8_t { owner, admin, member };

MW_ENUM(TeamRole, "unknown team role: ",
        MW_VALUE(owner, "owner"),
        MW_VALUE(admin, "admin"),
        MW_VALUE(member, "member"));

enum class InvitationStatus : std::uint8_t { pending, accepted, declined, expired };

MW_ENUM(InvitationStatus, "unknown invitation status: ",
        MW_VALUE(pending, "pending"),
        MW_VALUE(accepted, "accepted"),
        MW_VALUE(declined, "declined"),
        MW_VALUE(expired, "expired"));

struct Team {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string owner_id;
  Date created_at;
  Date updated_at;

  friend bool operator==(const Team&, const Team&) = default;
};

MW_RECORD(Team,
          MW_FIELD(id),
          MW_FIELD(name),
          MW_FIELD(description, ::mw::json::skip_if_none),
          ::mw::json::field("ownerId", &Self::owner_id),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("updatedAt", &Self::updated_at));

struct TeamMember {
  std::string team_id;
  std::string user_id;
  TeamRole role = TeamRole::member;
  Date joined_at;

  friend bool operator==(const TeamMember&, const TeamMember&) = default;
};

MW_RECORD(TeamMember,
          ::mw::json::field("teamId", &Self::team_id),
          ::mw::json::field("userId", &Self::user_id),
          MW_FIELD(role),
          ::mw::json::field("joinedAt", &Self::joined_at));

struct TeamWithMembers {
  Team team;
  std::vector<TeamMember> members;

  friend bool operator==(const TeamWithMembers&, const TeamWithMembers&) = default;
};

MW_RECORD(TeamWithMembers, MW_FIELD(team), MW_FIELD(members));

// Carries no acceptance token: invitations are answered by id.
struct TeamInvitation {
  std::string id;
  std::string team_id;
  std::string email;
  std::optional<std::string> invited_by;
  TeamRole role = TeamRole::member;
  InvitationStatus status = InvitationStatus::pending;
  Date expires_at;
  Date created_at;
  std::optional<Date> responded_at;

  // Both read `clock` once and go by expires_at alone, whatever the status
  // says. Expired: strictly past. Expiring soon: not expired and less than a
  // day left (so the instant of expiry itself is expiring soon).
  [[nodiscard]] bool is_expired(const platform::Clock& clock) const;
  [[nodiscard]] bool is_expiring_soon(const platform::Clock& clock) const;
  [[nodiscard]] bool is_expired_at(platform::Clock::Time now) const;
  [[nodiscard]] bool is_expiring_soon_at(platform::Clock::Time now) const;

  friend bool operator==(const TeamInvitation&, const TeamInvitation&) = default;
};

MW_RECORD(TeamInvitation,
          MW_FIELD(id),
          ::mw::json::field("teamId", &Self::team_id),
          MW_FIELD(email),
          ::mw::json::field("invitedBy", &Self::invited_by, ::mw::json::skip_if_none),
          MW_FIELD(role),
          MW_FIELD(status),
          ::mw::json::field("expiresAt", &Self::expires_at),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("respondedAt", &Self::responded_at, ::mw::json::skip_if_none));

struct InvitationAcceptResult {
  Team team;
  TeamMember membership;

  friend bool operator==(const InvitationAcceptResult&, const InvitationAcceptResult&) = default;
};

MW_RECORD(InvitationAcceptResult, MW_FIELD(team), MW_FIELD(membership));

struct SharedWorkspace {
  std::string id;
  std::string team_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> created_by;
  Date created_at;
  Date updated_at;

  friend bool operator==(const SharedWorkspace&, const SharedWorkspace&) = default;
};

MW_RECORD(SharedWorkspace,
          MW_FIELD(id),
          ::mw::json::field("teamId", &Self::team_id),
          MW_FIELD(name),
          MW_FIELD(description, ::mw::json::skip_if_none),
          MW_FIELD(color, ::mw::json::skip_if_none),
          MW_FIELD(icon, ::mw::json::skip_if_none),
          ::mw::json::field("createdBy", &Self::created_by, ::mw::json::skip_if_none),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("updatedAt", &Self::updated_at));

// An item another device deleted: its display name and a word for its kind.
// No JSON form.
struct RemotelyDeletedItem {
  std::string name;
  std::string type;
};

}  // namespace mw::models
