#pragma once

// What the sync loop asks of the rest of the system, in one interface: the
// token store, the cloud session, the hand-over of local and cloud changes,
// realtime supervision and the timed maintenance. The loop decides when and
// in which order; a step decides how, and logs and absorbs its own
// failures unless it answers a Result.
//
// Every call is made from the loop's one thread, one at a time.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/auth/auth_tokens.hpp"
#include "core/data/mirror.hpp"
#include "core/data/outcomes.hpp"
#include "core/data/user_settings.hpp"
#include "core/error/error.hpp"
#include "core/index/index_update.hpp"
#include "core/local/local_backend.hpp"
#include "core/platform/clock.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/realtime/events.hpp"
#include "core/sync/mirror_sync.hpp"
#include "core/watcher/debouncer.hpp"

namespace mw::daemon {

using CloudClient = supabase::SupabaseClient;
using LocalNotebook = local::LocalBackend;
using SharedDebouncerHandle = std::shared_ptr<watcher::SharedDebouncer>;
using WatchRoots = std::vector<std::filesystem::path>;

// How many team memberships a reconciliation found lost and gained.
struct MembershipCounts {
  std::uint64_t lost = 0;
  std::uint64_t gained = 0;
};

// A health check's answer: none when realtime is not enabled on the client.
struct HealthAnswer {
  bool timed_out = false;
  std::optional<supabase::realtime::RealtimeHealth> health;
};

inline constexpr std::chrono::seconds health_check_limit{5};

class SyncSteps {
 public:
  virtual ~SyncSteps() = default;

  // ---- the session ----
  // The stored session, none, or the store's error.
  [[nodiscard]] virtual Result<std::optional<AuthTokens>> read_tokens() = 0;
  // Whether a client let go of its session since last asked (the store
  // named no one or another user): the stored session is looked at now.
  [[nodiscard]] virtual bool take_session_left() { return false; }
  // A client connected for `tokens`, or null (the step logs why).
  [[nodiscard]] virtual std::unique_ptr<CloudClient> connect(std::string_view api_url, std::string_view api_key,
                                                             const AuthTokens& tokens) = 0;
  // Realtime and device set up on a fresh client; answers the client the
  // loop keeps.
  [[nodiscard]] virtual std::unique_ptr<CloudClient> setup_sync(std::unique_ptr<CloudClient> client) = 0;
  // Whether the stored session differs from the one known (presence, either
  // token, user, e-mail without regard to ASCII case, expiry).
  [[nodiscard]] virtual bool tokens_changed(const std::optional<AuthTokens>& known,
                                            const std::optional<AuthTokens>& stored) = 0;
  // Puts a refreshed session of the same user into the running client.
  [[nodiscard]] virtual Result<void> apply_tokens(CloudClient& client, const AuthTokens& tokens) = 0;
  virtual void register_device(CloudClient& client) = 0;
  // None when the reconciliation had nothing to report.
  [[nodiscard]] virtual std::optional<MembershipCounts> reconcile_team_memberships(CloudClient& client) = 0;

  // ---- local changes up, cloud changes down ----
  virtual void handle_index_update(CloudClient* client, LocalNotebook* local, const index::IndexUpdate& update,
                                   const WatchRoots& roots, const SharedDebouncerHandle& debouncer) = 0;
  // Sends to the cloud the removals of note files that stayed quiet for the
  // grace period (the others wait for a later turn).
  virtual void send_quiet_removals(CloudClient& client, const WatchRoots& roots,
                                   const SharedDebouncerHandle& debouncer) = 0;
  // Sends to the cloud the deletions the front ends recorded in `local`.
  virtual void send_note_deletions(CloudClient& /*client*/, LocalNotebook& /*local*/, const WatchRoots& /*roots*/,
                                   const SharedDebouncerHandle& /*debouncer*/) {}
  // The full upload pass over `files`; `local`: the local notebook, none
  // while another program holds it.
  virtual void sync_all_tracked_files(CloudClient& client, LocalNotebook* local,
                                      std::vector<std::filesystem::path> files, const WatchRoots& roots,
                                      const SharedDebouncerHandle& debouncer) = 0;
  [[nodiscard]] virtual std::optional<supabase::realtime::RealtimeEvent> poll_realtime_event(CloudClient& client) = 0;
  virtual void handle_realtime_event(supabase::realtime::RealtimeEvent event, CloudClient& client,
                                     const WatchRoots& roots, const SharedDebouncerHandle& debouncer) = 0;
  // The number of cloud deletions applied to local files.
  [[nodiscard]] virtual std::uint64_t apply_tombstones(CloudClient& client, const WatchRoots& roots,
                                                       const SharedDebouncerHandle& debouncer) = 0;
  // One pass of the cloud's notes into the files; answers how many cloud
  // notes its limits left for a next pass. `to_come` hears while it runs
  // how many are still to be placed (sync::NotesToCome).
  [[nodiscard]] virtual std::uint64_t fallback_poll(CloudClient& client, LocalNotebook& local, const WatchRoots& roots,
                                                    const SharedDebouncerHandle& debouncer,
                                                    const std::function<void(std::uint64_t)>& to_come) = 0;

  // ---- realtime supervision ----
  // The client's realtime health, waited for at most health_check_limit.
  [[nodiscard]] virtual HealthAnswer realtime_health(CloudClient& client) = 0;
  // A new realtime connection in place of the client's, with every channel
  // the daemon listens on joined on it.
  [[nodiscard]] virtual Result<void> enable_realtime(CloudClient& client) = 0;
  // Whether every channel of the client's feed is joined on an open
  // connection, read without waiting on that connection.
  [[nodiscard]] virtual bool realtime_joined(CloudClient& client) = 0;
  // Joins again the channels the connection gave up or the service
  // refused; answers how many.
  [[nodiscard]] virtual Result<std::size_t> restore_subscriptions(CloudClient& client) = 0;
  // The same for the channels the service refused alone.
  [[nodiscard]] virtual Result<std::size_t> rejoin_refused(CloudClient& client) = 0;
  // Whether the cloud answered a request of any client of these steps
  // since last asked: the network is there.
  [[nodiscard]] virtual bool take_request_answered() { return false; }
  // Ends the wait before the realtime connection's next attempt, which
  // counts as a first one (RealtimeClient::retry_now).
  virtual void retry_realtime_now(CloudClient& /*client*/) {}

  // ---- maintenance ----
  // The number of expired agent notifications the cloud deleted.
  [[nodiscard]] virtual Result<std::int64_t> cleanup_expired_notifications(CloudClient& client) = 0;
  virtual void sync_resolved_conflicts(LocalNotebook& local, CloudClient& client) = 0;
  [[nodiscard]] virtual Result<std::optional<UserSettingsRecord>> fetch_user_settings(LocalNotebook& local) = 0;
  [[nodiscard]] virtual Result<ReconciliationResult> reconcile_orphaned_mappings(LocalNotebook& local) = 0;
  // Marks the enabled mirrors' targets in `debouncer`, then runs the pass.
  [[nodiscard]] virtual Result<std::vector<MirrorSyncResult>> sync_mirrors(MirrorSyncCoordinator& coordinator,
                                                                           LocalNotebook& local,
                                                                           const SharedDebouncerHandle& debouncer) = 0;
};

}  // namespace mw::daemon
