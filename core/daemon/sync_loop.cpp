#include "core/daemon/sync_loop.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <variant>

#include "core/auth/token_entries.hpp"
#include "core/backend/mapped_files.hpp"
#include "core/daemon/daemon_files.hpp"
#include "core/daemon/daemon_state.hpp"
#include "core/daemon/watch_setup.hpp"
#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"

namespace mw::daemon {

namespace fs = std::filesystem;
using std::chrono::seconds;

namespace {

// Whole seconds since `since`; a clock read earlier counts as not due.
bool due(const platform::Clock& clock, Instant since, seconds interval) {
  return std::chrono::duration_cast<seconds>(clock.monotonic_now() - since) >= interval;
}

// Resets the timer when due, before the work starts.
bool take_if_due(const platform::Clock& clock, Instant& timer, seconds interval) {
  if (!due(clock, timer, interval)) return false;
  timer = clock.monotonic_now();
  return true;
}

bool allowed_by(const std::optional<UserSettingsRecord>& record) {
  return !record || record->settings.auto_sync.value_or(true);
}

void log_removed_mappings(const ReconciliationResult& result) {
  for (const auto& removed : result.orphaned_mappings) {
    spdlog::debug("Removed orphaned mapping: {} ({})", removed.local_path, removed.note_id);
  }
}

void reconcile_at_start(SyncLoopState& state, SyncSteps& steps) {
  auto result = steps.reconcile_orphaned_mappings(*state.local_db);
  if (!result) {
    spdlog::warn("Failed to reconcile orphaned mappings: {}", result.error().display());
    return;
  }
  if (result->cleaned_count > 0) {
    spdlog::info("Reconciliation: cleaned {} orphaned mapping(s), {} valid", result->cleaned_count,
                 result->valid_count);
    log_removed_mappings(*result);
  } else {
    spdlog::debug("Reconciliation: all {} mapping(s) valid", result->valid_count);
  }
  for (const auto& error : result->errors) spdlog::warn("Reconciliation error: {}", error);
}

class Turn {
 public:
  Turn(SyncLoopState& state, const SyncLoopOptions& options)
      : s_(state), options_(options), steps_(*options.steps), clock_(*options.clock) {}

  // A notebook another program held at start (the terminal UI keeps it
  // locked while open) is taken as soon as it is free, and the catch-up
  // that needs it runs then.
  void open_local_db_when_free() {
    if (s_.local_db || !take_if_due(clock_, s_.last_local_db_attempt, local_db_retry_interval)) return;
    const fs::path db_path = options_.config_dir / local::default_database_file;
    auto db = local::Db::single_file(display_path(db_path), {.paths = options_.paths, .clock = options_.clock});
    if (!db) {
      spdlog::debug("Local database still unavailable: {}", db.error().display());
      return;
    }
    spdlog::info("Local database opened for mirror sync");
    s_.local_db = std::make_unique<LocalNotebook>(std::move(*db));
    reconcile_at_start(s_, steps_);
    if (s_.client && s_.needs_catch_up) upload_all();
  }

  void hand_over_index_updates() {
    for (const auto& update : s_.indexer->poll_updates()) {
      steps_.handle_index_update(s_.client.get(), s_.local_db.get(), update, s_.watch_roots, s_.debouncer);
    }
  }

  void send_quiet_removals() {
    if (s_.client) steps_.send_quiet_removals(*s_.client, s_.watch_roots, s_.debouncer);
    if (s_.client && s_.local_db) steps_.send_note_deletions(*s_.client, *s_.local_db, s_.watch_roots, s_.debouncer);
  }

