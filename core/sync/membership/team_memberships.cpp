/*
 * Builds the membership record from fetched teams and converts it to and from JSON text. Both
 * directions pass through one file record, and failures come back as file errors.
 */
#include "core/sync/membership/team_memberships.hpp"

#include <algorithm>
#include <map>

#include "core/data/json/describe.hpp"
#include "core/data/json/json.hpp"
#include "core/data/json/map_codec.hpp"

namespace mw::sync::membership {
namespace {

// The file as written: sorted, so a rewrite of the same memberships writes
// the same bytes.
struct TeamMembershipsFile {
  std::vector<std::string> team_ids;
  std::map<std::string, std::string> team_names;
};
MW_RECORD(TeamMembershipsFile, MW_FIELD(team_ids), MW_FIELD(team_names));

}  // namespace

CachedTeamMemberships memberships_of(const std::vector<TeamData>& teams) {
  CachedTeamMemberships cache;
  for (const auto& team : teams) {
    cache.team_ids.insert(team.id);
    // For a repeated team id the last name wins, while the set keeps one id.
    cache.team_names.insert_or_assign(team.id, team.name);
  }
  return cache;
}

Result<std::string> team_memberships_text(const CachedTeamMemberships& cache) {
  TeamMembershipsFile file{.team_ids = {cache.team_ids.begin(), cache.team_ids.end()},
                           .team_names = {cache.team_names.begin(), cache.team_names.end()}};
  // The ids come out of a hash set in no fixed order; the names need no such step, as the map
  // sorts them.
  std::ranges::sort(file.team_ids);
  try {
    return json::to_json(file).dump(2);
  } catch (const json::Json::exception& failure) {
    return std::unexpected(Error::file_write(failure.what()));
  }
}

Result<CachedTeamMemberships> parse_team_memberships(std::string_view text) {
  auto file = json::read<TeamMembershipsFile>(text);
  if (!file) return std::unexpected(Error::file_read(file.error().to_string()));
  CachedTeamMemberships cache;
  cache.team_ids.insert(file->team_ids.begin(), file->team_ids.end());
  // Ids and names are copied independently, so an id without a name, or a name without an id, is
  // accepted.
  cache.team_names.insert(file->team_names.begin(), file->team_names.end());
  return cache;
}

}  // namespace mw::sync::membership
