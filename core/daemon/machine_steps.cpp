#include "core/daemon/machine_steps.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/sync/note_accounts.hpp"
#include "core/daemon/cloud_session.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/daemon/daemon_files.hpp"
#include "core/daemon/device_identity.hpp"
#include "core/daemon/team_reconciliation.hpp"
#include "core/daemon/maintenance.hpp"
#include "core/daemon/sync_setup.hpp"
#include "core/local/local_notebook.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/sync/fallback_poll.hpp"
#include "core/sync/key_waits.hpp"
#include "core/sync/local_changes.hpp"
#include "core/sync/other_notebooks.hpp"
#include "core/sync/realtime_events.hpp"
#include "core/sync/sync_base.hpp"
#include "core/sync/tombstones.hpp"
#include "core/sync/upload_scan.hpp"

namespace mw::daemon {

namespace {

// The HTTP client of every cloud client the steps connect, which notes
// that an answer came: whatever the realtime connection is waiting out,
// the network is there. A server error may be a gateway's word that it
// reached nothing.
class AnswerNoting final : public net::HttpClient {
 public:
  AnswerNoting(std::shared_ptr<net::HttpClient> inner, std::shared_ptr<std::atomic<bool>> answered)
      : inner_(std::move(inner)), answered_(std::move(answered)) {}
  Result<net::HttpResponse> send(const net::HttpRequest& request) override {
    auto response = inner_->send(request);
    if (response && response->status > 0 && response->status < 500) answered_->store(true);
    return response;
  }

 private:
  std::shared_ptr<net::HttpClient> inner_;
  std::shared_ptr<std::atomic<bool>> answered_;
};

// A health read that outlived its limit keeps its thread until the
// connection answers; the thread owns what it reads, never the client.
struct HealthWorker {
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread;
};

class MachineSyncSteps final : public SyncSteps {
 public:
  MachineSyncSteps(const platform::UserPaths& paths, std::filesystem::path config_dir, const platform::Clock& clock,
                   std::chrono::milliseconds removal_grace, MachineStepSeams seams)
      : client_seams_(std::move(seams.client)),
        paths_(paths),
        config_dir_(std::move(config_dir)),
        clock_(clock),
        removals_(removal_grace, clock),
        key_waits_file_(key_waits_file_path(paths)),
        session_file_(session_file_path(paths)),
        key_waits_([this](std::size_t count) { record_key_waits(count); }) {
    // What an earlier daemon counted is found again by this one's first pass.
    record_key_waits(0);
    if (auto home = paths.home_data_dir()) other_notebooks_.emplace(std::move(*home), clock);
    if (seams.tokens) {
      store_ = std::move(seams.tokens);
    } else if (auto store = DaemonTokenStorage::open(paths)) {
      store_ = std::make_unique<DaemonTokenStorage>(std::move(*store));
    } else {
      store_error_ = store.error().display();
    }
    // However long an outage, the network's return is noticed in seconds,
    // on the connection's own thread, whatever the loop is busy with.
    client_seams_.realtime.timings.keep_trying = true;
    if (!client_seams_.http) client_seams_.http = std::make_shared<net::CurlHttpClient>();
    client_seams_.http = std::make_shared<AnswerNoting>(std::move(client_seams_.http), answered_);
    client_seams_.session_keeper = {
        .read = [this] { return read_tokens(); },
        .keep = [this](const SecretString& spent, const AuthTokens& renewed) { return keep_session(spent, renewed); },
        .refused = [this](const AuthTokens& spent) { session_refused(spent); },
        .left = [this](const std::optional<AuthTokens>& stored) { session_left(stored); }};
  }

  MachineSyncSteps(const MachineSyncSteps&) = delete;
  MachineSyncSteps& operator=(const MachineSyncSteps&) = delete;
  // No daemon counts them once it has stopped.
  ~MachineSyncSteps() override {
    record_key_waits(0);
    if (session_file_) record_daemon_session(*session_file_, std::nullopt);
  }

