#pragma once

// The cloud notebook: changes made on another device, conflicts (one shown
// at a time, the count kept), sync now and the sync switches, settings sync,
// downloading a note without a file here, and the realtime link's health
// with the reconnect made off the main loop. Used by the main loop's thread
// only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/data/conflict.hpp"
#include "core/supabase/realtime/connection.hpp"
#include "tui/app/services.hpp"
#include "tui/context/context.hpp"

namespace mw::store {
class Marblewick;
}  // namespace mw::store

namespace mw::tui {

class App;
struct AppServices;
struct BackgroundQueues;
struct RealtimeStatus;

class CloudNotebookActions {
 public:
  // Over the Context, whose preferences a settings pull changes as much as
  // the notebook's rows, editors and download mode; the store with its
  // steps and the editors' file hashes; the paths and settings of
  // `services`; `run_action` for the reloads sync runs; the realtime
  // link's switch and status, its reconnect reporting through `queues`.
  CloudNotebookActions(Context& context, store::Marblewick& store, const AppServices& services, NotebookSteps& steps,
                       const EditorSaves& saves, Feedback& feedback, RunAction run_action, const platform::Clock& clock,
                       const std::shared_ptr<BackgroundQueues>& queues, const bool& realtime_enabled,
                       RealtimeStatus& realtime_status)
      : context_(context),
        store_(store),
        services_(services),
        steps_(steps),
        saves_(saves),
        feedback_(feedback),
        run_action_(std::move(run_action)),
        clock_(clock),
        queues_(queues),
        realtime_enabled_(realtime_enabled),
        realtime_status_(realtime_status) {}
  // The App's own, for the handler table.
  [[nodiscard]] static CloudNotebookActions& of(App& app);

  // Changes made on another device (remote_events.cpp). A note without a
  // file here gets one in the notes folder; a renamed or edited note's row,
  // tab and clean editor follow (a dirty editor is kept and the user told);
  // a deleted note's file is cleaned up as its origin says and its tab, row
  // and set entries go; a deleted directory reloads the tree and prunes the
  // sets.
  void materialize_synced_note(const std::string& note_id, const std::string& name, const std::string& content);
  void update_note_from_remote(const std::string& note_id, const std::string& name, const std::string& content);
  void remove_note_from_remote(const std::string& note_id);
  void remove_directory_from_remote(std::string_view directory_id);
  // Conflicts (conflicts.cpp): one shown at a time, the count kept.
  // The first note row's name for `note_id`; "Note" without one.
  [[nodiscard]] static std::string resolve_conflict_note_name(const std::vector<TreeItem>& items,
                                                              std::string_view note_id);
  void open_conflicts_dialog();
  void show_conflict_dialog(const std::string& conflict_id);
  // A conflict the cloud reported: never displaces the one shown.
  void show_remote_conflict_dialog(const std::string& conflict_id);
  void resolve_conflict(const std::string& conflict_id, ConflictResolution resolution);
  void refresh_unresolved_conflicts_count();
  // Sync now, the sync switches and settings sync (sync.cpp,
  // settings_sync.cpp).
  void sync_now();
  void toggle_auto_sync();
  void toggle_settings_sync();
  // The preferences as one record in the back end; the outcome is logged.
  void push_settings_to_cloud();
  // That record applied to the preferences here, field by field.
  void pull_settings_from_cloud();
  // Downloading a note without a file here (downloads.cpp).
  void open_download_dialog(const std::string& note_id);
  void close_download_dialog();
  // An empty `path` takes the manual prompt's text.
  void execute_download(const std::string& note_id, const std::string& path);
  // With `reopen`, the manual path prompt again with `path` typed.
  void maybe_reopen_download_prompt(const std::string& note_id, bool reopen, std::string path);
  // The realtime link's health (realtime_health.cpp): a snapshot read
  // within `realtime_health_limit`, judged, and a reconnect made off the
  // main loop when the link is unhealthy or the read does not answer.
  void judge_realtime_health();
  void realtime_health_result(bool healthy, std::uint32_t missed, const std::optional<std::string>& last_error);
  void realtime_health_timeout();
  void realtime_reconnect_requested();
  void realtime_reconnect_finished(const std::optional<std::string>& error, bool subscription_failed);
  // Waits for a reconnect under way (before the back end is let go).
  void join_realtime_reconnect();
  std::chrono::milliseconds realtime_health_limit{5000};
  // Reads the connection's snapshot; may block. Empty: the connection's own.
  std::function<supabase::realtime::RealtimeHealth(supabase::realtime::RealtimeClient&)> read_realtime_health;

 private:
  Context& context_;
  store::Marblewick& store_;
  const AppServices& services_;
  NotebookSteps& steps_;
  const EditorSaves& saves_;
  Feedback& feedback_;
  RunAction run_action_;
  const platform::Clock& clock_;
  const std::shared_ptr<BackgroundQueues>& queues_;
  const bool& realtime_enabled_;
  RealtimeStatus& realtime_status_;
  // Health reads that did not answer in time, and the reconnect under way;
  // they end with this object, before the App's back end goes.
  struct StuckHealthRead {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
  };
  std::vector<StuckHealthRead> realtime_health_readers_;
  std::jthread realtime_reconnect_;
  std::shared_ptr<std::atomic<bool>> realtime_reconnecting_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace mw::tui
