#pragma once

// The changes other devices make, as the realtime feeds bring them, run by
// this part: the ten feeds opened (the subscription pass) and their
// recovery callbacks; a note's update waiting out its 0.2 s debounce, then
// handed to the core in one call, two hand-overs of a note never
// interleaving (the one change arriving meanwhile waits behind, a deletion
// not undone by a later change); the deletions held while a pull runs and
// applied when it ends; folder and label changes handed to the core; the
// debounced reloads of the lists; the reconnection pass, one at a time;
// and the open note deleted elsewhere with the file that keeps its
// editor's text, and the texts of notes deleted while this device was
// away, offered one at a time. Owned by AppState, which lends it the core,
// the feeds, the session, the note windows, the lists' loads, the sync
// status it writes, and what the open note and the alert of a deleted
// item show.

#include <QCoro/QCoroTask>
#include <QObject>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ffi/records.hpp"
#include "desktop/bridge/call_error.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/services/realtime/feed_changes.hpp"
#include "desktop/state/sync/sync_status.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::bridge {
class MarblewickCore;
}
namespace mw::platform {
class Clock;
class Sleeper;
struct UserPaths;
}  // namespace mw::platform

namespace mw::state {

class ListLoads;
class NoteWindows;
class RealtimeFeeds;
class SyncSession;

// The lists a change from elsewhere reloads, each after a quiet time.
enum class ListReload { tree, tags, workspaces };

// What the open note, the selection and the alert of a deleted item do
// with another device's change, answered by the state that shows them.
class OpenNoteFollower {
 public:
  [[nodiscard]] virtual bool is_note_open(const std::string& note_id) const = 0;
  // Another device's update of the open note, which the editor follows
  // (handed to the core through apply_note_change).
  virtual QCoro::Task<void> follow_open_note_change(services::realtime::NoteRowChange change) = 0;
  // A note or folder deleted elsewhere, its window closed: the selection
  // lets it go.
  virtual void clear_selection_for_remotely_deleted_note(const std::string& note_id) = 0;
  virtual void clear_selection_for_remotely_deleted_directory(const std::string& directory_id) = 0;
  // The alert of a deleted note or folder: whether one shows, and one
  // shown for the deleted note of this name whose text is kept.
  [[nodiscard]] virtual bool deletion_alert_shown() const = 0;
  virtual void show_kept_text_of_deleted_note(std::string name) = 0;

 protected:
  ~OpenNoteFollower() = default;
};

// Not copied: its work resumes on it.
class LiveChanges final : public QObject {
 public:
  static constexpr std::chrono::milliseconds note_debounce_interval{200};
  static constexpr std::chrono::milliseconds tree_reload_delay{200};
  static constexpr std::chrono::milliseconds label_reload_delay{300};

  struct Parts {
    bridge::MarblewickCore& core;
    platform::Sleeper& sleeper;
    // Stamps the recovery files of kept texts.
    const platform::Clock& clock;
    // The configuration directory the recovery files go in.
    const platform::UserPaths& paths;
    // None: no feed is opened, and the reconnection pass reopens none.
    RealtimeFeeds* feeds = nullptr;
    // A running pull holds changes back; a sign-out's generation ends the
    // passes begun before it; the reconnection pass pulls what the feeds
    // may have missed through it.
    SyncSession& session;
    // A deletion of a note or folder open in its own window waits there.
    NoteWindows& windows;
    // Whether the cloud session is connected; a change that could not be
    // applied here is said there and counted as a failure.
    SyncStatus& sync_status;
    // The lists' loads, run by the debounced reloads and the reconnection.
    ListLoads& loads;
    // The open note, the selection and the alert of a deleted item.
    OpenNoteFollower& open_note;
    // A team or invitation changed; `counts`: one was made or removed.
    std::function<void(bool counts)> teams_changed;
    // The reconnection pass's catch-up after its pull: the retry of the
    // failed pushes, and the mirrors' pass owed meanwhile (under the
    // pass's generation).
    std::function<QCoro::Task<void>()> retry_failed;
    std::function<QCoro::Task<void>(int generation)> sync_mirrors;
  };

  // The parts outlive this one.
  explicit LiveChanges(Parts parts);

