/*
 * Keeps a stored current time for the expiry text and runs two coroutines: one refreshes that time
 * at each interval, the other carries out a removal. Both reach the row through a guarded pointer
 * and test it after waiting, since the row can be gone by then. The destructor also asks the
 * refresh loop to stop.
 */
#include "desktop/views/windows/ping/queue_item_row.hpp"

#include <chrono>
#include <utility>

#include "desktop/services/network_worker.hpp"

namespace mw::views::ping {
namespace queue_item_row_steps {

models::Date date_now(const platform::Clock& clock) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
}

}  // namespace queue_item_row_steps

// Units are cut off, not rounded: 5400 seconds left gives "Expires in 1h", and 59 seconds gives
// "Expires in 0m". The expiry moment itself already counts as expired.
std::string queue_expiration_text(const models::QueuedResponse& item, models::Date now) {
  if (!item.expires_at) return {};
  const auto remaining = *item.expires_at - now;
  if (remaining <= std::chrono::microseconds::zero()) return "Expired";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(remaining).count();
  if (seconds < 3600) return "Expires in " + std::to_string(seconds / 60) + "m";
  if (seconds < 86400) return "Expires in " + std::to_string(seconds / 3600) + "h";
  return "Expires in " + std::to_string(seconds / 86400) + "d";
}

QueueItemRowState::QueueItemRowState(models::QueuedResponse item, const platform::Clock& clock,
                                     platform::Sleeper* sleeper, Action on_delete, QObject* parent)
    : QObject(parent),
      item_(std::move(item)),
      clock_(clock),
      on_delete_(std::move(on_delete)),
      now_(queue_item_row_steps::date_now(clock)) {
  // The dropped task keeps running by itself. The first refresh comes a full interval later, which
  // is why `now_` is already set in the initialiser list.
  if (sleeper != nullptr) (void)ticker(QPointer<QueueItemRowState>(this), sleeper, ticking_.get_token());
}

QueueItemRowState::~QueueItemRowState() { ticking_.request_stop(); }

QString QueueItemRowState::expiration_text() const {
  return QString::fromStdString(queue_expiration_text(item_, now_));
}

QString QueueItemRowState::accessible_text() const {
  return QStringLiteral("Queued response: ") + QString::fromStdString(item_.message);
}

// Reads the clock afresh, so it can turn true while the text, still based on the last tick, says
// "Expires in 0m".
bool QueueItemRowState::expiredNow() const {
  return item_.expires_at && *item_.expires_at <= queue_item_row_steps::date_now(clock_);
}

void QueueItemRowState::tick() {
  now_ = queue_item_row_steps::date_now(clock_);
  emit nowChanged();
}

// The sleeper is a plain pointer used on each round, so it must outlive the loop. A wait that
// reports false ends the loop without a tick.
QCoro::Task<void> QueueItemRowState::ticker(QPointer<QueueItemRowState> self, platform::Sleeper* sleeper,
                                            std::stop_token stop) {
  while (!stop.stop_requested()) {
    const bool waited = co_await services::wait_for(*sleeper, tick_interval, stop);
    if (!waited || !self) co_return;
    self->tick();
  }
}

void QueueItemRowState::remove() { (void)remove_task(); }

QCoro::Task<void> QueueItemRowState::remove_task() { return remove_run(QPointer<QueueItemRowState>(this), on_delete_); }

// The mark is set before the action starts, so a second click during the removal does nothing. The
// action is a copy held by the coroutine and outlives the row if the reload destroys it.
QCoro::Task<void> QueueItemRowState::remove_run(QPointer<QueueItemRowState> self, Action on_delete) {
  if (!self || self->is_deleting_) co_return;
  self->set_is_deleting(true);
  // The action reloads the list, which may replace this row meanwhile.
  if (on_delete) {
    auto running = on_delete();
    co_await std::move(running);
  }
  if (self) self->set_is_deleting(false);
}

void QueueItemRowState::set_is_deleting(bool deleting) {
  if (deleting == is_deleting_) return;
  is_deleting_ = deleting;
  emit isDeletingChanged();
}

}  // namespace mw::views::ping
