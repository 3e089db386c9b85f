// The passes over the feeds: the one that opens them, and the catch-up
// after the connection or the network came back, one guarded pass that
// reloads, resets the feeds, pulls what changed meanwhile, re-opens the
// feeds and retries what failed meanwhile.

#include <QPointer>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "desktop/state/list_loads.hpp"
#include "desktop/state/live/live_changes.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/sync/sync_session.hpp"

namespace mw::state {

// Whatever way the pass ends, the next trigger may start one again.
struct LiveChanges::ReconnectionPassEnd {
  explicit ReconnectionPassEnd(QPointer<LiveChanges> of) : changes(std::move(of)) {}
  ReconnectionPassEnd(const ReconnectionPassEnd&) = delete;
  ReconnectionPassEnd& operator=(const ReconnectionPassEnd&) = delete;
  ~ReconnectionPassEnd() {
    if (changes) changes->reconnecting_ = false;
  }
  QPointer<LiveChanges> changes;
};

QCoro::Task<std::optional<bool>> LiveChanges::open_feeds() {
  auto& log = app_state_log();
  if (subscribing_) co_return std::nullopt;
  if (parts_.feeds == nullptr) {
    log.info("Realtime subscriptions: no realtime service");
    co_return std::nullopt;
  }
  if (!parts_.sync_status.connected()) {
    // Signed out there is nothing to watch; a sign-in opens them.
    log.info("Realtime subscriptions: not connected to the cloud");
    co_return std::nullopt;
  }
  QPointer<LiveChanges> self(this);
  const std::optional<bool> gone;
  subscribing_ = true;
  RealtimeFeeds& feeds = *parts_.feeds;
  for (const char* key : {"notes", "directories", "tags", "workspaces"}) {
    co_await bound(self, feeds.unsubscribe(key), gone);
  }
  bool any_joined = false;
  for (auto subscribe : feed_subscriptions()) {
    const bool joined = co_await bound(self, (this->*subscribe)(), gone);
    any_joined = any_joined || joined;
  }
  subscribing_ = false;
  co_return any_joined;
}

void LiveChanges::register_recovery_handlers() {
  RealtimeFeeds* feeds = parts_.feeds;
  if (feeds == nullptr) {
    app_state_log().info("Realtime recovery handlers: no realtime service");
    return;
  }
  // Weakly held: the feeds outlive the state.
  QPointer<LiveChanges> self(this);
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

QCoro::Task<void> LiveChanges::perform_reconnection_sync() {
  // Tested and set before the first suspension: triggers arriving together
  // start one pass, the later ones are dropped.
  if (!parts_.sync_status.connected() || std::exchange(reconnecting_, true)) co_return;
  QPointer<LiveChanges> self(this);
  const ReconnectionPassEnd pass_end(self);
  SyncSession& session = parts_.session;
  const int generation = session.generation();
  auto& log = app_state_log();
  // At each checkpoint below, a sign-out meanwhile (a newer generation)
  // ends the pass: the rest belongs to no session.

  // Both reloads start before either is awaited, and both are awaited
  // before the pass ends.
  auto tree = parts_.loads.load_tree();
  auto workspaces = parts_.loads.load_workspaces();
  auto tree_loaded = co_await std::move(tree);
  auto workspaces_loaded = co_await bound(self, std::move(workspaces));
  if (!tree_loaded || !workspaces_loaded) {
    const bridge::CallError& failure = !tree_loaded ? tree_loaded.error() : workspaces_loaded.error();
    log.error("Sync on reconnection failed: {}", bridge::to_model(failure).description());
    co_return;
  }
  if (!session.is_current(generation)) co_return;

  RealtimeFeeds* feeds = parts_.feeds;
  if (feeds != nullptr) {
    // Every channel, handler and version the feeds kept is dropped; the
    // recovery callbacks go with them and are installed again.
    co_await bound(self, feeds->disconnect_all());
    register_recovery_handlers();
  }

  // Whatever the feeds carried while they were down is not sent again, and
  // an outage of a few seconds loses as much as a long one: every pass
  // pulls, before it says the reconnection is synced.
  if (parts_.sync_status.connected() && session.is_initial_sync_complete()) {
    auto pulled = co_await bound(self, session.pull_all());
    if (!pulled) {
      session.end_pull();
      log.error("Cloud pull on reconnection failed: {}", pulled.error().description());
      if (!session.is_current(generation)) co_return;
    } else {
      if (!session.is_current(generation)) {
        session.end_pull();
        co_return;
      }
      if (feeds != nullptr) feeds->forget_missed_events();
      bool reloaded = true;
      if (pulled->synced > 0 || pulled->directories_synced > 0) {
        auto tree_reloaded = co_await bound(self, parts_.loads.load_tree());
        if (!tree_reloaded) {
          reloaded = false;
          session.end_pull();
          log.error("Cloud pull on reconnection failed: {}", bridge::to_model(tree_reloaded.error()).description());
        }
      }
      if (reloaded && pulled->synced >= 1) log.info("Reconnection pulled {} notes from cloud", pulled->synced);
      session.end_pull();
      if (!session.is_current(generation)) co_return;
    }
  }

  // The reset above dropped every channel; before the initial sync ended
  // there were none to re-create, and it opens them itself.
  if (feeds != nullptr && session.is_initial_sync_complete()) {
    for (auto subscribe : feed_subscriptions()) {
      // No channel is opened again for a session signed out meanwhile.
      if (!session.is_current(generation)) co_return;
      (void)co_await bound(self, (this->*subscribe)());
    }
    log.info("Re-established note/directory realtime subscriptions after reconnection");
  }
  if (!session.is_current(generation)) co_return;

  co_await bound(self, parts_.retry_failed());
  if (!session.is_current(generation)) co_return;

  co_await bound(self, parts_.sync_mirrors(generation));
  if (!session.is_current(generation)) co_return;

  log.info("Sync on reconnection completed successfully");
}

}  // namespace mw::state
