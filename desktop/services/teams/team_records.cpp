/*
 * Turns the backend's team rows into models and judges the failures and addresses the team service
 * works with. Each conversion takes its row by value and moves the strings out, while role, status
 * and time texts are parsed on the way, with a fallback instead of an error for a text that does
 * not read. Failures are sorted by the PostgREST code in the body, then by HTTP status or by
 * wording. The address check and the address clean-up share the security library's notion of white
 * space. Nothing here keeps state between calls.
 */
#include "desktop/services/teams/team_records.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/security/path.hpp"
#include "core/security/validation.hpp"
#include "desktop/services/date_formatting.hpp"

namespace mw::services::teams {
namespace {

// The byte length of the UTF-8 scalar that `lead` starts (1 for a stray
// continuation byte, so a walk always moves on).
std::size_t scalar_length(unsigned char lead) {
  // Tested from the largest bound down: a lead of 0xE2 also passes the 0xC0 test and would count
  // as two bytes if that came first.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Asks the trimming function about one scalar at a time: a scalar that trims to nothing is white
// space. Multi-byte spaces are found this way too, which a byte-wise test would miss.
bool holds_white_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // The minimum keeps a sequence cut off at the end of the text from reaching past it.
    const std::size_t length = std::min(scalar_length(static_cast<unsigned char>(text[at])), text.size() - at);
    if (security::trim_white_space(text.substr(at, length)).empty()) return true;
    at += length;
  }
  return false;
}

// PostgREST's error code in a refusal's description ("HTTP 409: {...}"),
// when its body has one.
std::optional<std::string> postgrest_code(std::string_view description) {
  const auto open = description.find('{');
  if (open == std::string_view::npos) return std::nullopt;
  // With exceptions turned off, a body that is no JSON gives a discarded value, which the object
  // test below turns into "no code".
  const auto parsed = nlohmann::json::parse(description.substr(open), nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto code = parsed.find("code");
  if (code == parsed.end() || !code->is_string()) return std::nullopt;
  return code->get<std::string>();
}

}  // namespace

models::TeamRole role_of(std::string_view text) {
  if (text == "owner") return models::TeamRole::owner;
  if (text == "admin") return models::TeamRole::admin;
  return models::TeamRole::member;
}

models::InvitationStatus status_of(std::string_view text) {
  if (text == "accepted") return models::InvitationStatus::accepted;
  if (text == "declined") return models::InvitationStatus::declined;
  if (text == "expired") return models::InvitationStatus::expired;
  return models::InvitationStatus::pending;
}

std::string_view role_text(models::TeamRole role) {
  switch (role) {
    case models::TeamRole::owner:
      return "owner";
    case models::TeamRole::admin:
      return "admin";
    case models::TeamRole::member:
      break;
  }
  // Also the answer for a value outside the enumerators, so the text is one that `role_of` reads
  // back.
  return "member";
}

models::Team to_team(TeamRecord row, const platform::Clock& clock) {
  return models::Team{.id = std::move(row.id),
                      .name = std::move(row.name),
                      .description = std::move(row.description),
                      .owner_id = std::move(row.owner_id),
                      .created_at = date_formatting::model_date_or_now(row.created_at, clock),
                      .updated_at = date_formatting::model_date_or_now(row.updated_at, clock)};
}

models::TeamMember to_team_member(TeamMemberRecord row, const platform::Clock& clock) {
  return models::TeamMember{.team_id = std::move(row.team_id),
                            .user_id = std::move(row.user_id),
                            .role = role_of(row.role),
                            .joined_at = date_formatting::model_date_or_now(row.joined_at, clock)};
}

models::TeamInvitation to_team_invitation(InvitationRecord row, const platform::Clock& clock) {
  // An invitation nobody has answered keeps an empty time; sending the missing value through the
  // clock fallback would make it look answered just now.
  std::optional<models::Date> responded;
  if (row.responded_at) responded = date_formatting::model_date_or_now(*row.responded_at, clock);
  return models::TeamInvitation{.id = std::move(row.id),
                                .team_id = std::move(row.team_id),
                                .email = std::move(row.email),
                                .invited_by = std::move(row.invited_by),
                                .role = role_of(row.role),
                                .status = status_of(row.status),
                                .expires_at = date_formatting::model_date_or_now(row.expires_at, clock),
                                .created_at = date_formatting::model_date_or_now(row.created_at, clock),
                                .responded_at = responded};
}

models::SharedWorkspace to_shared_workspace(SharedWorkspaceRecord row, const platform::Clock& clock) {
  return models::SharedWorkspace{.id = std::move(row.id),
                                 .team_id = std::move(row.team_id),
                                 .name = std::move(row.name),
                                 .description = std::move(row.description),
                                 .color = std::move(row.color),
                                 .icon = std::move(row.icon),
                                 .created_by = std::move(row.created_by),
                                 .created_at = date_formatting::model_date_or_now(row.created_at, clock),
                                 .updated_at = date_formatting::model_date_or_now(row.updated_at, clock)};
}

bool is_duplicate_error(const CloudFailure& failure) {
  if (failure.domain == FailureDomain::http) {
    // PostgREST answers 409 for foreign-key violations too: a code, when
    // the body has one, decides.
    if (const auto code = postgrest_code(failure.full_description)) return *code == "23505";
    // Reached when the body gave no code; other statuses go on to the wording below.
    if (failure.code == 409) return true;
  }
  const std::string text = failure.app_error ? failure.app_error->description() : failure.localized_description;
  return mentions_any(text, {"duplicate", "unique", "23505"});
}

bool is_valid_email(std::string_view address) {
  if (address.empty() || holds_white_space(address)) return false;
  // Split at every "@", empty pieces dropped, so that a doubled "@" counts
  // as one: a name and a domain, nothing more.
  std::vector<std::string_view> pieces;
  // The last piece ends at the clamped size, and `begin` then passes it and ends the loop.
  // "a@@b.c" gives "a" (0 to 1), nothing at 2, and "b.c" (3 to 6); `begin` becomes 7.
  for (std::size_t begin = 0; begin <= address.size();) {
    const auto at = std::min(address.find('@', begin), address.size());
    if (at > begin) pieces.push_back(address.substr(begin, at - begin));
    begin = at + 1;
  }
  return address.find('@') != std::string_view::npos && pieces.size() == 2 &&
         pieces[1].find('.') != std::string_view::npos;
}

std::string normalized_email(std::string_view address) {
  return security::lower_case_full(security::trim_white_space(address));
}

}  // namespace mw::services::teams