  // The connection tells each loss by one Disconnected and each return by
  // one Reconnected (or a notice that events were lost): the feed is down
  // from the first, and the catch-up is owed from the second.
  void hand_over_realtime_events() {
    if (!s_.client) return;
    namespace ev = supabase::realtime::events;
    while (auto event = steps_.poll_realtime_event(*s_.client)) {
      if (std::holds_alternative<ev::Disconnected>(event->variant())) {
        feed_down();
      } else if (std::holds_alternative<ev::Reconnected>(event->variant()) ||
                 std::holds_alternative<ev::FullSyncRequired>(event->variant())) {
        owe_catch_up();
      }
      steps_.handle_realtime_event(std::move(*event), *s_.client, s_.watch_roots, s_.debouncer);
    }
  }

  // Any request the cloud answered while the feed is down says the network
  // is back: the connection tries at once rather than at the end of its
  // wait, and its return owes the catch-up.
  void notice_the_network() {
    if (!steps_.take_request_answered() || !s_.client || !feed_down_since()) return;
    if (s_.last_network_retry && !due(clock_, *s_.last_network_retry, network_retry_spacing)) return;
    s_.last_network_retry = clock_.monotonic_now();
    steps_.retry_realtime_now(*s_.client);
  }

  void feed_down() {
    if (!s_.feed_down_since) s_.feed_down_since = clock_.monotonic_now();
  }
  void owe_catch_up() {
    if (s_.catch_up_owed_since) return;
    s_.catch_up_owed_since = clock_.monotonic_now();
    s_.rejoins_while_owed = 0;
  }

  // After a sleep the service has long dropped the connection, and the
  // connection may not notice for a minute.
  void watch_for_wake() {
    const platform::Clock* counting = options_.sleep_counting_clock;
    if (counting == nullptr) return;
    const std::pair now{clock_.monotonic_now(), counting->monotonic_now()};
    const auto last = std::exchange(s_.last_look, now);
    if (!last || !s_.client) return;
    const auto slept = (now.second - last->second) - (now.first - last->first);
    if (slept < wake_threshold) return;
    spdlog::info("Woke after {}s of sleep - making the realtime connection again",
                 std::chrono::duration_cast<seconds>(slept).count());
    reconnect_realtime("Failed to reconnect realtime after sleep: ");
  }

  // The feed counts as down from now until the catch-up after its return.
  void reconnect_realtime(std::string_view failed) {
    feed_down();
    if (auto enabled = steps_.enable_realtime(*s_.client); !enabled) {
      spdlog::error("{}{}", failed, enabled.error().display());
      return;
    }
    owe_catch_up();
  }

  void upload_all() {
    steps_.sync_all_tracked_files(*s_.client, s_.local_db.get(), s_.indexer->tracked_files(), s_.watch_roots,
                                  s_.debouncer);
    // After a time in which this device did not listen, the notes other
    // devices made or removed meanwhile reach the files too (the pass only
    // follows files that exist here); after it, so that every file here has
    // its mapping and none is given a second one.
    // Without the local notebook it waits until the notebook is free.
    if (s_.needs_catch_up && s_.local_db) {
      s_.needs_catch_up = false;
      catch_up();
    }
  }

  // One pass of the cloud's notes into the files. A pass its limits cut
  // short is followed by the next at once, one a turn (so that the turn's
  // other work goes on), until every cloud note is placed.
  // A pass that placed nothing more than the last (the same notes refused
  // again) is not run again at once: that would only spin.
  void catch_up() {
    // While the feed is down a pass comes again soon anyway: the waits
    // between a request's tries would only hold this loop past the
    // network's return, which it notices by the feed.
    std::optional<supabase::SingleAttempts> once;
    if (feed_down_since()) once.emplace();
    const std::uint64_t before = s_.catch_up_continues ? s_.notes_to_come : 0;
    const std::uint64_t left = steps_.fallback_poll(*s_.client, *s_.local_db, s_.watch_roots, s_.debouncer,
                                                    [this](std::uint64_t still) { record_to_come(still); });
    s_.catch_up_continues = left > 0 && (before == 0 || left < before);
    if (s_.catch_up_continues) {
      spdlog::info("Catch-up: {} cloud note(s) still to come, next pass at once", left);
    } else if (left > 0) {
      spdlog::warn("Catch-up: {} cloud note(s) still to come, but the last pass placed none of them", left);
    } else if (s_.notes_to_come > 0) {
      spdlog::info("Catch-up complete: every cloud note is placed");
    }
    record_to_come(left);
    s_.notes_to_come = left;
  }

