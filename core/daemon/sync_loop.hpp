#pragma once

// The sync daemon's loop. Start-up decides the mode (cloud sync, local-only
// without a sign-in, local-only without API settings), opens the local
// notebook, builds the watch set and the indexer; then each turn hands the
// indexer's changes and the realtime events to the sync steps and runs the
// timed checks, in a fixed order, and pauses 100 ms. A turn that sees the
// shutdown flag closes the loop in order.
//
// Timers run on the monotonic clock of the options, in whole seconds; a
// step that is due resets its timer before its work, whatever the outcome.
//
// One thread owns the state; the loop itself starts no thread.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/daemon/sync_steps.hpp"
#include "core/index/indexer.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::daemon {

inline constexpr std::chrono::seconds credential_check_interval{30};
inline constexpr std::chrono::seconds settled_auth_check_interval{120};
inline constexpr std::chrono::seconds health_check_interval{120};
inline constexpr std::chrono::seconds device_check_interval{60};
inline constexpr std::chrono::seconds fallback_poll_after{30};
inline constexpr std::chrono::seconds fallback_poll_interval{60};
inline constexpr std::chrono::seconds notification_cleanup_interval{300};
inline constexpr std::chrono::seconds team_reconciliation_interval{600};
inline constexpr std::chrono::seconds orphan_cleanup_interval{900};
inline constexpr std::chrono::milliseconds turn_pause{100};
// How long the catch-up after a reconnection waits for the channels to be
// joined again: what changes before they are reaches neither the feed nor
// a pull made sooner. Longer than the connection's own join time-out.
inline constexpr std::chrono::seconds rejoin_wait{15};
// How often, at most, that wait joins refused channels again.
inline constexpr int rejoins_per_catch_up = 3;
// A gap this long between the two clocks of the options means the machine
// slept: whatever the sleep left of the realtime connection is made anew.
inline constexpr std::chrono::seconds wake_threshold{5};
// How often, at most, an answered request ends the realtime connection's
// wait: where the service refuses realtime alone, busy uploads would
// otherwise have it try every turn.
inline constexpr std::chrono::seconds network_retry_spacing{1};
// How often a local notebook held by another program is tried again.
inline constexpr std::chrono::seconds local_db_retry_interval{2};

struct SyncLoopOptions {
  platform::UserPaths paths;
  // The daemon's data directory: the local notebook and the notes folder.
  std::filesystem::path config_dir;
  // SUPABASE_URL and SUPABASE_ANON_KEY, none when unset or not UTF-8.
  std::optional<std::string> api_url;
  std::optional<std::string> api_key;
  SyncSteps* steps = nullptr;
  const platform::Clock* clock = &platform::machine_clock();
  // A monotonic clock that counts the machine's sleep, beside `clock`,
  // which does not (platform::boot_time_clock beside the machine clock);
  // null: sleeps go unnoticed.
  const platform::Clock* sleep_counting_clock = nullptr;
  platform::Sleeper* sleeper = &platform::machine_sleeper();
  const std::atomic<bool>* shutdown = nullptr;  // null: the daemon's flag
};

using Instant = platform::Clock::Instant;

struct SyncLoopState {
  std::optional<std::string> api_url;
  std::optional<std::string> api_key;
  bool has_api_config = false;
  std::optional<AuthTokens> known_tokens;
  bool cloud_sync_active = false;
  bool sync_allowed = true;
  bool needs_auth_recheck = true;
  // The cloud's changes made while no daemon listened are still to be taken
  // into the files (before the first full upload pass).
  bool needs_catch_up = true;
  // What the last catch-up pass left unplaced by its limits: while there is
  // any, the next pass follows at once.
  std::uint64_t notes_to_come = 0;
  // What `--status`'s file says now, told during a pass as well as after.
  std::uint64_t notes_to_come_recorded = 0;
  bool catch_up_continues = false;
  std::unique_ptr<LocalNotebook> local_db;
  std::unique_ptr<Indexer> indexer;
  SharedDebouncerHandle debouncer;
  WatchRoots watch_roots;
  std::unique_ptr<MirrorSyncCoordinator> mirror_coordinator;
  // The realtime feed as the loop knows it. Down since: the first loss it
  // heard of or found (its fallback poll counts from there too); it counts
  // as up again only once the catch-up after its return ran.
  std::optional<Instant> feed_down_since;
  // The feed came back (a reconnection, a loss of events, a connection made
  // again) at: the catch-up is owed, and runs once its channels are joined.
  std::optional<Instant> catch_up_owed_since;
  int rejoins_while_owed = 0;  // while the catch-up waits
  // When an answered request last had the connection try at once.
  std::optional<Instant> last_network_retry;
  // The two clocks as the last turn read them, for telling a sleep.
  std::optional<std::pair<Instant, Instant>> last_look;
  // Last, so that it goes first when the state is dropped.
  std::unique_ptr<CloudClient> client;
  Instant last_keychain_check{};
  Instant last_auth_check{};
  Instant last_settled_auth_check{};
  Instant last_device_check{};
  Instant last_notification_cleanup{};
  Instant last_team_reconciliation{};
  Instant last_orphan_cleanup{};
  Instant last_local_db_attempt{};
};

// Everything before the first turn. Daemon "indexer initialization failed:
// ..." or "indexer start failed: ..." when the indexer cannot be created or
// started; every other problem is logged and the loop starts reduced.
[[nodiscard]] Result<SyncLoopState> start_sync_loop(const SyncLoopOptions& options);

enum class TurnEnd {
  Pause,        // the turn ran to its end: pause, then the next
  NextAtOnce,   // the session was dropped: the next turn without the pause
  ShutDown,     // the shutdown flag was seen and the loop closed
};

// One turn. After ShutDown the state holds nothing.
[[nodiscard]] TurnEnd run_turn(SyncLoopState& state, const SyncLoopOptions& options);

// Start-up, then turns until the shutdown flag is seen.
[[nodiscard]] Result<void> run_sync_loop(const SyncLoopOptions& options);

// Two sessions of one identity: both present, the same user id, e-mails
// equal without regard to ASCII case.
[[nodiscard]] bool same_identity(const std::optional<AuthTokens>& a, const std::optional<AuthTokens>& b);

}  // namespace mw::daemon
