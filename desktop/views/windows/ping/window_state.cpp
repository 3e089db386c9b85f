/*
 * Keeps two lists fetched from the provider and runs answering, dismissing, adding and removing as
 * coroutines that call it and, on success, reload both lists instead of editing them in place. The
 * sheets reach the window through a QPointer, so a late callback finds null, not a dead window.
 * After an await, members are touched only behind `bound` or an explicit check of `self`. Setters
 * of single values signal on change alone, while the two list setters signal at each call.
 * Failures share one stored error and one alert flag.
 */
#include "desktop/views/windows/ping/window_state.hpp"

#include <QVariantMap>

#include <algorithm>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/windows/ping/answer_rules.hpp"
#include "desktop/views/windows/ping/window_rows.hpp"

namespace mw::views::ping {

using state::bound;

namespace window_state_steps {

// These labels are also the values `selectedTab` accepts, compared exactly: "queue" would be
// refused.
const QString pending_tab = QStringLiteral("Pending");
const QString queue_tab = QStringLiteral("Queue");

// Gives a queue row's callback a task to return when the window is already gone.
QCoro::Task<void> nothing_to_do() { co_return; }

// The sheet's answer for the ping selected when it was given.
QCoro::Task<void> respond_from(QPointer<PingWindowState> window, std::string response) {
  // `window` is a by-value parameter and so lives in the coroutine frame; a coroutine lambda would
  // leave its captures in the closure, which may die while the task is suspended.
  if (!window) co_return;
  co_await window->respond_to_selected(std::move(response));
}

QCoro::Task<void> add_from(QPointer<PingWindowState> window) {
  if (!window) co_return;
  co_await window->add_queued_response();
}

QCoro::Task<void> delete_from(QPointer<PingWindowState> window, std::string id) {
  if (!window) co_return;
  co_await window->delete_queued_response(std::move(id));
}

}  // namespace window_state_steps

PingWindowState::PingWindowState(state::PingDataProvider& provider, const platform::Clock& clock,
                                 platform::Sleeper* sleeper, std::function<void()> on_dismiss, QObject* parent)
    : QObject(parent),
      provider_(provider),
      clock_(clock),
      sleeper_(sleeper),
      on_dismiss_(std::move(on_dismiss)),
      answer_sheet_(
          clock,
          [window = QPointer<PingWindowState>(this)](std::string response) {
            return window_state_steps::respond_from(window, std::move(response));
          },
          [window = QPointer<PingWindowState>(this)] {
            // Closing goes through the selection, because clearing that is what empties the form.
            if (window) window->closeResponseSheet();
          },
          this),
      add_sheet_([window = QPointer<PingWindowState>(this)] { return window_state_steps::add_from(window); },
                 [window = QPointer<PingWindowState>(this)] {
                   if (window) window->set_show_add_queue_sheet(false);
                 }) {}

PingWindowState::~PingWindowState() = default;

QString PingWindowState::selected_tab() const {
  return queue_tab_ ? window_state_steps::queue_tab : window_state_steps::pending_tab;
}

void PingWindowState::set_selected_tab(const QString& tab) {
  if (tab != window_state_steps::pending_tab && tab != window_state_steps::queue_tab) return;
  const bool queue = tab == window_state_steps::queue_tab;
  if (queue == queue_tab_) return;
  queue_tab_ = queue;
  emit selectedTabChanged();
}

QStringList PingWindowState::tabs() { return {window_state_steps::pending_tab, window_state_steps::queue_tab}; }

// Builds the rows afresh at each read: times and expiry are those of that moment, and QML keeps
// them until `pendingNotificationsChanged` makes it read again.
QVariantList PingWindowState::pending_rows() const {
  QVariantList rows;
  for (const auto& notification : pending_) {
    const bool expired = answer_expired(notification, clock_);
    QVariantMap row;
    row.insert(QStringLiteral("id"), QString::fromStdString(notification.id));
    row.insert(QStringLiteral("message"), QString::fromStdString(notification.message));
    row.insert(QStringLiteral("timeText"), QString::fromStdString(notification_time_text(notification, clock_)));
    row.insert(QStringLiteral("expired"), expired);
    row.insert(QStringLiteral("enabled"), !expired);
    row.insert(QStringLiteral("accessibleText"),
               QString::fromStdString(notification_accessible_text(notification, clock_)));
    row.insert(QStringLiteral("accessibleHint"),
               QString::fromStdString(notification_accessible_hint(notification, clock_)));
    // Part of the row's data, which is why a dismissal also emits `pendingNotificationsChanged`.
    row.insert(QStringLiteral("isDismissing"), dismissing_.contains(notification.id));
    rows.push_back(row);
  }
  return rows;
}

QList<QObject*> PingWindowState::queue_rows() const {
  QList<QObject*> rows;
  for (const auto& row : queue_rows_) {
    // A row object may already be deleted; its QPointer is then null.
    if (row) rows.push_back(row.data());
  }
  return rows;
}

QString PingWindowState::selected_notification_id() const {
  return selected_ ? QString::fromStdString(selected_->id) : QString();
}

void PingWindowState::set_show_add_queue_sheet(bool show) {
  if (show == show_add_queue_sheet_) return;
  show_add_queue_sheet_ = show;
  emit showAddQueueSheetChanged();
}

QString PingWindowState::error_text() const { return error_ ? QString::fromStdString(*error_) : QString(); }

QString PingWindowState::error_alert_message() const {
  return error_ ? QString::fromStdString(*error_) : QStringLiteral("An unknown error occurred.");
}

void PingWindowState::set_show_error_alert(bool show) {
  if (show == show_error_alert_) return;
  show_error_alert_ = show;
  emit showErrorAlertChanged();
}

// ---- actions ----

void PingWindowState::reload() { (void)load(); }

// Unknown ids are ignored. Expiry is tested again because the row's `enabled` value dates from its
// last read.
void PingWindowState::openNotification(const QString& id) {
  const std::string wanted = id.toStdString();
  const auto found = std::ranges::find(pending_, wanted, &models::AgentNotification::id);
  if (found == pending_.end() || answer_expired(*found, clock_)) return;
  // A copy is selected, so the open sheet keeps its ping when a reload replaces `pending_`.
  set_selected(*found);
}

void PingWindowState::closeResponseSheet() { set_selected(std::nullopt); }

void PingWindowState::respond(const QString& response) { (void)respond_to_selected(response.toStdString()); }

void PingWindowState::dismissNotification(const QString& id) { (void)dismiss_notification(id.toStdString()); }

bool PingWindowState::isDismissing(const QString& id) const { return dismissing_.contains(id.toStdString()); }

void PingWindowState::openAddQueueSheet() {
  add_sheet_.set_message(QString());
  set_show_add_queue_sheet(true);
}

void PingWindowState::done() {
  if (on_dismiss_) on_dismiss_();
}

// ---- the flows ----

QCoro::Task<void> PingWindowState::load() {
  QPointer<PingWindowState> self(this);
  set_is_loading(true);
  // Cleared first, so that a failure with the same text as the last one signals again.
  set_error(std::nullopt);
  // Both requests are under way before either is awaited.
  auto pending_request = provider_.pending_notifications();
  auto queue_request = provider_.queued_responses();
  // Not `bound`, unlike the next await, so `self` is tested by hand before the window is touched.
  auto pending = co_await std::move(pending_request);
  if (self && pending) self->set_pending(std::move(*pending));
  // Awaited even after a failure, so that no request outlives the load.
  auto queue = co_await bound(self, std::move(queue_request));
  // A failed pending request leaves the queue's answer unused, as if the
  // request had been called off.
  if (pending && queue) set_queue(std::move(*queue));
  // The pending error wins when both requests fail. If the queue alone fails, the new pending list
  // is already in place, the old queue stays and the queue's error is reported.
  const std::optional<models::MarblewickError> failure =
      !pending ? std::optional(pending.error()) : (!queue ? std::optional(queue.error()) : std::nullopt);
  if (failure) {
    set_error(failure->description());
    // Only a first load raises the alert; a failed reload keeps quiet.
    if (!has_loaded_) set_show_error_alert(true);
  }
  set_is_loading(false);
  // Set after a failed load too, and only below the alert test: a failing first load opens the
  // alert, a failing second one just stores its error.
  if (!has_loaded_) {
    has_loaded_ = true;
    emit hasLoadedChanged();
  }
}

QCoro::Task<void> PingWindowState::respond_to_selected(std::string response) {
  QPointer<PingWindowState> self(this);
  if (!selected_) co_return;
  // Copied before the wait, as `selected_` can change or empty while the provider answers.
  std::string id = selected_->id;
  auto done = co_await bound(self, provider_.respond(std::move(id), std::move(response)));
  if (!done) {
    // The sheet stays open on its ping.
    fail(done.error());
    co_return;
  }
  // The sheet closes before the reload, so a failed reload does not keep an answered ping open.
  set_selected(std::nullopt);
  co_await load();
}

// An id stays in `dismissing_` from the request until the following reload has ended, which
// refuses a second dismissal meanwhile. An id not found in `pending_` is still sent to the
// provider.
QCoro::Task<void> PingWindowState::dismiss_notification(std::string id) {
  QPointer<PingWindowState> self(this);
  if (dismissing_.contains(id)) co_return;
  const auto found = std::ranges::find(pending_, id, &models::AgentNotification::id);
  // An expired row's button is disabled with the row.
  if (found != pending_.end() && answer_expired(*found, clock_)) co_return;
  dismissing_.insert(id);
  emit dismissingChanged();
  emit pendingNotificationsChanged();
  auto done = co_await bound(self, provider_.dismiss(id));
  if (done) {
    co_await bound(self, load());
  } else {
    fail(done.error());
  }
  // Reached after success and failure alike, so a failed dismissal leaves the row open to another
  // try.
  dismissing_.erase(id);
  emit dismissingChanged();
  emit pendingNotificationsChanged();
}

QCoro::Task<void> PingWindowState::add_queued_response() {
  QPointer<PingWindowState> self(this);
  std::string message = trimmed_message(add_sheet_.message_text());
  // A text that trims to nothing ends here with no request and no error, and the sheet stays open.
  if (message.empty()) co_return;
  // An entry that never expires would answer a ping asked days later.
  const models::Date expires_at =
      std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now() + queued_response_lifetime);
  // An entry added at 14:00 is sent with an expiry of 15:00, cut to whole microseconds.
  auto added = co_await bound(self, provider_.queue_response(std::move(message), expires_at));
  if (!added) {
    // The sheet stays open with the text typed.
    fail(added.error());
    co_return;
  }
  co_await load();
  // The await above is a plain one, hence the check. The sheet closes even if the reload failed,
  // as the entry itself was accepted.
  if (self) set_show_add_queue_sheet(false);
}