  // `--status` reads it while a pass runs too.
  void record_to_come(std::uint64_t still) {
    if (still == s_.notes_to_come_recorded) return;
    if (auto file = catch_up_file_path(options_.paths)) record_note_count(*file, still);
    s_.notes_to_come_recorded = still;
  }

  void continue_catch_up() {
    if (s_.client && s_.local_db && s_.catch_up_continues) catch_up();
  }

  // Owed after every return of the feed. It waits (a while) for the
  // channels to be joined again: a change made before they are reaches
  // neither the feed nor a pull made sooner.
  void reconnection_sync() {
    if (!s_.catch_up_owed_since) return;
    if (s_.client && !steps_.realtime_joined(*s_.client)) {
      rejoin_refused_channels();
      if (!due(clock_, *s_.catch_up_owed_since, rejoin_wait)) return;
    }
    s_.catch_up_owed_since.reset();
    s_.rejoins_while_owed = 0;
    reconnection_sync_in_progress.store(true);
    spdlog::info("Post-reconnection sync triggered");
    if (s_.client) {
      CloudClient& client = *s_.client;
      const std::uint64_t applied = steps_.apply_tombstones(client, s_.watch_roots, s_.debouncer);
      if (applied > 0) spdlog::info("Applied {} tombstone(s) from cloud before sync", applied);
      s_.needs_catch_up = true;
      upload_all();
      if (auto counts = steps_.reconcile_team_memberships(client)) {
        spdlog::info("Post-reconnection team reconciliation: {} lost, {} gained", counts->lost, counts->gained);
      }
      if (s_.local_db) steps_.sync_resolved_conflicts(*s_.local_db, client);
    }
    reconnection_sync_in_progress.store(false);
    // Up again only when caught up and heard: channels still not joined
    // keep the fallback poll going.
    if (!s_.client || steps_.realtime_joined(*s_.client)) s_.feed_down_since.reset();
  }

  // The connection's own rejoin after an outage offers the token it had:
  // expired meanwhile, the service refuses it. Joined again (a few times at
  // most) with the session renewed, the feed is heard at once rather than
  // after the next health check.
  void rejoin_refused_channels() {
    if (s_.rejoins_while_owed >= rejoins_per_catch_up) return;
    auto restored = steps_.rejoin_refused(*s_.client);
    if (!restored || *restored == 0) return;
    ++s_.rejoins_while_owed;
    spdlog::info("Joined {} realtime channel(s) again after a refused rejoin", *restored);
  }

  void periodic_mirror_sync() {
    if (!s_.mirror_coordinator->check_periodic_sync()) return;
    if (s_.client) upload_all();
    if (!s_.local_db) return;
    auto results = steps_.sync_mirrors(*s_.mirror_coordinator, *s_.local_db, s_.debouncer);
    if (!results) {
      spdlog::error("Periodic mirror sync failed error={}", results.error().display());
      return;
    }
    const auto synced = static_cast<std::size_t>(
        std::count_if(results->begin(), results->end(), [](const MirrorSyncResult& r) { return r.success; }));
    const std::size_t failed = results->size() - synced;
    if (synced > 0 || failed > 0) spdlog::info("Periodic mirror sync completed synced={} failed={}", synced, failed);
    for (const auto& result : *results) {
      if (!result.success && result.error) {
        spdlog::warn("Mirror sync failed mirror_id={} error={}", result.mirror_id, *result.error);
      }
    }
  }