  Result<std::optional<AuthTokens>> read_tokens() override {
    if (!store_) return std::unexpected(Error::keychain(store_error_));
    std::lock_guard lock(store_mutex_);
    auto stored = store_->get_tokens();
    if (stored && !*stored) record_session({.state = DaemonSession::State::SignedOut});
    return stored;
  }

  std::unique_ptr<CloudClient> connect(std::string_view api_url, std::string_view api_key,
                                       const AuthTokens& tokens) override {
    if (refused_refresh_token(tokens)) {
      spdlog::debug("Stored cloud session was refused before; waiting for a new sign-in");
      return nullptr;
    }
    auto client = connect_supabase_client(api_url, api_key, tokens, client_seams_);
    if (client) record_session({.state = DaemonSession::State::SignedIn, .email = tokens.email});
    return client;
  }
  bool take_session_left() override { return session_left_.exchange(false); }
  std::unique_ptr<CloudClient> setup_sync(std::unique_ptr<CloudClient> client) override {
    return setup_supabase_sync(std::move(client), paths_);
  }
  bool tokens_changed(const std::optional<AuthTokens>& known, const std::optional<AuthTokens>& stored) override {
    return daemon_tokens_changed(known, stored);
  }
  Result<void> apply_tokens(CloudClient& client, const AuthTokens& tokens) override {
    return client.restore_auth(tokens_to_auth_export(tokens));
  }
  void register_device(CloudClient& client) override { register_current_device(client, paths_); }
  std::optional<MembershipCounts> reconcile_team_memberships(CloudClient& client) override {
    auto result = run_team_membership_reconciliation(client, paths_);
    if (!result) return std::nullopt;
    return MembershipCounts{.lost = result->lost_count(), .gained = result->gained_count()};
  }

  void handle_index_update(CloudClient* client, LocalNotebook* local, const index::IndexUpdate& update,
                           const WatchRoots& roots, const SharedDebouncerHandle& debouncer) override {
    if (!debouncer) return;
    if (!client) {
      sync::handle_index_update(nullptr, local, update, *debouncer);
      return;
    }
    if (auto* bases = sync_bases()) {
      const auto cloud = context(*client, roots, *debouncer, *bases, local);
      sync::handle_index_update(&cloud, local, update, *debouncer);
    }
  }
  void send_quiet_removals(CloudClient& client, const WatchRoots& roots,
                           const SharedDebouncerHandle& debouncer) override {
    if (removals_.empty()) return;
    if (auto* bases = sync_bases(); bases && debouncer) {
      sync::send_quiet_removals(context(client, roots, *debouncer, *bases));
    }
  }
  void send_note_deletions(CloudClient& client, LocalNotebook& local, const WatchRoots& roots,
                           const SharedDebouncerHandle& debouncer) override {
    if (auto* bases = sync_bases(); bases && debouncer) {
      sync::send_note_deletions(context(client, roots, *debouncer, *bases, &local));
    }
  }
  void sync_all_tracked_files(CloudClient& client, LocalNotebook* local, std::vector<std::filesystem::path> files,
                              const WatchRoots& roots, const SharedDebouncerHandle& debouncer) override {
    if (auto* bases = sync_bases(); bases && debouncer) {
      sync::sync_all_tracked_files(context(client, roots, *debouncer, *bases, local), std::move(files));
    }
    if (local != nullptr) tell_other_account_notes(client, *local);
  }
  std::optional<supabase::realtime::RealtimeEvent> poll_realtime_event(CloudClient& client) override {
    return client.poll_realtime_event();
  }
  void handle_realtime_event(supabase::realtime::RealtimeEvent event, CloudClient& client, const WatchRoots& roots,
                             const SharedDebouncerHandle& debouncer) override {
    if (auto* bases = sync_bases(); bases && debouncer) {
      sync::handle_realtime_event(std::move(event), context(client, roots, *debouncer, *bases));
    }
  }
  std::uint64_t apply_tombstones(CloudClient& client, const WatchRoots& roots,
                                 const SharedDebouncerHandle& debouncer) override {
    auto* bases = sync_bases();
    if (!bases || !debouncer) return 0;
    return sync::apply_tombstones_from_cloud(context(client, roots, *debouncer, *bases));
  }
  std::uint64_t fallback_poll(CloudClient& client, LocalNotebook& local, const WatchRoots& roots,
                              const SharedDebouncerHandle& debouncer,
                              const std::function<void(std::uint64_t)>& to_come) override {
    auto* bases = sync_bases();
    if (!bases || !debouncer) return 0;
    return sync::fallback_poll_from_cloud(context(client, roots, *debouncer, *bases), local, to_come).limited;
  }