QCoro::Task<void> PingWindowState::delete_queued_response(std::string id) {
  QPointer<PingWindowState> self(this);
  auto done = co_await bound(self, provider_.delete_queued_response(std::move(id)));
  if (!done) {
    fail(done.error());
    co_return;
  }
  co_await load();
}

// ---- state ----

void PingWindowState::set_pending(std::vector<models::AgentNotification> pending) {
  pending_ = std::move(pending);
  // Signals even for an equal list, which makes QML read the rows again and refreshes their time
  // texts.
  emit pendingNotificationsChanged();
}

void PingWindowState::set_queue(std::vector<models::QueuedResponse> queue) {
  queue_ = std::move(queue);
  // The old rows may be running their own removal: they go once it is done.
  for (const auto& row : queue_rows_) {
    if (row) row->deleteLater();
  }
  queue_rows_.clear();
  for (const auto& item : queue_) {
    // The callback holds its own copy of the id, since `item` goes when the next load replaces
    // `queue_`.
    queue_rows_.emplace_back(new QueueItemRowState(
        item, clock_, sleeper_,
        [window = QPointer<PingWindowState>(this), id = item.id]() -> QCoro::Task<void> {
          if (!window) return window_state_steps::nothing_to_do();
          return window_state_steps::delete_from(window, id);
        },
        this));
  }
  emit queueItemsChanged();
}

void PingWindowState::set_selected(std::optional<models::AgentNotification> selected) {
  // Choosing the ping already open changes nothing, so a half-typed answer survives a second tap.
  if (selected == selected_) return;
  selected_ = std::move(selected);
  // Another ping gets a fresh form; a closed sheet forgets what was typed.
  if (selected_) {
    answer_sheet_.show(*selected_);
  } else {
    answer_sheet_.clear();
  }
  // Signalled last, so listeners find the form already matching the selection.
  emit selectedNotificationChanged();
}

void PingWindowState::set_error(std::optional<std::string> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
}

// The text is stored before the alert is raised, so the alert opens with its message in place.
// `load` does not come through here, as its alert depends on `has_loaded_`.
void PingWindowState::fail(const models::MarblewickError& error) {
  set_error(error.description());
  set_show_error_alert(true);
}

void PingWindowState::set_is_loading(bool loading) {
  if (loading == is_loading_) return;
  is_loading_ = loading;
  emit isLoadingChanged();
}

}  // namespace mw::views::ping