  void realtime_health_check() {
    {
      auto last = last_health_check.lock();
      if (last.poisoned()) return;
      if (*last && !due(clock_, **last, health_check_interval)) return;
      *last = clock_.monotonic_now();
    }
    const HealthAnswer answer = steps_.realtime_health(*s_.client);
    if (answer.timed_out) {
      spdlog::warn("Health check timed out after {}s - client may be stuck, attempting reconnect",
                   health_check_limit.count());
      reconnect_realtime("Failed to reconnect realtime after timeout: ");
      return;
    }
    if (!answer.health) {
      // Realtime could not be enabled when this client was set up: nothing
      // tells of the cloud's changes, not even that they go unheard.
      spdlog::info("Realtime not enabled - enabling it");
      reconnect_realtime("Failed to enable realtime: ");
      return;
    }
    const auto& health = *answer.health;
    if (health.state.kind != supabase::realtime::ConnectionState::Kind::Connected) {
      spdlog::warn("Supabase realtime connection unhealthy state={} error={}",
                   supabase::realtime::debug_text(health.state), health.last_error.value_or("None"));
      spdlog::info("Attempting to reconnect realtime...");
      reconnect_realtime("Failed to reconnect realtime: ");
      return;
    }
    if (health.missed_heartbeats > 0) {
      spdlog::debug("Supabase heartbeats missed (but still connected) missed_heartbeats={}",
                    health.missed_heartbeats);
    }
    // A channel whose join went unanswered or was refused is given up by
    // the connection, which then hears nothing of its tables.
    auto restored = steps_.restore_subscriptions(*s_.client);
    if (!restored) {
      spdlog::warn("Failed to join the realtime channels again: {}", restored.error().display());
    } else if (*restored > 0) {
      spdlog::info("Joined {} realtime channel(s) again", *restored);
      feed_down();
      owe_catch_up();
    }
  }

  void device_registration_retry() {
    if (!take_if_due(clock_, s_.last_device_check, device_check_interval)) return;
    if (s_.client->current_device_id()) return;
    spdlog::info("Daemon has no device ID in cloud session; retrying device registration");
    steps_.register_device(*s_.client);
  }

  // Since when the feed is down: the first loss the connection told of,
  // or this loop found, on the loop's own clock.
  std::optional<Instant> feed_down_since() const { return s_.feed_down_since; }

  void fallback_poll_check() {
    // An owed catch-up pulls as soon as it may.
    if (!s_.local_db || s_.catch_up_owed_since) return;
    const auto down_since = feed_down_since();
    if (!down_since || !due(clock_, *down_since, fallback_poll_after)) return;
    {
      auto last = last_fallback_poll.lock();
      if (*last && !due(clock_, **last, fallback_poll_interval)) return;
    }
    fallback_poll_in_progress.store(true);
    spdlog::info("Realtime disconnected - starting fallback cloud poll");
    catch_up();
    {
      auto last = last_fallback_poll.lock_logged(last_fallback_poll_name);
      *last = clock_.monotonic_now();
    }
    fallback_poll_in_progress.store(false);
  }

  // Connects the session and hands the client to set-up, or answers null.
  std::unique_ptr<CloudClient> connect_known(const AuthTokens& tokens) {
    return steps_.connect(*s_.api_url, *s_.api_key, tokens);
  }

  void runtime_auth_check() {
    if (!take_if_due(clock_, s_.last_auth_check, credential_check_interval)) return;
    auto stored = steps_.read_tokens();
    if (!stored) {
      spdlog::debug("Failed to refresh runtime daemon auth tokens from keychain: {}", stored.error().display());
      return;
    }
    const bool changed = steps_.tokens_changed(s_.known_tokens, *stored);
    if (changed) s_.known_tokens = *stored;
    if (!*stored) {
      s_.cloud_sync_active = false;
      s_.needs_auth_recheck = false;
      return;
    }
    if (!changed && !s_.needs_auth_recheck && (!s_.cloud_sync_active || !s_.sync_allowed) &&
        !due(clock_, s_.last_settled_auth_check, settled_auth_check_interval)) {
      return;
    }
    auto client = connect_known(**stored);
    if (!client) {
      spdlog::debug("Runtime auth check could not connect Supabase client; will retry");
      s_.needs_auth_recheck = true;
      return;
    }
    s_.cloud_sync_active = true;
    s_.last_settled_auth_check = clock_.monotonic_now();
    s_.needs_auth_recheck = false;
    if (s_.local_db) {
      auto record = steps_.fetch_user_settings(*s_.local_db);
      if (record) {
        s_.sync_allowed = allowed_by(*record);
      } else {
        spdlog::debug("Failed to fetch user settings during runtime auth check: {}", record.error().display());
      }
    } else {
      s_.sync_allowed = true;
    }
    if (!s_.sync_allowed) {
      spdlog::info("Authenticated session detected at runtime, but cloud sync is disabled in user settings");
      return;
    }
    spdlog::info("Authenticated session detected at runtime - enabling cloud sync");
    take_client(std::move(client));
  }

