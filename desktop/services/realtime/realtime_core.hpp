#pragma once

// The realtime service's state and its work, all on the service's own
// thread: the feeds and their pipeline (realtime_service.cpp), and the
// supervision of the connection (realtime_supervision.cpp). Only `post`,
// `ask` and `stop` are called from other threads.

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/thread_handoff.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/realtime/connection.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/realtime/feed_bookkeeping.hpp"
#include "desktop/services/realtime/realtime_records.hpp"
#include "desktop/services/realtime/realtime_service.hpp"

namespace mw::services {

// The feeds' shared pieces; named (not file-local) since the service's
// state holds them.
namespace realtime::feed {

enum class ChangeKind : std::uint8_t { insert, update, remove };

[[nodiscard]] std::optional<ChangeKind> change_kind(std::string_view type);
[[nodiscard]] std::string_view kind_word(ChangeKind kind);

// Set while a feed is live; a delivery queued for the GUI thread checks it,
// so a removed feed's handlers are never called again.
using Liveness = std::shared_ptr<std::atomic<bool>>;

// One change of a feed's table: its kind, the new and old rows, the commit
// time as the server wrote it.
using RowChange = std::function<void(ChangeKind, const nlohmann::json& new_row, const nlohmann::json& old_row,
                                     const std::string& commit_timestamp)>;

// A row made the feed's model, or why it does not read (logged after the
// feed's failure text).
template <class Model>
using Converted = std::expected<Model, models::MarblewickError>;

// Where a feed's changes go.
template <class Model, class Deleted>
struct Deliveries {
  std::function<void(Model)> on_insert;
  std::function<void(Model)> on_update;
  std::function<void(Deleted)> on_delete;
};

// What a feed does with its rows, beside the pipeline every feed shares.
template <class Record, class Model, class Deleted>
struct Recipe {
  std::string table;
  // Whether updates are registered (the link tables change by insert and
  // delete alone).
  bool updates = true;
  // The log texts, followed by the failure's description (the delete text
  // stands alone).
  std::string insert_failure;
  std::string update_failure;
  std::string delete_failure;
  // The de-duplication key of an insert or update; none: the feed keeps
  // no recent changes at all.
  std::function<std::string(ChangeKind, const Record&, const std::string& commit_timestamp)> key_of;
  // The deleted row's key text and what the handler is given, read from
  // the old row; none when its key columns are missing or not texts.
  std::function<std::optional<std::pair<std::string, Deleted>>(const nlohmann::json& old_row,
                                                               const std::string& commit_timestamp)>
      deleted;
  std::function<Converted<Model>(Record)> convert;
  // Used instead where the model keeps the row as received.
  std::function<Converted<Model>(Record, const nlohmann::json& row)> convert_with_row;
  bool track_versions = false;
};

}  // namespace realtime::feed

class RealtimeService::Core {
 public:
  using Completion = std::function<void(CloudResult<void>)>;

  Core(SupabaseClientManager& manager, RealtimeServiceSeams seams, QObject& gui);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Any thread.
  void start(std::weak_ptr<Core> self);
  void stop();
  void post(std::function<void()> job);
  // Runs `work` on the service's thread; its answer settles the future.
  template <class R>
  QFuture<R> ask(std::function<void(std::function<void(R)>)> work) {
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    post([work = std::move(work), promise] {
      work([promise](R value) {
        promise->addResult(std::move(value));
        promise->finish();
      });
    });
    return future;
  }

  // ---- the feeds (realtime_service.cpp) -------------------------------------
  void open_notes(ChangeHandlers<realtime::NoteRowChange> handlers, Completion done);
  void open_directories(ChangeHandlers<models::Directory> handlers, Completion done);
  void open_team_membership(std::string user_id, ChangeHandlers<realtime::TeamMembershipChange> handlers,
                            Completion done);
  void open_tags(ChangeHandlers<models::Tag> handlers, Completion done);
  void open_workspaces(ChangeHandlers<models::Workspace> handlers, Completion done);
  void open_shared_workspaces(ChangeHandlers<models::SharedWorkspace> handlers, Completion done);
  void open_teams(ChangeHandlers<models::Team> handlers, Completion done);
  void open_team_invitations(ChangeHandlers<models::TeamInvitation> handlers, Completion done);
  void open_note_tags(LinkHandlers<realtime::NoteTagChange> handlers, Completion done);
  void open_note_workspaces(LinkHandlers<realtime::NoteWorkspaceChange> handlers, Completion done);
  void open_shared_workspace_notes(LinkHandlers<realtime::SharedWorkspaceNoteChange> handlers, Completion done);
  // Closes the feed under `key`: its channel left, its deliveries void, a
  // join still waiting for it given up. Its stored handlers stay.
  void remove(const std::string& key);
  void unsubscribe(const std::string& key);
  void open_hosted(std::string key, HostedChannel channel, Completion done);
  void close_hosted(const std::string& key);

