// The realtime link's health, checked once a minute from the main loop: a
// snapshot read within a time limit and judged; an unhealthy link, or a
// read that does not answer in time, is replaced by a new connection made
// off the main loop, whose outcome comes back through the background
// queue. The new connection subscribes the user's tables again, or nothing
// would arrive on it.

#include <future>
#include <memory>

#include "core/supabase/client.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

supabase::SupabaseClient* cloud_client(store::Marblewick& store) {
  CoreBackend* backend = store.backend();
  return backend ? backend->as<supabase::SupabaseClient>() : nullptr;
}

}  // namespace

void CloudNotebookActions::join_realtime_reconnect() {
  if (realtime_reconnect_.joinable()) realtime_reconnect_.join();
}

void CloudNotebookActions::judge_realtime_health() {
  if (!realtime_enabled_) return;
  auto* cloud = cloud_client(store_);
  if (!cloud) return;
  auto live = cloud->realtime_connection();
  if (!live) return;
  std::erase_if(realtime_health_readers_, [](const StuckHealthRead& read) { return read.done->load(); });
  // The snapshot is taken on the connection's own thread; a stuck one must
  // hold the main loop no longer than the limit.
  auto answer = std::make_shared<std::promise<supabase::realtime::RealtimeHealth>>();
  auto future = answer->get_future();
  std::function<supabase::realtime::RealtimeHealth(supabase::realtime::RealtimeClient&)> read = read_realtime_health;
  if (!read) read = [](supabase::realtime::RealtimeClient& client) { return client.health(); };
  StuckHealthRead reader;
  reader.thread = std::jthread([live, answer, read = std::move(read), done = reader.done] {
    answer->set_value(read(*live));
    done->store(true);
  });
  if (future.wait_for(realtime_health_limit) != std::future_status::ready) {
    realtime_health_readers_.push_back(std::move(reader));
    queue_bg_action(*queues_, TuiActionKind::RealtimeHealthTimeout);
    return;
  }
  const auto health = future.get();
  const bool healthy =
      health.state.kind == supabase::realtime::ConnectionState::Kind::Connected && health.missed_heartbeats < 3;
  queue_bg_action(*queues_, make<TuiActionKind::RealtimeHealthResult>(
                                healthy, static_cast<std::uint32_t>(health.missed_heartbeats), health.last_error));
}

void CloudNotebookActions::realtime_health_result(bool healthy, std::uint32_t missed,
                                                  const std::optional<std::string>& last_error) {
  if (healthy) return;
  feedback_.set_status("Realtime unhealthy (missed: " + std::to_string(missed) + ")" +
                       (last_error ? ": " + *last_error : ""));
  queue_bg_action(*queues_, TuiActionKind::RealtimeReconnectRequested);
}

void CloudNotebookActions::realtime_health_timeout() {
  feedback_.set_status("Realtime health check timed out");
  queue_bg_action(*queues_, TuiActionKind::RealtimeReconnectRequested);
}

void CloudNotebookActions::realtime_reconnect_requested() {
  auto* cloud = cloud_client(store_);
  if (!cloud) return;
  // One reconnect at a time; the next check finds out how this one went.
  if (realtime_reconnecting_->exchange(true)) return;
  join_realtime_reconnect();
  // The new connection replaces (and so closes) the old one once it is
  // made; connecting waits for the realtime thread, so it runs here, off
  // the main loop, which learns the outcome from the queue.
  realtime_reconnect_ = std::jthread([cloud, queues = queues_, busy = realtime_reconnecting_] {
    payload::ReconnectReport report;
    if (auto enabled = cloud->enable_realtime({}); !enabled) {
      report.error = enabled.error().display();
    } else if (auto subscribed = cloud->subscribe_all_user_tables({}); !subscribed) {
      report.error = subscribed.error().display();
      report.subscription_failed = true;
    }
    busy->store(false);
    queue_bg_action(*queues, TuiAction(TuiActionKind::RealtimeReconnectFinished, std::move(report)));
  });
}

void CloudNotebookActions::realtime_reconnect_finished(const std::optional<std::string>& error,
                                                       bool subscription_failed) {
  if (error && !subscription_failed) {
    feedback_.set_status("Realtime reconnection failed: " + *error);
    return;
  }
  realtime_status_ = RealtimeStatus{RealtimeStatus::State::Connected};
  feedback_.set_status(subscription_failed ? "Realtime subscription failed: " + *error : "Realtime reconnected");
}

}  // namespace mw::tui
