// The settings panes' cache: counts and states read from the core all at
// once, each failure its default, so that the panes open without waiting.

#include <QPointer>

#include <algorithm>
#include <climits>
#include <vector>

#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

// Tests the core's alternatives one by one and copies out what the panes show. Whatever is not
// connected, failed or connecting ends as Disconnected, so a new alternative in the core would
// read as that until it is given a branch.
GitHubSyncStatus github_status_of(const ffi::FfiGitHubSyncStatus& status) {
  if (const auto* connected = std::get_if<ffi::FfiGitHubSyncStatus::Connected>(&status.value)) {
    return {GitHubSyncStatus::Connected{connected->repo_owner, connected->repo_name, connected->branch,
                                        connected->last_sync}};
  }
  if (const auto* error = std::get_if<ffi::FfiGitHubSyncStatus::Error>(&status.value)) {
    return {GitHubSyncStatus::Error{error->message}};
  }
  if (std::holds_alternative<ffi::FfiGitHubSyncStatus::Connecting>(status.value)) {
    return {GitHubSyncStatus::Connecting{}};
  }
  return {GitHubSyncStatus::Disconnected{}};
}

// Clamped before the cast: a size of 3000000000 becomes 2147483647 rather than a negative count.
int count_of(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

}  // namespace

QCoro::Task<bridge::CoreResult<std::vector<models::Device>>> AppState::fetch_devices() {
  auto listed = co_await core_.get_devices();
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  co_return converted_rows(*listed);
}

QCoro::Task<std::optional<std::string>> AppState::fetch_current_user_email() {
  auto user = co_await core_.get_current_user();
  // A failed read and a session without a user both become no email. current_user_id, by contrast,
  // hands the failure on as an error.
  if (!user || !*user) co_return std::nullopt;
  co_return (*user)->email;
}

QCoro::Task<CloudAccountStatus> AppState::fetch_cloud_account_status() {
  // Without a connected client there is no account to show, whatever the
  // notebook remembers of a user.
  if (!sync_status_.connected()) co_return CloudAccountStatus{};
  auto email = co_await fetch_current_user_email();
  // connected stays true when the email could not be read, so the panes can show a connected
  // account that has no address.
  co_return CloudAccountStatus{.connected = true, .email = std::move(email)};
}

// Also serves fetch_unresolved_conflicts, which needs the error; that is why it is returned here
// and only the preload turns it into a count of 0.
QCoro::Task<bridge::CoreResult<std::vector<models::ConflictInfo>>> AppState::load_unresolved_conflicts() {
  auto listed = co_await core_.get_unresolved_conflicts();
  if (!listed) co_return std::unexpected(std::move(listed.error()));
  co_return converted_rows(*listed);
}

QCoro::Task<bridge::CoreResult<GitHubSyncStatus>> AppState::load_github_status() {
  auto status = co_await core_.github_get_status();
  if (!status) co_return std::unexpected(std::move(status.error()));
  co_return github_status_of(*status);
}

QCoro::Task<TeamCounts> AppState::fetch_team_counts() {
  // The teams and their invitations live in the cloud: signed out there
  // are none, and a count the cloud cannot give reads as none too.
  if (!sync_status_.connected()) co_return TeamCounts{};
  QPointer<AppState> self(this);
  // The fallback is a TeamCounts, this coroutine's own result type, and not a list of teams.
  auto teams = co_await bound(self, teams_.fetch_teams(), TeamCounts{});
  if (!teams) {
    app_state_log().debug("Team count unavailable: {}", teams.error().description());
    // Without a team count the invitations are not asked for, so both counts are 0.
    co_return TeamCounts{};
  }
  const int team_count = count_of(teams->size());
  auto invitations = co_await bound(self, teams_.fetch_pending_invitations(), TeamCounts{});
  if (!invitations) app_state_log().debug("Invitation count unavailable: {}", invitations.error().description());
  // Failed invitations do not cost the team count: 3 teams and an invitation error give 3 and 0.
  const TeamCounts counts{.teams = team_count, .invitations = invitations ? count_of(invitations->size()) : 0};
  co_return counts;
}

QCoro::Task<void> AppState::preload_settings_cache() {
  // Each await below goes through bound with this pointer, since the lines after it write to
  // members and the state may have gone in the meantime.
  QPointer<AppState> self(this);
  // All started at once; published in this order as each turn comes.
  auto devices = fetch_devices();
  auto email = fetch_current_user_email();
  auto mirrors = refresh_cached_mirror_counts();
  auto teams = fetch_team_counts();
  auto conflicts = load_unresolved_conflicts();
  auto account = fetch_cloud_account_status();
  auto github = load_github_status();

  auto device_list = co_await bound(self, std::move(devices));
  // A failed read assigns an empty list, so devices from an earlier preload do not linger as if
  // they were current.
  cached_devices_.assign(device_list ? std::move(*device_list) : std::vector<models::Device>{});

  auto user_email = co_await bound(self, std::move(email));
  set_cached_user_email(std::move(user_email));

  auto mirror_list = co_await bound(self, std::move(mirrors));
  // Kept as a list because both mirror counts come from it: of 5 mirrors with 2 enabled, the cache
  // gets 5 and 2.
  const std::vector<models::FileMirror> listed =
      mirror_list ? std::move(*mirror_list) : std::vector<models::FileMirror>{};
  set_cached_mirror_count(count_of(listed.size()));
  set_cached_mirror_enabled_count(
      count_of(static_cast<std::size_t>(std::ranges::count_if(listed, [](const auto& m) { return m.enabled; }))));

  const TeamCounts team_counts = co_await bound(self, std::move(teams));
  set_cached_team_count(team_counts.teams);
  set_cached_invitation_count(team_counts.invitations);

  auto conflict_list = co_await bound(self, std::move(conflicts));
  set_cached_conflict_count(conflict_list ? count_of(conflict_list->size()) : 0);

  auto cloud = co_await bound(self, std::move(account));
  set_cached_is_marblewick_cloud_connected(cloud.connected);
  // Empty whenever the cloud is not connected, while the user email set above is read without that
  // condition. The two can therefore differ.
  set_cached_marblewick_cloud_email(std::move(cloud.email));

  auto status = co_await bound(self, std::move(github));
  if (!status) app_state_log().debug("GitHub status unavailable: {}", status.error().description());
  // A failure shows as a default status and not as GitHub's own Error, which is kept for what the
  // core itself reports.
  set_cached_github_status(status ? std::move(*status) : GitHubSyncStatus{});
}

void AppState::schedule_settings_preload() {
  // The lambda captures nothing and takes all it needs as parameters, which are kept in the
  // coroutine's frame. Captures would live in the lambda object, which is gone at the end of this
  // statement while the wait still runs. The sleeper is only a reference and must outlive the
  // wait.
  [](QPointer<AppState> self, platform::Sleeper& sleeper, TaskHandle handle,
     std::chrono::milliseconds delay) -> QCoro::Task<void> {
    if (!co_await wait_on(sleeper, delay, handle.token())) co_return;
    // Asked again after the wait, because the state may have been destroyed or this preload
    // cancelled before the coroutine resumed.
    if (!self || handle.is_cancelled()) co_return;
    co_await self->preload_settings_cache();
    // The preload awaits many times, so the state is checked once more before its cache is told
    // that this handle's run has ended.
    if (self) self->settings_cache_.preload_ended(handle);
  }(QPointer<AppState>(this), *options_.sleeper, settings_cache_.schedule_preload(), settings_preload_delay);
}

}  // namespace mw::state
