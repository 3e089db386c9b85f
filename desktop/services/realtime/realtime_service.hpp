#pragma once

// RealtimeService: the application's change feeds. One realtime connection
// to Marblewick Cloud carries one channel per watched table of the user's
// data (notes, folders, tags, workspaces, their note links, teams and their
// members, invitations, shared workspaces and their notes); every row change
// that arrives is read with the feed's record, checked against the changes
// of the last minute, converted into the application's model and handed to
// the handler the caller gave for inserts, updates or deletes.
//
// Threads. The connection's traffic runs on the realtime thread of the
// core's client. Everything the service keeps (its feeds, the recent
// changes, the note versions, the counters, the timers) lives on one thread
// of the service's own, which makes the joins, drains the connection's
// events in arrival order and runs the monitors. Handlers and callbacks run
// on the thread the service was made on (the GUI thread), queued in arrival
// order: within one feed an insert, an update and a delete of one row
// arrive in the order the server sent them. A removed feed's handlers are
// not called again, even for changes queued before the removal.
//
// Opening a feed stores its handlers first, so that a reconnection can
// open it again even after a failed attempt, then replaces the feed's
// previous channel, and succeeds once the server has confirmed the join,
// within 10 s. A join that is not confirmed in time is left, so a late
// confirmation joins nothing.
//
// Supervision. The service, not the client, reconnects: a lost connection
// (or two silent heartbeat checks) starts a cycle of attempts, 1, 2, then
// 3 s apart to the outage's end (as the daemon's, each wait spread over
// its upper half so that devices do not come back in step), each opening a
// fresh connection and every stored feed again in a fixed order; none is
// the last. A cycle that cannot offer a session fails, and a new one
// starts a minute later. The heartbeat check runs every
// 30 s while connected and counts any traffic as life (heartbeat answers
// too), so a quiet account is never torn down. The session is refreshed
// when it has five minutes left, checked every five minutes; the new token
// goes to every open channel. Every wait runs on a clock that counts a
// suspend.
//
// The server's changes are trusted to be the user's own rows: the
// backend's row policies decide what reaches a channel. Deletions carry the
// old row as the table sends it; the feeds read only its key columns.

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/clock.hpp"
#include "core/supabase/realtime/connection.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/services/realtime/feed_changes.hpp"
#include "desktop/services/realtime/realtime_records.hpp"

namespace mw::services {

class SupabaseClientManager;

// The keys the feeds are kept under.
namespace feed_key {
inline constexpr std::string_view notes = "notes";
inline constexpr std::string_view directories = "directories";
inline constexpr std::string_view team_membership = "team_membership";
inline constexpr std::string_view tags = "tags";
inline constexpr std::string_view workspaces = "workspaces";
inline constexpr std::string_view shared_workspaces = "shared_workspaces";
inline constexpr std::string_view teams = "teams";
inline constexpr std::string_view team_invitations = "team_invitations";
inline constexpr std::string_view note_tags = "note_tags";
inline constexpr std::string_view note_workspaces = "note_workspaces";
inline constexpr std::string_view shared_workspace_notes = "shared_workspace_notes";
}  // namespace feed_key

// The service's view of the realtime connection.
struct ConnectionState {
  enum class Kind : std::uint8_t { connected, disconnected, connecting, reconnecting, failed };
  Kind kind = Kind::disconnected;
  // reconnecting (an outage is tried through to its end: no attempt is
  // the last)
  int attempt = 0;
  // failed
  std::string message;

  friend bool operator==(const ConnectionState&, const ConnectionState&) = default;
};

// A channel another service keeps on this connection (the pings'): joined
// and fed here like a feed, but never opened again by the service after a
// loss; its owner hears of the loss and rejoins as it sees fit.
struct HostedChange {
  enum class Kind : std::uint8_t { insert, update };
  Kind kind = Kind::insert;
  nlohmann::json new_row;
};

struct HostedChannel {
  std::string table;
  std::vector<HostedChange::Kind> kinds;
  // Each change, in arrival order, while the channel is open.
  std::function<void(HostedChange)> on_change;
  // The channel went with its connection (a lost or replaced connection,
  // disconnect_all); never after close_hosted_channel.
  std::function<void()> on_lost;
};

// A snapshot of the service's health.
struct RealtimeHealthMetrics {
  ConnectionState connection_state;
  std::uint64_t total_messages_received = 0;
  std::uint64_t backpressure_warnings = 0;
  std::uint64_t detected_gaps = 0;
  int consecutive_heartbeat_failures = 0;
  std::size_t active_channels = 0;
  std::optional<platform::Clock::Time> last_message_time;
  bool is_healthy = false;