  // A client set up afresh; what changed while the daemon had none reaches
  // the files, and what changed here the cloud.
  void take_client(std::unique_ptr<CloudClient> client) {
    s_.client = steps_.setup_sync(std::move(client));
    s_.feed_down_since.reset();
    s_.catch_up_owed_since.reset();
    s_.needs_catch_up = true;
    if (s_.client) upload_all();
  }

  // Drops the client so that the next turn's auth check connects afresh.
  void reset_cloud_session() {
    s_.client.reset();
    s_.cloud_sync_active = false;
    s_.needs_auth_recheck = true;
    const Instant now = clock_.monotonic_now();
    s_.last_auth_check =
        now.time_since_epoch() >= credential_check_interval ? now - credential_check_interval : now;
  }

  // False when the turn ends here.
  bool credential_refresh_and_auto_sync() {
    if (!steps_.take_session_left() && !take_if_due(clock_, s_.last_keychain_check, credential_check_interval)) {
      return true;
    }
    auto stored = steps_.read_tokens();
    if (!stored) {
      spdlog::debug("Failed to refresh reconnect tokens during runtime sync check: {}", stored.error().display());
    } else if (!*stored) {
      spdlog::info("Auth tokens removed from keychain - disabling cloud sync");
      s_.cloud_sync_active = false;
      s_.known_tokens.reset();
      s_.client.reset();
      return false;
    } else if (steps_.tokens_changed(s_.known_tokens, *stored)) {
      if (same_identity(s_.known_tokens, *stored)) {
        if (s_.client) {
          if (auto applied = steps_.apply_tokens(*s_.client, **stored); !applied) {
            spdlog::warn("Failed to apply refreshed keychain credentials to active cloud client: {}",
                         applied.error().display());
            reset_cloud_session();
            s_.known_tokens = *stored;
            return false;
          }
        }
        s_.known_tokens = *stored;
      } else {
        s_.known_tokens = *stored;
        spdlog::info("Auth identity changed in keychain - resetting cloud sync client");
        reset_cloud_session();
        return false;
      }
    }
    auto_sync_check();
    return true;
  }

  void auto_sync_check() {
    if (!s_.local_db) return;
    auto record = steps_.fetch_user_settings(*s_.local_db);
    if (!record) {
      spdlog::debug("Failed to fetch user settings for auto_sync check: {}", record.error().display());
      return;
    }
    const bool allowed = allowed_by(*record);
    if (allowed == s_.sync_allowed) return;
    s_.sync_allowed = allowed;
    if (!allowed) {
      if (s_.client) {
        spdlog::info("Cloud sync disabled by user (runtime toggle)");
        s_.client.reset();
      }
      return;
    }
    if (s_.client) return;
    spdlog::info("Cloud sync re-enabled by user (runtime toggle)");
    if (!s_.api_url || !s_.api_key || !s_.known_tokens) return;
    auto client = connect_known(*s_.known_tokens);
    if (!client) {
      spdlog::warn("Failed to reconnect cloud sync");
      return;
    }
    s_.cloud_sync_active = true;
    take_client(std::move(client));
    spdlog::info("Cloud sync reconnected successfully");
  }