  void set_on_connection_state_change(std::function<void(ConnectionState)> callback) {
    on_state_change_ = std::move(callback);
  }
  void set_on_reconnected(std::function<void()> callback) { on_reconnected_ = std::move(callback); }
  void set_on_gap_detected(std::function<void(std::vector<std::string>)> callback) { on_gap_ = std::move(callback); }
  void set_on_changes_dropped(std::function<void()> callback) { on_dropped_ = std::move(callback); }
  void set_on_backpressure_detected(std::function<void(std::uint64_t)> callback) {
    on_backpressure_ = std::move(callback);
  }
  void set_on_zombie_detected(std::function<void(double)> callback) { on_zombie_ = std::move(callback); }

  // ---- supervision (realtime_supervision.cpp) -------------------------------
  void disconnect_all();
  void pause_reconnection();
  void resume_reconnection();
  void force_reconnect();
  bool check_connection_health();
  RealtimeHealthMetrics health_metrics();
  void reset_metrics();
  void stop_token_refresh_monitor();
  void forget_missed_events() { missed_events_ = false; }
  RealtimeStatus status();
  // A refreshed session's token for every open channel.
  void hand_on_token();
  // The session check's answer, from the GUI thread.
  void token_refreshed(bool ok);

 private:
  struct Feed {
    std::string table;
    bool stored = false;
    // Opens the feed again with its stored handlers.
    std::function<void(Completion)> reopen;
    std::optional<supabase::realtime::SubscriptionHandle> handle;
    realtime::feed::Liveness live;
    realtime::feed::RowChange on_change;
    // A hosted channel's word of its loss; hosted channels are never stored.
    bool hosted = false;
    std::function<void()> on_lost;
  };

  struct PendingJoin {
    std::string key;
    std::string table;
    supabase::realtime::SubscriptionHandle handle;
    platform::Clock::Instant deadline;
    realtime::feed::Liveness live;
    realtime::feed::RowChange on_change;
    Completion done;
    bool hosted = false;
    std::function<void()> on_lost;
  };

  // The reconnect cycle under way.
  struct Cycle {
    std::uint64_t generation = 0;
    // When the next attempt is due; none while one runs.
    std::optional<platform::Clock::Instant> attempt_due;
  };

  // ---- feeds ----
  template <class Record, class Model, class Deleted>
  void open(std::string key, realtime::feed::Recipe<Record, Model, Deleted> recipe,
            realtime::feed::Deliveries<Model, Deleted> deliveries, std::optional<std::string> filter,
            std::function<void(Completion)> reopen, Completion done);
  template <class Record, class Model, class Deleted>
  realtime::feed::RowChange pipeline(realtime::feed::Recipe<Record, Model, Deleted> recipe,
                                     realtime::feed::Deliveries<Model, Deleted> deliveries,
                                     realtime::feed::Liveness live);
  void store_handlers(const std::string& key, std::function<void(Completion)> reopen);
  CloudResult<void> ensure_client(supabase::realtime::RealtimeConfig config);
  // Forgets the connection and every channel on it; the feeds keep their
  // stored handlers.
  void drop_client();
  bool accept(std::string key);
  std::vector<std::string> live_keys() const;
  void check_joins();
  void handle(supabase::realtime::RealtimeEvent event);
  void route(const supabase::realtime::events::Unknown& change);

  // Queues `handler(value)` on the GUI thread, in arrival order; with a
  // liveness flag, only while that feed is still live when it runs.
  template <class A>
  void deliver(const realtime::feed::Liveness& live, const std::function<void(A)>& handler, A value) {
    if (!handler) return;
    QMetaObject::invokeMethod(&gui_, platform::handed_over([live, handler, value = std::move(value)]() mutable {
      if (!live || live->load()) handler(std::move(value));
    }),
                              Qt::QueuedConnection);
  }