  HealthAnswer realtime_health(CloudClient& client) override {
    std::erase_if(health_workers_, [](const HealthWorker& worker) { return worker.done->load(); });
    auto live = client.realtime_connection();
    if (!live) return {};
    // The connection answers on its own thread; this read must not hold
    // the loop when that thread is stuck.
    auto answer = std::make_shared<std::promise<supabase::realtime::RealtimeHealth>>();
    auto future = answer->get_future();
    HealthWorker worker;
    worker.thread = std::jthread([live, answer, done = worker.done] {
      answer->set_value(live->health());
      done->store(true);
    });
    if (future.wait_for(health_check_limit) != std::future_status::ready) {
      health_workers_.push_back(std::move(worker));
      return {.timed_out = true};
    }
    return {.health = future.get()};
  }
  Result<void> enable_realtime(CloudClient& client) override { return enable_realtime_subscriptions(client); }
  bool realtime_joined(CloudClient& client) override { return client.realtime_subscriptions_joined(); }
  Result<std::size_t> restore_subscriptions(CloudClient& client) override { return client.restore_subscriptions(); }
  Result<std::size_t> rejoin_refused(CloudClient& client) override { return client.rejoin_refused_subscriptions(); }
  bool take_request_answered() override { return answered_->exchange(false); }
  void retry_realtime_now(CloudClient& client) override {
    if (auto live = client.realtime_connection()) live->retry_now();
  }

  Result<std::int64_t> cleanup_expired_notifications(CloudClient& client) override {
    return cleanup_expired_agent_notifications(client);
  }
  void sync_resolved_conflicts(LocalNotebook& local, CloudClient& client) override {
    sync_resolved_conflicts_to_cloud(local, client, clock_);
  }
  Result<std::optional<UserSettingsRecord>> fetch_user_settings(LocalNotebook& local) override {
    return local.fetch_user_settings({});
  }
  Result<ReconciliationResult> reconcile_orphaned_mappings(LocalNotebook& local) override {
    return local::reconcile_orphaned_mappings(local);
  }
  Result<std::vector<MirrorSyncResult>> sync_mirrors(MirrorSyncCoordinator& coordinator, LocalNotebook& local,
                                                     const SharedDebouncerHandle& debouncer) override {
    if (debouncer) mark_all_mirror_targets(local, *debouncer);
    return coordinator.sync_all(local);
  }

 private:
  sync::SyncContext context(CloudClient& client, const WatchRoots& roots, watcher::SharedDebouncer& debouncer,
                            sync::SyncBaseStore& bases, LocalNotebook* local = nullptr) {
    return {.client = client,
            .allowed_roots = roots,
            .debouncer = debouncer,
            .bases = bases,
            .config_dir = config_dir_,
            .removals = removals_,
            .paths = paths_,
            .other_notebooks = other_notebooks_ ? &*other_notebooks_ : nullptr,
            .key_waits = &key_waits_,
            .notebook = local};
  }

  // The notes the pass left for another account, said when their number
  // changes (a sign-in to another account shows it at once).
  void tell_other_account_notes(CloudClient& client, LocalNotebook& local) {
    const auto account = client.user_id();
    if (!account) return;
    auto others = sync::count_other_account_notes(local, *account);
    if (!others) {
      spdlog::warn("Failed to count the notes of another account error={}", others.error().display());
      return;
    }
    if (told_other_account_notes_ == std::pair(*account, *others)) return;
    told_other_account_notes_ = std::pair(*account, *others);
    if (*others > 0) spdlog::info("{}", sync::other_account_notes_text(*others));
  }

