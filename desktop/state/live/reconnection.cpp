// Catching up after the connection or the network came back: one guarded
// pass that reloads, resets and re-opens the feeds, pulls only what the
// feeds may have missed, and retries what failed meanwhile.

#include <QPointer>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
// Named, not anonymous: the pass's coroutine frame holds it.
namespace reconnection_pass {

// Whatever way the pass ends, the next trigger may start one again.
struct ReconnectionPassEnd {
  explicit ReconnectionPassEnd(QPointer<AppState> of) : state(std::move(of)) {}
  ReconnectionPassEnd(const ReconnectionPassEnd&) = delete;
  ReconnectionPassEnd& operator=(const ReconnectionPassEnd&) = delete;
  ~ReconnectionPassEnd() {
    if (state) state->live_changes().reconnection_pass_ended();
  }
  QPointer<AppState> state;
};

}  // namespace reconnection_pass

void AppState::register_realtime_recovery_handlers() {
  RealtimeFeeds* feeds = options_.cloud.realtime;
  if (feeds == nullptr) {
    app_state_log().info("Realtime recovery handlers: no realtime service");
    return;
  }
  // Weakly held: the feeds outlive the state.
  QPointer<AppState> self(this);
  feeds->set_on_reconnected([self] {
    if (self) self->perform_reconnection_sync();
  });
  feeds->set_on_gap_detected([self](std::vector<std::string> note_ids) {
    if (!self || note_ids.empty()) return;
    app_state_log().info("Version gap detected for {} notes - syncing on recovery", note_ids.size());
    self->perform_reconnection_sync();
  });
  // Dropped unread, a change names no note: the pass pulls what the
  // notebook lacks now, not at some later reconnection.
  feeds->set_on_changes_dropped([self] {
    if (!self) return;
    app_state_log().info("Realtime changes were dropped - syncing on recovery");
    self->perform_reconnection_sync();
  });
}

QCoro::Task<void> AppState::perform_reconnection_sync() {
  // Tested and set before the first suspension: triggers arriving together
  // start one pass, the later ones are dropped.
  if (!is_supabase_connected_ || !live_changes_.begin_reconnection_pass()) co_return;
  QPointer<AppState> self(this);
  const reconnection_pass::ReconnectionPassEnd pass_end(self);
  const int generation = sync_session_.generation();
  auto& log = app_state_log();
  // At each checkpoint below, a sign-out meanwhile (a newer generation)
  // ends the pass: the rest belongs to no session.

  // Both reloads start before either is awaited, and both are awaited
  // before the pass ends.
  auto tree = load_tree();
  auto workspaces = load_workspaces();
  auto tree_loaded = co_await std::move(tree);
  auto workspaces_loaded = co_await bound(self, std::move(workspaces));
  if (!tree_loaded || !workspaces_loaded) {
    const bridge::CallError& failure = !tree_loaded ? tree_loaded.error() : workspaces_loaded.error();
    log.error("Sync on reconnection failed: {}", bridge::to_model(failure).description());
    co_return;
  }
  if (!sync_session_.is_current(generation)) co_return;

  RealtimeFeeds* feeds = options_.cloud.realtime;
  if (feeds != nullptr) {
    // Every channel, handler and version the feeds kept is dropped; the
    // recovery callbacks go with them and are installed again.
    co_await bound(self, feeds->disconnect_all());
    register_realtime_recovery_handlers();
  }

  // The feeds delivered everything unless they say otherwise: a pull of the
  // whole notebook only when something may have been missed.
  if (feeds != nullptr && is_supabase_connected_ && sync_session_.is_initial_sync_complete()) {
    const bool missed = co_await bound(self, feeds->events_may_have_been_missed());
    if (!sync_session_.is_current(generation)) co_return;
    if (missed) {
      auto pulled = co_await bound(self, pull_all_notes_from_cloud());
      if (!pulled) {
        end_pull();
        log.error("Cloud pull on reconnection failed: {}", pulled.error().description());
        if (!sync_session_.is_current(generation)) co_return;
      } else {
        if (!sync_session_.is_current(generation)) {
          end_pull();
          co_return;
        }
        feeds->forget_missed_events();
        bool reloaded = true;
        if (pulled->synced > 0 || pulled->directories_synced > 0) {
          auto tree_reloaded = co_await bound(self, load_tree());
          if (!tree_reloaded) {
            reloaded = false;
            end_pull();
            log.error("Cloud pull on reconnection failed: {}", bridge::to_model(tree_reloaded.error()).description());
          }
        }
        if (reloaded && pulled->synced >= 1) log.info("Reconnection pulled {} notes from cloud", pulled->synced);
        end_pull();
        if (!sync_session_.is_current(generation)) co_return;
      }
    }
  }

  // The reset above dropped every channel; before the initial sync ended
  // there were none to re-create, and it opens them itself.
  if (feeds != nullptr && sync_session_.is_initial_sync_complete()) {
    for (auto subscribe : feed_subscriptions()) {
      // No channel is opened again for a session signed out meanwhile.
      if (!sync_session_.is_current(generation)) co_return;
      (void)co_await bound(self, (this->*subscribe)());
    }
    log.info("Re-established note/directory realtime subscriptions after reconnection");
  }
  if (!sync_session_.is_current(generation)) co_return;

  co_await bound(self, retry_failed_syncs());
  if (!sync_session_.is_current(generation)) co_return;

  if (mirror_syncs_.take_pass_owed_on_reconnect()) {
    co_await bound(self, perform_mirror_sync());
    if (!sync_session_.is_current(generation)) co_return;
  }

  if (!mirror_syncs_.failed().empty()) {
    log.info("Retrying {} network-failed mirrors", mirror_syncs_.failed().size());
    const std::set<std::string> taken = mirror_syncs_.take_failed();
    for (const std::string& mirror_id : taken) {
      if (!sync_session_.is_current(generation)) co_return;
      auto synced = co_await bound(self, core_.sync_mirror(mirror_id));
      if (!sync_session_.is_current(generation)) co_return;
      if (!synced) {
        log.error("Retry failed for mirror {}: {}", mirror_id, bridge::to_model(synced.error()).description());
        mirror_syncs_.mirror_failed(mirror_id);
      } else if (!synced->success) {
        // The core answers a copy it could not make as a result, not as an
        // error: that mirror is still not synced.
        log.error("Retry failed for mirror {}: {}", mirror_id, synced->error.value_or("unknown error"));
        mirror_syncs_.mirror_failed(mirror_id);
      } else {
        log.info("Retry succeeded for mirror: {}", mirror_id);
      }
    }
  }

  log.info("Sync on reconnection completed successfully");
}

}  // namespace mw::state