  void notification_cleanup() {
    if (!take_if_due(clock_, s_.last_notification_cleanup, notification_cleanup_interval)) return;
    auto deleted = steps_.cleanup_expired_notifications(*s_.client);
    if (!deleted) {
      spdlog::warn("Notification cleanup failed: {}", deleted.error().display());
    } else if (*deleted >= 1) {
      spdlog::info("Cleaned up expired agent notifications deleted={}", *deleted);
    }
  }

  void team_reconciliation() {
    if (!take_if_due(clock_, s_.last_team_reconciliation, team_reconciliation_interval)) return;
    auto counts = steps_.reconcile_team_memberships(*s_.client);
    if (counts && (counts->lost > 0 || counts->gained > 0)) {
      spdlog::info("Periodic team membership reconciliation lost={} gained={}", counts->lost, counts->gained);
    }
  }

  void orphan_cleanup() {
    if (!take_if_due(clock_, s_.last_orphan_cleanup, orphan_cleanup_interval)) return;
    auto result = steps_.reconcile_orphaned_mappings(*s_.local_db);
    if (!result) {
      spdlog::warn("Periodic orphaned mapping cleanup failed: {}", result.error().display());
      return;
    }
    if (result->cleaned_count == 0) return;
    spdlog::info("Periodic orphaned mapping cleanup cleaned={} valid={}", result->cleaned_count,
                 result->valid_count);
    log_removed_mappings(*result);
  }