  // ---- supervision ----
  void update_state(ConnectionState state);
  void schedule_reconnect();
  void reconnect_attempt();
  void resubscribe_all(std::uint64_t generation, Completion done);
  void resubscribe_from(std::size_t row, std::uint64_t generation, Completion done);
  void handle_reconnect_success();
  void perform_heartbeat_check();
  void handle_heartbeat_failure(bool clear_channels);
  void count_heartbeat_failure();
  void start_token_refresh_monitor();
  void refresh_token_if_needed();
  // Whether the session's access token is gone or within the refresh
  // buffer of its end: a join made with it now would be refused.
  [[nodiscard]] bool session_due() const;
  // The session renewed on the application's thread; token_refreshed tells.
  void start_session_refresh();
  // Notes any traffic the connection saw since the last look.
  void observe_traffic();
  // Notices a connection that has ended.
  void watch_connection();
  // Notices the machine waking from a sleep.
  void watch_for_wake();
  bool is_healthy() const;
  // The timers that are due.
  void run_timers();

  // ---- the thread ----
  void run(std::stop_token stop);
  bool jobs_waiting();
  void run_jobs();
  // Ends the thread's wait, for a job or the stop.
  void wake_thread();
  // How long the thread may wait for an event before its next look: until
  // the next timer is due, at once when one is.
  [[nodiscard]] std::chrono::nanoseconds next_look() const;

  SupabaseClientManager& manager_;
  RealtimeServiceSeams seams_;
  const platform::Clock& clock_;
  const platform::Clock* awake_clock_;
  // The two clocks at the last look.
  std::optional<std::pair<platform::Clock::Instant, platform::Clock::Instant>> last_look_;
  QObject& gui_;
  std::weak_ptr<Core> self_;

  std::mutex jobs_mutex_;
  std::condition_variable jobs_ready_;
  std::deque<std::function<void()>> jobs_;
  // The client the thread waits on for an event.
  std::shared_ptr<supabase::realtime::RealtimeClient> waiting_client_;  // guarded by jobs_mutex_

  // Everything below lives on the service's thread.
  std::shared_ptr<supabase::realtime::RealtimeClient> client_;
  std::string client_url_;
  std::map<std::string, Feed, std::less<>> feeds_;
  std::vector<PendingJoin> pending_;
  realtime::FeedBookkeeping bookkeeping_;
  ConnectionState state_;
  std::optional<platform::Clock::Time> last_subscription_;
  std::function<void(ConnectionState)> on_state_change_;
  std::function<void()> on_reconnected_;
  std::function<void(std::vector<std::string>)> on_gap_;
  std::function<void()> on_dropped_;
  std::function<void(std::uint64_t)> on_backpressure_;
  std::function<void(double)> on_zombie_;

  // Supervision.
  int reconnect_attempts_ = 0;
  std::optional<Cycle> cycle_;
  std::uint64_t cycle_generation_ = 0;
  bool reconnection_paused_ = false;
  std::optional<platform::Clock::Instant> last_stable_;
  std::optional<platform::Clock::Instant> failed_retry_due_;
  std::optional<platform::Clock::Instant> heartbeat_due_;
  std::optional<platform::Clock::Instant> subscription_start_;
  int heartbeat_failures_ = 0;
  std::optional<platform::Clock::Instant> token_due_;
  bool token_refresh_running_ = false;
  // The reconnect cycle whose attempt waits for the session's renewal.
  std::optional<std::uint64_t> renewal_before_attempt_;
  // Any traffic, in the service's clock; and the connection's own stamps
  // as last seen, to notice new traffic by.
  std::optional<platform::Clock::Instant> last_traffic_;
  std::optional<std::chrono::system_clock::time_point> seen_message_at_;
  std::optional<std::chrono::system_clock::time_point> seen_heartbeat_ack_;
  std::optional<platform::Clock::Instant> outage_since_;
  bool missed_events_ = false;
  // The token the channels were last given.
  std::optional<SecretString> last_token_;
  bool stopping_ = false;

  // Last: it runs from `start` and is joined first.
  std::jthread thread_;
};

}  // namespace mw::services