  // ---- the feeds ----
  // The subscription pass: the four content feeds closed, then the ten
  // opened in their fixed order, each failure logged and absorbed; whether
  // any joined. None, and nothing opened, while a pass runs, without the
  // realtime service or signed out. is_subscribing while it runs.
  QCoro::Task<std::optional<bool>> open_feeds();
  [[nodiscard]] bool is_subscribing() const noexcept { return subscribing_; }
  // After a sign-out: no pass counts as running (one still running ends
  // on its own).
  void subscribing_ended() noexcept { subscribing_ = false; }
  // The feeds' reconnection, gap and dropped-changes callbacks start the
  // reconnection pass.
  void register_recovery_handlers();
  // The catch-up after the connection or the network came back: the tree
  // and workspaces reloaded, the feeds reset and reopened, a pull only when
  // the feeds may have missed something, the failed pushes retried and the
  // mirrors synced. One at a time, and only while connected: a pass asked
  // for while one runs is dropped.
  QCoro::Task<void> perform_reconnection_sync();
  [[nodiscard]] bool is_reconnecting() const noexcept { return reconnecting_; }

  // ---- notes ----
  // The handlers of the note feed. An insert is handed over at once; an
  // update waits out its debounce, a burst of one note's updates handled
  // once; a deletion is applied, and the open note let go.
  QCoro::Task<void> handle_note_insert(services::realtime::NoteRowChange change);
  void handle_note_update(services::realtime::NoteRowChange change);
  QCoro::Task<void> handle_note_delete(std::string note_id);
  // The row handed to the core in one call (apply_cloud_note_row), which
  // skips this device's own echoes, writes the note and its file and
  // answers the note as it stands; none when the change was held, skipped
  // here or failed. The change waiting behind it runs after it, and the
  // answer is the last write's.
  QCoro::Task<std::optional<ffi::FfiCloudNoteApplied>> apply_note_change(services::realtime::NoteRowChange change,
                                                                         std::string event_type);
  [[nodiscard]] bool is_note_update_debounced(const std::string& note_id) const { return debounced_.contains(note_id); }
  [[nodiscard]] bool none_debounced() const noexcept { return debounced_.empty(); }
  [[nodiscard]] bool none_being_applied() const noexcept { return applying_.empty(); }

  // ---- deletions and a pull ----
  // A pull began: the debounced updates are cancelled (it brings them),
  // and the debounced deletions, which it cannot see, are held over it.
  void pull_began();
  // The pull ended: the deletions held over it applied, those meeting a
  // pull begun meanwhile held over that one.
  void pull_ended();
  [[nodiscard]] bool none_held_over_pull() const noexcept { return held_over_pull_.empty(); }

  // ---- folders, labels and teams ----
  QCoro::Task<void> handle_directory_change(models::Directory directory, std::string event_type);
  QCoro::Task<void> handle_directory_delete(std::string directory_id);
  // A tag, workspace or link change (`table` its table) handed to the
  // core, then the list it touches reloaded.
  QCoro::Task<void> apply_label_change(std::string table, std::string event_type, std::string payload);

  // ---- the debounced reloads ----
  // The list reloaded a quiet time from now, the pending reload replaced:
  // a burst of changes reloads once. A failed reload leaves what is shown.
  void reload_soon(ListReload list);
  // A new pending reload of the list, the one before it cancelled; the
  // mark alone, reload_soon waits on it.
  [[nodiscard]] TaskHandle schedule_reload(ListReload list);
  [[nodiscard]] bool is_reload_pending(ListReload list) const {
    return reloads_.at(static_cast<std::size_t>(list)).has_value();
  }
  [[nodiscard]] bool no_reload_pending() const noexcept {
    return std::ranges::none_of(reloads_, [](const auto& slot) { return slot.has_value(); });
  }

  // Every debounce and pending reload cancelled and forgotten.
  void stop_timers();

  // ---- the open note deleted elsewhere ----
  // Its id, while the alert names it; the editor's text stays for the user.
  void open_note_deleted(const std::string& note_id) {
    deleted_open_note_ = note_id;
    deleted_note_recovery_file_.reset();
    deleted_note_text_in_file_only_ = false;
  }
  [[nodiscard]] const std::optional<std::string>& deleted_open_note() const noexcept { return deleted_open_note_; }
  // The editor closed on it kept its text in this file.
  void deleted_note_text_kept_in(std::filesystem::path file) { deleted_note_recovery_file_ = std::move(file); }
  [[nodiscard]] bool deleted_note_has_recovery_file() const noexcept { return deleted_note_recovery_file_.has_value(); }
  // The deleted note forgotten, and the file that kept its text removed:
  // the text is in a note now, or let go by the user.
  void forget_deleted_open_note();