 private:
  SyncLoopState& s_;
  const SyncLoopOptions& options_;
  SyncSteps& steps_;
  const platform::Clock& clock_;
};

void shut_down(SyncLoopState& state, const SyncLoopOptions& options) {
  spdlog::info("Shutdown signal received");
  if (state.notes_to_come_recorded > 0) {
    if (auto file = catch_up_file_path(options.paths)) record_note_count(*file, 0);
  }
  if (state.local_db) {
    spdlog::debug("Closing local database...");
    state.local_db.reset();
  }
  spdlog::debug("Stopping indexer...");
  state.indexer.reset();
  if (state.client) {
    spdlog::debug("Disconnecting from Supabase...");
    state.client.reset();
  }
  state = SyncLoopState{};
}

}  // namespace

bool same_identity(const std::optional<AuthTokens>& a, const std::optional<AuthTokens>& b) {
  return a && b && mw::same_identity(a->user_id, a->email, b->user_id, b->email);
}

Result<SyncLoopState> start_sync_loop(const SyncLoopOptions& options) {
  SyncSteps& steps = *options.steps;
  SyncLoopState state;
  // A count a daemon killed before it could take it back is no longer true.
  if (auto file = catch_up_file_path(options.paths)) record_note_count(*file, 0);
  state.api_url = options.api_url;
  state.api_key = options.api_key;
  state.has_api_config = state.api_url && state.api_key;

  std::optional<AuthTokens> session;
  if (auto stored = steps.read_tokens()) {
    session = std::move(*stored);
  } else {
    spdlog::warn("Daemon could not read cached credentials at startup: {}. Starting in local-only mode.",
                 stored.error().display());
  }
  if (!state.has_api_config) {
    spdlog::info("Daemon starting: local-only (no API config)");
  } else if (!session) {
    spdlog::info("Daemon starting: local-only (not authenticated)");
  } else {
    spdlog::info("Daemon starting: cloud sync (authenticated)");
  }
  state.known_tokens = session;

  if (state.has_api_config && session) {
    if (auto client = steps.connect(*state.api_url, *state.api_key, *session)) {
      state.cloud_sync_active = true;
      state.client = steps.setup_sync(std::move(client));
    }
  }
  state.needs_auth_recheck = !state.client;

  const fs::path db_path = options.config_dir / local::default_database_file;
  if (auto db = local::Db::single_file(display_path(db_path), {.paths = options.paths, .clock = options.clock})) {
    spdlog::info("Local database opened for mirror sync");
    state.local_db = std::make_unique<LocalNotebook>(std::move(*db));
  } else {
    spdlog::warn("Failed to open local database: {} - mirror sync disabled", db.error().display());
  }

  auto setup = build_effective_watch_setup(options.config_dir, options.paths, state.local_db.get(),
                                           state.client.get());
  spdlog::info("Daemon index base path: {}", display_path(setup.index_base_path));
  state.watch_roots = setup.watch_roots;

  auto indexer = Indexer::create(std::move(setup.config), setup.index_base_path, options.paths,
                                 local::note_file_writer(), *options.clock);
  if (!indexer) {
    spdlog::error("Failed to create indexer: {}", indexer.error().display());
    return std::unexpected(Error::daemon("indexer initialization failed: " + indexer.error().display()));
  }
  // The notebook's own files keep their notes' ids against copies found beside them.
  if (auto started =
          (*indexer)->start(state.local_db ? mapped_note_files(*state.local_db) : std::vector<std::filesystem::path>{});
      !started) {
    spdlog::error("Failed to start indexer: {}", started.error().display());
    return std::unexpected(Error::daemon("indexer start failed: " + started.error().display()));
  }
  state.indexer = std::move(*indexer);
  state.debouncer = state.indexer->debouncer();

  if (state.local_db) reconcile_at_start(state, steps);

  state.sync_allowed = true;
  if (state.client && state.local_db) {
    auto record = steps.fetch_user_settings(*state.local_db);
    if (!record) {
      spdlog::warn("Failed to fetch user settings: {}, defaulting to sync enabled", record.error().display());
    } else if (!allowed_by(*record)) {
      state.sync_allowed = false;
      spdlog::info("Cloud sync disabled by user settings");
      state.client.reset();
    }
  }

  spdlog::info("Sync loop started");
  state.mirror_coordinator = std::make_unique<MirrorSyncCoordinator>(options.paths, *options.clock);
  const Instant now = options.clock->monotonic_now();
  for (Instant* timer : {&state.last_keychain_check, &state.last_auth_check, &state.last_settled_auth_check,
                         &state.last_device_check, &state.last_notification_cleanup,
                         &state.last_team_reconciliation, &state.last_orphan_cleanup,
                         &state.last_local_db_attempt}) {
    *timer = now;
  }
  return state;
}

TurnEnd run_turn(SyncLoopState& state, const SyncLoopOptions& options) {
  const std::atomic<bool>& shutdown = options.shutdown ? *options.shutdown : shutdown_requested;
  if (shutdown.load()) {
    shut_down(state, options);
    return TurnEnd::ShutDown;
  }
  Turn turn(state, options);
  turn.open_local_db_when_free();
  turn.hand_over_index_updates();
  turn.send_quiet_removals();
  turn.hand_over_realtime_events();
  turn.notice_the_network();
  turn.watch_for_wake();
  turn.reconnection_sync();
  turn.continue_catch_up();
  turn.periodic_mirror_sync();
  if (state.client) {
    turn.realtime_health_check();
    turn.device_registration_retry();
    turn.fallback_poll_check();
  }
  if (state.has_api_config && !state.client) turn.runtime_auth_check();
  if (state.cloud_sync_active && !turn.credential_refresh_and_auto_sync()) return TurnEnd::NextAtOnce;
  if (state.client) {
    turn.notification_cleanup();
    turn.team_reconciliation();
  }
  if (state.local_db) turn.orphan_cleanup();
  return TurnEnd::Pause;
}

Result<void> run_sync_loop(const SyncLoopOptions& options) {
  auto state = start_sync_loop(options);
  if (!state) return std::unexpected(std::move(state.error()));
  for (;;) {
    switch (run_turn(*state, options)) {
      case TurnEnd::ShutDown: return {};
      case TurnEnd::NextAtOnce: break;
      case TurnEnd::Pause: (void)options.sleeper->sleep_for(turn_pause, {}); break;
    }
  }
}

}  // namespace mw::daemon
