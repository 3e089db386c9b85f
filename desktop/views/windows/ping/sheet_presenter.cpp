/*
 * Mirrors the notification manager into the main window's answer sheet and keeps the count of
 * unexpired pings. The manager's signals drive it: follow_manager fills or clears the sheet and
 * sets visibility, while recount updates the count and sets one wake-up for the next expiry.
 * Answers and dismissals go back to the manager, and the sheet changes when the manager's signals
 * return. The manager is held through a QPointer, so each use tests it first.
 */
#include "desktop/views/windows/ping/sheet_presenter.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>
#include <utility>

namespace mw::views::ping {

PingSheetPresenter::PingSheetPresenter(state::PingNotificationManager& manager, const platform::Clock& clock,
                                       QObject* parent)
    : PingSheetPresenter(manager, clock, nullptr, parent) {}

PingSheetPresenter::PingSheetPresenter(state::PingNotificationManager& manager, const platform::Clock& clock,
                                       kit::ViewTimers& timers, QObject* parent)
    : PingSheetPresenter(manager, clock, &timers, parent) {}

// Both public constructors end here; null timers select the presenter's own QTimer.
PingSheetPresenter::PingSheetPresenter(state::PingNotificationManager& manager, const platform::Clock& clock,
                                       kit::ViewTimers* timers, QObject* parent)
    : QObject(parent),
      manager_(&manager),
      clock_(clock),
      timers_(timers),
      sheet_(
          clock, [manager = manager_](std::string text) { return respond_through(manager, std::move(text)); },
          [manager = manager_] {
            if (manager) manager->dismiss_current_notification();
          },
          this) {
  using Manager = state::PingNotificationManager;
  expiry_qt_timer_.setSingleShot(true);
  connect(&expiry_qt_timer_, &QTimer::timeout, this, &PingSheetPresenter::recount);
  connect(&manager, &Manager::notificationQueueChanged, this, [this] {
    follow_manager();
    recount();
  });
  connect(&manager, &Manager::showResponseSheetChanged, this, &PingSheetPresenter::follow_manager);
  connect(&manager, &Manager::responseErrorChanged, this, &PingSheetPresenter::responseErrorChanged);
  connect(&manager, &Manager::unsentAnswerChanged, this, &PingSheetPresenter::unsentAnswerChanged);
  // canAnswerAgain also depends on the current ping, so a queue change has to announce it too.
  connect(&manager, &Manager::notificationQueueChanged, this, &PingSheetPresenter::unsentAnswerChanged);
  // Signals report only later changes; these two calls pick up what the manager already holds.
  follow_manager();
  recount();
}

PingSheetPresenter::~PingSheetPresenter() {
  // The callback captures this, so it must not outlive the presenter. The QTimer is a member and
  // stops by itself.
  if (timers_ != nullptr) timers_->cancel(expiry_timer_);
}

QCoro::Task<void> PingSheetPresenter::respond_through(QPointer<state::PingNotificationManager> manager,
                                                      std::string text) {
  // The returned task ends as soon as the text is handed over; it does not wait for delivery.
  if (manager) manager->respond(std::move(text));
  co_return;
}

void PingSheetPresenter::set_visible(bool visible) {
  if (visible == visible_) return;
  // Only the manager opens the sheet; closing it from outside tells it.
  if (visible) return;
  if (manager_ && manager_->show_response_sheet()) manager_->set_show_response_sheet(false);
  // Called directly as well, so the sheet still closes when the manager is gone.
  follow_manager();
}

QString PingSheetPresenter::response_error() const {
  if (!manager_ || !manager_->response_error()) return {};
  return QString::fromStdString(*manager_->response_error());
}

// A ping counts only while its expiry is strictly later than now; at the exact moment of expiry it
// has dropped out.
int PingSheetPresenter::pending_count() const {
  if (!manager_) return 0;
  const auto now = clock_.wall_now();
  return static_cast<int>(std::ranges::count_if(
      manager_->notification_queue(), [now](const auto& notification) { return notification.expires_at > now; }));
}

QString PingSheetPresenter::unsent_answer() const {
  if (!manager_ || !manager_->unsent_answer()) return {};
  return QString::fromStdString(*manager_->unsent_answer());
}

bool PingSheetPresenter::can_answer_again() const {
  return manager_ && manager_->unsent_answer() && manager_->current_notification();
}

void PingSheetPresenter::answerAgain() {
  if (manager_) manager_->close_unsent_answer(true);
}

void PingSheetPresenter::closeUnsentAnswer() {
  if (manager_) manager_->close_unsent_answer(false);
}

void PingSheetPresenter::recount() {
  const int count = pending_count();
  if (count != last_count_) {
    last_count_ = count;
    emit pendingCountChanged();
  }
  // Any earlier wake-up is dropped first, so at most one is pending however often the queue
  // changes.
  if (timers_ != nullptr) {
    timers_->cancel(expiry_timer_);
    expiry_timer_ = {};
  }
  expiry_qt_timer_.stop();
  if (!manager_) return;
  // Nothing else changes when a ping expires: wake up then to count again.
  const auto now = clock_.wall_now();
  std::optional<models::Date> next;
  for (const auto& notification : manager_->notification_queue()) {
    if (notification.expires_at > now && (!next || notification.expires_at < *next)) next = notification.expires_at;
  }
  if (!next) return;
  // Rounded up so that the wake-up does not come before the expiry: 300 microseconds left gives 1
  // ms. Rounded down it would be 0 ms, and the recount would find the ping still waiting and start
  // again.
  const auto after = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
  if (timers_ != nullptr) {
    expiry_timer_ = timers_->start_once(after, [this] { recount(); });
  } else {
    // QTimer holds at most about 24 days; a later expiry is met by a recount then.
    expiry_qt_timer_.start(std::min(after, std::chrono::milliseconds(std::numeric_limits<int>::max())));
  }
}

// A wanted sheet without a current ping counts as hidden. The form is changed before
// visibleChanged goes out, so a view that opens on the signal finds it filled.
void PingSheetPresenter::follow_manager() {
  std::optional<models::AgentNotification> current;
  if (manager_ && manager_->show_response_sheet()) current = manager_->current_notification();
  if (current) {
    sheet_.show(*current);
  } else {
    sheet_.clear();
  }
  const bool visible = current.has_value();
  if (visible == visible_) return;
  visible_ = visible;
  emit visibleChanged();
}

}  // namespace mw::views::ping
