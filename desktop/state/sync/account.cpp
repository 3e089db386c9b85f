// The GitHub repository the notebook links to, the update check's message,
// the reset after signing out and a session the cloud ended.

#include <QPointer>

#include <re2/re2.h>

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/core_error_kinds.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

// The space separators of Unicode and the tab, in UTF-8; line breaks are
// not trimmed, so a name with one fails its check.
constexpr std::array<std::string_view, 18> trimmed_spaces = {"\t",           " ",
                                                             "\xC2\xA0",     "\xE1\x9A\x80",
                                                             "\xE2\x80\x80", "\xE2\x80\x81",
                                                             "\xE2\x80\x82", "\xE2\x80\x83",
                                                             "\xE2\x80\x84", "\xE2\x80\x85",
                                                             "\xE2\x80\x86", "\xE2\x80\x87",
                                                             "\xE2\x80\x88", "\xE2\x80\x89",
                                                             "\xE2\x80\x8A", "\xE2\x80\xAF",
                                                             "\xE2\x81\x9F", "\xE3\x80\x80"};

std::string trimmed(std::string_view text) {
  bool cut = true;
  while (cut && !text.empty()) {
    cut = false;
    for (const auto space : trimmed_spaces) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        cut = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        cut = true;
      }
    }
  }
  return std::string(text);
}

// A GitHub user or organisation name: letters, digits and inner hyphens,
// 1 to 39 characters. Matched against the whole text.
const RE2& owner_pattern() {
  static const RE2 pattern("[a-zA-Z0-9]([a-zA-Z0-9-]{0,37}[a-zA-Z0-9])?");
  return pattern;
}
const RE2& repository_pattern() {
  static const RE2 pattern("[a-zA-Z0-9._-]+");
  return pattern;
}

}  // namespace

std::string update_check_message(const ffi::FfiUpdateCheckResult& result) {
  using Result = ffi::FfiUpdateCheckResult;
  if (std::holds_alternative<Result::UpToDate>(result.value)) return "You're up to date!";
  if (const auto* available = std::get_if<Result::UpdateAvailable>(&result.value)) {
    return "Version " + available->release.version + " is available.";
  }
  if (const auto* critical = std::get_if<Result::CriticalUpdate>(&result.value)) {
    return "Critical update " + critical->release.version + " is available. Please update immediately.";
  }
  const auto& yanked = std::get<Result::VersionYanked>(result.value);
  if (!yanked.release) return "Your version has been recalled. Please update.";
  return "Your version has been recalled. Please update to " + yanked.release->version + ".";
}

QCoro::Task<std::expected<void, std::variant<GitHubError, bridge::CallError>>> AppState::set_github_repo_config(
    std::string owner, std::string repo, std::string branch) {
  using Failure = std::variant<GitHubError, bridge::CallError>;
  const std::string clean_owner = trimmed(owner);
  const std::string clean_repo = trimmed(repo);
  std::string clean_branch = trimmed(branch);
  if (clean_owner.empty()) {
    co_return std::unexpected(Failure(GitHubError::invalid_config("owner", "Repository owner cannot be empty")));
  }
  if (clean_repo.empty()) {
    co_return std::unexpected(Failure(GitHubError::invalid_config("name", "Repository name cannot be empty")));
  }
  if (!RE2::FullMatch(clean_owner, owner_pattern())) {
    co_return std::unexpected(Failure(GitHubError::invalid_config("owner", "Invalid GitHub username format")));
  }
  if (!RE2::FullMatch(clean_repo, repository_pattern())) {
    co_return std::unexpected(Failure(GitHubError::invalid_config("name", "Invalid repository name format")));
  }
  if (clean_branch.empty()) clean_branch = "main";
  auto stored = co_await core_.github_set_repo_config(clean_owner, clean_repo, clean_branch);
  if (!stored) co_return std::unexpected(Failure(std::move(stored.error())));
  co_return std::expected<void, Failure>{};
}

QCoro::Task<bridge::CoreResult<std::string>> AppState::check_for_updates(std::string server_url, std::string channel) {
  auto checked = co_await core_.check_for_updates(std::move(server_url), std::move(channel));
  if (!checked) co_return std::unexpected(std::move(checked.error()));
  co_return update_check_message(*checked);
}

QCoro::Task<bridge::CoreResult<void>> AppState::reset_after_sign_out() {
  QPointer<AppState> self(this);
  // Before the first wait: a push that resumes meanwhile sees it.
  sync_session_.next_generation();
  auto signed_out = co_await bound(self, core_.sign_out(), bridge::CoreResult<void>{});
  if (!signed_out) co_return signed_out;
  set_is_supabase_connected(false);
  if (options_.cloud.realtime != nullptr) {
    co_await bound(self, options_.cloud.realtime->disconnect_all(), bridge::CoreResult<void>{});
  }
  sync_session_.signed_out();
  live_changes_.subscribing_ended();
  // The mirror and daemon timers stay: mirrors and the daemon are local.
  stop_cloud_timers_and_tasks();
  sync_status_.forget_conflict();
  set_last_sync_error(std::nullopt);
  set_consecutive_sync_failures(0);
  note_windows_.forget_all();
  push_queues_.forget_all();
  set_permanently_failed_sync_notes({});
  (void)push_queues_.take_given_up_deletions();
  set_show_sync_exhaustion_alert(false);
  note_pushes_.forget_marks();
  label_orders_.forget_waiting();
  // The cloud's row is forgotten; this machine's own copy stays, so that
  // a sync switched off here stays off.
  settings_cache_.forget_user_settings();
  if (auto stored = local_preferences_.user_settings()) settings_cache_.keep_user_settings(bridge::ffi_value(*stored));
  (void)settings_cache_.take_display_mode_save_skip();
  // The open note's version is kept: it is the notebook's, and the editor
  // saves over it signed out as well.
  if (options_.cloud.stop_pings) options_.cloud.stop_pings();
  co_return bridge::CoreResult<void>{};
}

bool AppState::end_refused_session(const bridge::CallError& error) {
  if (!is_session_refused(error)) return false;
  end_cloud_session();
  return true;
}

void AppState::end_cloud_session() {
  if (!sync_status_.connected()) return;
  app_state_log().warn("The cloud no longer accepts this device's session; signed out, changes kept until a sign-in");
  // A push still waiting for its debounce goes with the queue.
  for (const auto& note_id : note_pushes_.debounced_ids()) {
    if (!push_queues_.notes().contains(note_id)) push_queues_.notes().set(note_id, 0);
  }
  set_is_supabase_connected(false);
  sync_session_.initial_sync_owed();
  live_changes_.subscribing_ended();
  stop_cloud_timers_and_tasks();
  // Its Retry could not work: the notice asks for a sign-in instead.
  set_last_sync_error(std::nullopt);
  set_consecutive_sync_failures(0);
  // Not awaited: the feeds close on their own.
  if (options_.cloud.realtime != nullptr) (void)options_.cloud.realtime->disconnect_all();
  set_cloud_session_ended(true);
}

}  // namespace mw::state
