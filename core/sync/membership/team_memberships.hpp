#pragma once

// The user's team memberships as the daemon saw them at its last check,
// and their file form. The record carries no user id: a check after another
// user signs in compares against the previous user's teams.

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/data/team.hpp"
#include "core/error/error.hpp"

namespace mw::sync::membership {

struct CachedTeamMemberships {
  std::unordered_set<std::string> team_ids;
  // Team id to display name, for the same teams.
  std::unordered_map<std::string, std::string> team_names;

  bool operator==(const CachedTeamMemberships&) const = default;
};

// The memberships `teams` make: every id, each with its team's name.
[[nodiscard]] CachedTeamMemberships memberships_of(const std::vector<TeamData>& teams);

// The file's text: one object of `team_ids` (an array, ids in byte order)
// then `team_names` (an object, members in byte order), indented by two
// spaces, without a line break after the closing brace. An empty record is
// four lines. Fails only on a text that is not UTF-8: FileWrite, its text the
// writer's message.
[[nodiscard]] Result<std::string> team_memberships_text(const CachedTeamMemberships& cache);

// Reads the file's text: both members required and each only once, other
// members ignored, the two-element array form accepted, elements strings;
// an id listed twice is one id, and of two names for one id the later one
// wins. Anything but white space after the value is refused: FileRead, its
// text the parser's message with its line and column.
[[nodiscard]] Result<CachedTeamMemberships> parse_team_memberships(std::string_view text);

}  // namespace mw::sync::membership