  // A renewal is kept only over the session it renewed: a sign-out or a
  // sign-in made meanwhile by another program stands.
  Result<RenewalKept> keep_session(const SecretString& spent, const AuthTokens& renewed) {
    if (!store_) return std::unexpected(Error::keychain(store_error_));
    std::lock_guard lock(store_mutex_);
    return store_->keep_renewal(spent, renewed);
  }

  // The store named no one, or someone else: the loop looks at it at once.
  void session_left(const std::optional<AuthTokens>& stored) {
    if (stored) {
      spdlog::info("Another account signed in on this machine - the daemon changes to it");
    } else {
      spdlog::info("Signed out on this machine - the daemon stops cloud sync until you sign in again");
      record_session({.state = DaemonSession::State::SignedOut});
    }
    session_left_.store(true);
  }

  void record_session(const DaemonSession& session) {
    if (session_file_) record_daemon_session(*session_file_, session);
  }

  // Told once per session: the daemon cannot sign in by itself, and its
  // runtime checks connect again as soon as a new session is stored.
  void session_refused(const AuthTokens& spent) {
    if (refused_refresh_token(spent)) return;
    std::lock_guard lock(refused_mutex_);
    refused_ = spent.refresh_token;
    record_session({.state = DaemonSession::State::Refused});
    spdlog::error(
        "The cloud refused the stored session (it expired or was signed out elsewhere): sign in again with Ctrl+A "
        "in the terminal UI or on the desktop's Account tab; cloud sync resumes once you have");
  }
  bool refused_refresh_token(const AuthTokens& tokens) const {
    std::lock_guard lock(refused_mutex_);
    return refused_ && *refused_ == tokens.refresh_token;
  }

  // `--status` reads the count.
  void record_key_waits(std::size_t count) {
    if (key_waits_file_) record_note_count(*key_waits_file_, count);
  }

  // Opened at the first cloud change; a store that cannot be opened is
  // reported once and the cloud's changes wait for the next start.
  sync::SyncBaseStore* sync_bases() {
    if (!bases_ && !bases_failed_) {
      auto opened = sync::SyncBaseStore::open(config_dir_, clock_);
      if (opened) {
        bases_ = std::move(*opened);
      } else {
        bases_failed_ = true;
        spdlog::warn("Failed to open the sync state - cloud changes are not applied: {}", opened.error().display());
      }
    }
    return bases_.get();
  }

  std::shared_ptr<std::atomic<bool>> answered_ = std::make_shared<std::atomic<bool>>(false);
  supabase::ClientSeams client_seams_;
  platform::UserPaths paths_;
  std::filesystem::path config_dir_;
  const platform::Clock& clock_;
  std::unique_ptr<sync::SyncBaseStore> bases_;
  bool bases_failed_ = false;
  // Outlives any one client: a removal held under one session is checked
  // against the mappings of whichever session sends it.
  sync::PendingRemovals removals_;
  // The git-served notebooks of this home, whose notes are not the daemon's.
  std::optional<sync::OtherNotebooks> other_notebooks_;
  std::optional<std::filesystem::path> key_waits_file_;
  std::optional<std::filesystem::path> session_file_;  // what `--status` tells of the session
  std::atomic<bool> session_left_{false};
  // Outlives any one client, as the removals do.
  sync::KeyWaits key_waits_;
  std::optional<std::pair<std::string, std::size_t>> told_other_account_notes_;  // account, count
  std::unique_ptr<DaemonTokenStorage> store_;
  std::mutex store_mutex_;   // the loop and the clients' renewals share the store
  mutable std::mutex refused_mutex_;
  std::optional<SecretString> refused_;  // the refresh token the cloud refused last
  std::string store_error_;  // why the store could not be opened
  std::vector<HealthWorker> health_workers_;
};

}  // namespace

std::unique_ptr<SyncSteps> machine_sync_steps(const platform::UserPaths& paths, const std::filesystem::path& config_dir,
                                              const platform::Clock& clock, std::chrono::milliseconds removal_grace,
                                              MachineStepSeams seams) {
  return std::make_unique<MachineSyncSteps>(paths, config_dir, clock, removal_grace, std::move(seams));
}

}  // namespace mw::daemon