  // ---- notes deleted elsewhere while this device was away ----
  // Notes the pull found deleted elsewhere holding text the cloud never
  // saw: each text moved into a recovery file and offered in turn, whatever
  // note is open meanwhile. A text that cannot be moved stays in its file,
  // where it was.
  void keep_texts_of_notes_deleted_elsewhere(const std::vector<models::DeletedNoteText>& kept);
  // The next kept text offered, unless the alert of a deleted item shows:
  // the deleted note with its text in its file alone (not in the editor).
  void offer_next_kept_text();
  [[nodiscard]] bool deleted_note_text_in_file_only() const noexcept {
    return deleted_open_note_.has_value() && deleted_note_text_in_file_only_;
  }
  [[nodiscard]] const std::optional<std::filesystem::path>& deleted_note_recovery_file() const noexcept {
    return deleted_note_recovery_file_;
  }

 private:
  struct WaitingChange {
    services::realtime::NoteRowChange change;
    std::string event_type;
  };
  struct KeptText {
    std::string note_id;
    std::string name;
    std::filesystem::path file;
  };

  // The ten feeds, in their fixed order; each logs and absorbs its own
  // failure and says whether it joined.
  QCoro::Task<bool> subscribe_to_notes();
  QCoro::Task<bool> subscribe_to_directories();
  QCoro::Task<bool> subscribe_to_tags();
  QCoro::Task<bool> subscribe_to_workspaces();
  QCoro::Task<bool> subscribe_to_shared_workspaces();
  QCoro::Task<bool> subscribe_to_note_workspaces();
  QCoro::Task<bool> subscribe_to_shared_workspace_notes();
  QCoro::Task<bool> subscribe_to_note_tags();
  QCoro::Task<bool> subscribe_to_teams();
  QCoro::Task<bool> subscribe_to_team_invitations();
  using FeedSubscription = QCoro::Task<bool> (LiveChanges::*)();
  static constexpr std::array<FeedSubscription, 10> feed_subscriptions() {
    return {&LiveChanges::subscribe_to_notes,
            &LiveChanges::subscribe_to_directories,
            &LiveChanges::subscribe_to_tags,
            &LiveChanges::subscribe_to_workspaces,
            &LiveChanges::subscribe_to_shared_workspaces,
            &LiveChanges::subscribe_to_note_workspaces,
            &LiveChanges::subscribe_to_shared_workspace_notes,
            &LiveChanges::subscribe_to_note_tags,
            &LiveChanges::subscribe_to_teams,
            &LiveChanges::subscribe_to_team_invitations};
  }

  QCoro::Task<void> process_debounced_note_update(services::realtime::NoteRowChange change);
  QCoro::Task<void> apply_note_deletion(std::string note_id);
  // Waits behind the running hand-over; a deletion waiting is not undone
  // by a change that arrives after it.
  void hold_change(const std::string& note_id, services::realtime::NoteRowChange change, std::string event_type);
  QCoro::Task<void> apply_directory_change(models::Directory directory, std::string event_type);
  QCoro::Task<void> apply_directory_deletion(std::string directory_id);
  // The reload of `handle` ran; a newer one stays pending.
  void reload_ended(ListReload list, const TaskHandle& handle);
  // Clears the reconnection pass's mark whatever way the pass ends.
  struct ReconnectionPassEnd;

  Parts parts_;
  std::unordered_map<std::string, TaskHandle> debounced_;
  std::set<std::string> debounced_deletions_;
  std::set<std::string> held_over_pull_;
  std::set<std::string> applying_;
  std::unordered_map<std::string, WaitingChange> waiting_;
  bool subscribing_ = false;
  bool reconnecting_ = false;
  // By ListReload.
  std::array<std::optional<TaskHandle>, 3> reloads_;
  std::optional<std::string> deleted_open_note_;
  std::optional<std::filesystem::path> deleted_note_recovery_file_;
  bool deleted_note_text_in_file_only_ = false;
  std::vector<KeptText> kept_texts_;
};

}  // namespace mw::state
