#include "desktop/views/windows/ping/sheet_presenter.hpp"

#include <utility>

namespace mw::views::ping {

PingSheetPresenter::PingSheetPresenter(state::PingNotificationManager& manager, const platform::Clock& clock,
                                       QObject* parent)
    : QObject(parent),
      manager_(&manager),
      sheet_(
          clock, [manager = manager_](std::string text) { return respond_through(manager, std::move(text)); },
          [manager = manager_] {
            if (manager) manager->dismiss_current_notification();
          },
          this) {
  using Manager = state::PingNotificationManager;
  connect(&manager, &Manager::notificationQueueChanged, this, [this] {
    follow_manager();
    emit pendingCountChanged();
  });
  connect(&manager, &Manager::showResponseSheetChanged, this, &PingSheetPresenter::follow_manager);
  connect(&manager, &Manager::responseErrorChanged, this, &PingSheetPresenter::responseErrorChanged);
  follow_manager();
}

QCoro::Task<void> PingSheetPresenter::respond_through(QPointer<state::PingNotificationManager> manager,
                                                      std::string text) {
  if (manager) manager->respond(std::move(text));
  co_return;
}

void PingSheetPresenter::set_visible(bool visible) {
  if (visible == visible_) return;
  // Only the manager opens the sheet; closing it from outside tells it.
  if (visible) return;
  if (manager_ && manager_->show_response_sheet()) manager_->set_show_response_sheet(false);
  follow_manager();
}

QString PingSheetPresenter::response_error() const {
  if (!manager_ || !manager_->response_error()) return {};
  return QString::fromStdString(*manager_->response_error());
}

int PingSheetPresenter::pending_count() const {
  return manager_ ? static_cast<int>(manager_->notification_queue().size()) : 0;
}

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