  [[nodiscard]] bool has_warnings() const {
    return backpressure_warnings > 0 || detected_gaps > 0 || consecutive_heartbeat_failures > 0;
  }
  [[nodiscard]] bool is_heartbeat_failing() const { return consecutive_heartbeat_failures > 1; }

  friend bool operator==(const RealtimeHealthMetrics&, const RealtimeHealthMetrics&) = default;
};

// What the service's state reads from outside.
struct RealtimeStatus {
  ConnectionState connection_state;
  std::optional<platform::Clock::Time> last_subscription_time;
  std::uint64_t total_messages_received = 0;
  std::uint64_t backpressure_warnings = 0;
  std::uint64_t detected_gaps = 0;
  // The live feeds' keys, in key order.
  std::vector<std::string> channels;
  // The last row change of any feed.
  std::optional<platform::Clock::Time> last_message_time;
  // The last traffic of any kind on the connection: changes, replies,
  // heartbeat answers. An idle connection is alive while this moves.
  std::optional<platform::Clock::Time> last_traffic;
  bool has_stored_handlers = false;
  // Changes accepted in the last minute, and notes whose version is known.
  std::size_t recent_changes = 0;
  std::size_t tracked_versions = 0;
  int consecutive_heartbeat_failures = 0;
  int reconnect_attempts = 0;
  bool reconnecting = false;
  bool reconnection_paused = false;
  bool token_monitor_running = false;
  // A version gap, dropped events or an outage of any length since the last
  // `forget_missed_events`: a full pull is due.
  bool events_may_have_been_missed = false;
  // No channel, or none joined in the last 30 minutes.
  bool needs_resubscription = true;
};

struct RealtimeServiceSeams {
  // Windows, rates, timeouts and the monitors' periods (the machine's
  // boot-time clock, which counts a suspend, when null).
  const platform::Clock* clock = nullptr;
  // A clock that stands still while the machine sleeps: when `clock` runs
  // ahead of it, the machine has woken and the service reconnects. Null:
  // the machine's steady clock when `clock` is the machine's too, else no
  // wake is noticed.
  const platform::Clock* awake_clock = nullptr;
  // What the connection runs on.
  supabase::realtime::RealtimeSeams connection;
};

class RealtimeService final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds subscription_join_timeout{10};
  static constexpr std::chrono::seconds base_reconnect_delay{1};
  // As the daemon's: the return of the network is noticed within it,
  // however long the outage; each wait is spread over its upper half.
  static constexpr std::chrono::seconds max_reconnect_delay{supabase::realtime::RealtimeTimings::probe_seconds};
  static constexpr std::chrono::seconds stable_connection_threshold{60};
  static constexpr std::chrono::seconds failed_retry_interval{60};
  static constexpr std::chrono::seconds heartbeat_interval{30};
  static constexpr std::chrono::seconds heartbeat_timeout{45};
  static constexpr std::chrono::seconds zombie_timeout{60};
  static constexpr std::chrono::seconds heartbeat_grace_period{60};
  static constexpr int max_heartbeat_failures = 2;
  static constexpr int max_heartbeat_failure_counter = 5;
  static constexpr std::chrono::seconds token_check_interval{300};
  static constexpr std::chrono::seconds token_refresh_buffer{300};
  static constexpr std::chrono::minutes resubscription_age{30};
  // How far the suspend-counting clock may run ahead of the awake one
  // before it counts as a sleep.
  static constexpr std::chrono::seconds wake_threshold{5};

  explicit RealtimeService(SupabaseClientManager& manager, RealtimeServiceSeams seams = {}, QObject* parent = nullptr);
  // Stops the service's thread and closes the connection.
  ~RealtimeService() override;
  RealtimeService(const RealtimeService&) = delete;
  RealtimeService& operator=(const RealtimeService&) = delete;

