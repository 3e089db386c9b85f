/*
 * Compares the teams remembered in a cache file with the teams the cloud reports, and turns each
 * difference into a log line and a realtime event on the client. One check loads the cache, lets
 * the reconciler compare, emits the events and only then replaces the cache. The file is the only
 * state kept here between checks, so what it holds decides what the next check reports. Problems
 * with the file are logged and do not stop the check.
 */
#include "core/daemon/team_reconciliation.hpp"

#include <spdlog/spdlog.h>

#include "core/daemon/daemon_files.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"

namespace mw::daemon {

namespace fs = std::filesystem;
namespace membership = sync::membership;
namespace events = supabase::realtime::events;
using supabase::realtime::RealtimeEvent;

namespace {

// None when config_dir names no directory; loading and saving each turn that into an error of
// their own kind.
std::optional<fs::path> cache_path(const platform::UserPaths& paths) {
  auto dir = config_dir(paths);
  if (!dir) return std::nullopt;
  return *dir / team_memberships_file;
}

}  // namespace

membership::CachedTeamMemberships load_cached_team_memberships(const platform::UserPaths& paths) {
  const auto path = cache_path(paths);
  // A missing data directory is given the NotFound kind, so it takes the quiet debug branch below
  // like a missing file, not the warning.
  auto text = path ? security::read_to_string_no_follow(*path) : std::unexpected(Error::not_found("no data directory"));
  if (!text) {
    if (text.error().kind() == ErrorKind::NotFound) {
      spdlog::debug("Team memberships cache not found (first run)");
    } else {
      spdlog::warn("Failed to read team memberships cache: {}", text.error().display());
    }
    return {};
  }
  auto cache = membership::parse_team_memberships(*text);
  if (!cache) {
    spdlog::warn("Failed to parse team memberships cache: {}", *cache.error().text());
    return {};
  }
  return std::move(*cache);
}

void save_cached_team_memberships(const membership::CachedTeamMemberships& cache, const platform::UserPaths& paths) {
  auto text = membership::team_memberships_text(cache);
  if (!text) {
    spdlog::warn("Failed to serialize team memberships cache: {}", *text.error().text());
    return;
  }
  const auto path = cache_path(paths);
  auto written = path ? security::atomic_write(*path, *text, {.mode = 0600})
                      : std::unexpected(Error::daemon("no data directory"));
  if (!written) spdlog::warn("Failed to save team memberships cache: {}", written.error().display());
}

std::optional<membership::ReconciliationResult> run_team_membership_reconciliation(supabase::SupabaseClient& client,
                                                                                   const platform::UserPaths& paths) {
  auto result = membership::TeamMembershipReconciler{}.reconcile(client, load_cached_team_memberships(paths));
  if (!result) {
    spdlog::warn("Team membership reconciliation failed: {}", result.error().display());
    return std::nullopt;
  }
  for (const auto& change : result->changes) {
    if (const auto* gained = std::get_if<membership::MembershipGained>(&change)) {
      spdlog::info("Team membership gained: {} ({})", gained->team_name, gained->team_id);
      client.emit_realtime_event(
          RealtimeEvent(events::TeamMembershipGained{.team_id = gained->team_id, .team_name = gained->team_name}));
    } else if (const auto* lost = std::get_if<membership::MembershipLost>(&change)) {
      // Only the log line fills in "unknown" for a lost team without a name; the event carries the
      // optional name as it is.
      spdlog::info("Team membership lost: {} ({})", lost->team_name.value_or("unknown"), lost->team_id);
      client.emit_realtime_event(
          RealtimeEvent(events::TeamMembershipLost{.team_id = lost->team_id, .team_name = lost->team_name}));
    }
  }
  // Two teams gained and one lost queue three events in list order and then this summary; a check
  // without changes queues nothing.
  if (!result->changes.empty()) {
    client.emit_realtime_event(RealtimeEvent(
        events::TeamMembershipReconciled{.lost_count = result->lost_count(), .gained_count = result->gained_count()}));
  }

  // The new cache comes from a second look, so a change made during this
  // check is compared against at the next one. Its failure keeps the old
  // cache: the next check reports these changes again.
  if (auto teams = client.fetch_user_teams({})) {
    // The events are already queued when the cache is replaced, so a stop in between makes the
    // next check announce the changes again instead of dropping them. The answer returned below
    // still describes the first look.
    save_cached_team_memberships(membership::memberships_of(*teams), paths);
    spdlog::debug("Team memberships cache updated ({} teams)", teams->size());
  }
  return std::move(*result);
}

}  // namespace mw::daemon