  // Each succeeds once its channel has joined. Fails: notInitialized without
  // a configured client, timeout "Subscription timed out after 10s", the
  // connection's own error, or a cancellation when the same feed is opened
  // again before this join was confirmed.
  // A note's row comes as the model and as the JSON text received.
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_notes(ChangeHandlers<realtime::NoteRowChange> handlers);
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_directories(ChangeHandlers<models::Directory> handlers);
  // Rows of `user_id` alone (a UUID; anything else is a validation error).
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_team_membership(
      std::string user_id, ChangeHandlers<realtime::TeamMembershipChange> handlers);
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_tags(ChangeHandlers<models::Tag> handlers);
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_workspaces(ChangeHandlers<models::Workspace> handlers);
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_shared_workspaces(
      ChangeHandlers<models::SharedWorkspace> handlers);
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_teams(ChangeHandlers<models::Team> handlers);
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_team_invitations(
      ChangeHandlers<models::TeamInvitation> handlers);
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_note_tags(LinkHandlers<realtime::NoteTagChange> handlers);
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_note_workspaces(
      LinkHandlers<realtime::NoteWorkspaceChange> handlers);
  [[nodiscard]] QCoro::Task<CloudResult<void>> subscribe_to_shared_workspace_notes(
      LinkHandlers<realtime::SharedWorkspaceNoteChange> handlers);

  // Closes the feed kept under `key` (its channel left, its handlers no
  // longer called); its stored handlers stay. Nothing to close is no work.
  [[nodiscard]] QCoro::Task<void> remove_subscription(std::string key);
  // As remove_subscription; when no feed is left the state becomes
  // disconnected without a callback.
  [[nodiscard]] QCoro::Task<void> unsubscribe(std::string key);

  // Opens `channel` under `key` (no feed's key), replacing the one kept
  // there; succeeds once joined, within 10 s, and fails as a feed does.
  // Its callbacks run on the GUI thread.
  [[nodiscard]] QCoro::Task<CloudResult<void>> open_hosted_channel(std::string key, HostedChannel channel);
  // Leaves it; nothing of it is called after. Nothing to close is no work.
  [[nodiscard]] QCoro::Task<void> close_hosted_channel(std::string key);

  // Closes every feed and the connection and forgets every handler and
  // callback; the reconnect cycle and the monitors stop. For a sign-out.
  [[nodiscard]] QCoro::Task<void> disconnect_all();
  // While paused no reconnect cycle starts (a running one stops).
  void pause_reconnection();
  // Unpaused; from disconnected or failed a cycle starts.
  void resume_reconnection();
  // A new cycle from its first attempt; the service does this itself when
  // the machine wakes.
  void force_reconnect();
  // True when healthy; else the state becomes disconnected and a cycle starts.
  [[nodiscard]] QCoro::Task<bool> check_connection_health();
  [[nodiscard]] QCoro::Task<RealtimeHealthMetrics> health_metrics();
  // The counters and the rate window start again.
  void reset_metrics();
  void stop_token_refresh_monitor();
  // The caller has pulled what was missed.
  void forget_missed_events();

  void set_on_connection_state_change(std::function<void(ConnectionState)> callback);
  void set_on_reconnected(std::function<void()> callback);
  // Called with the one note id before the update that skipped versions.
  void set_on_gap_detected(std::function<void(std::vector<std::string>)> callback);
  // Called once changes were dropped unread (a frame too large, a full
  // queue): what they carried is to be read from the cloud.
  void set_on_changes_dropped(std::function<void()> callback);
  void set_on_backpressure_detected(std::function<void(std::uint64_t)> callback);
  // Called with the seconds of silence when the connection looked dead.
  void set_on_zombie_detected(std::function<void(double)> callback);

  [[nodiscard]] QCoro::Task<RealtimeStatus> status();
  // Answers once the service's thread has looked at its clock again after
  // this call and run what was then due (the joins' deadlines, the
  // reconnect cycle, the checks): for a clock moved by hand.
  [[nodiscard]] QCoro::Task<void> next_look();

  class Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace mw::services
