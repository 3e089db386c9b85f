/*
 * Turns a pending count into the sidebar row's badge and spoken text, and passes clicks to the
 * owner's action. Both texts are worked out from the count when read, so one signal covers them.
 */
#include "desktop/views/windows/ping/sidebar_button.hpp"

#include <utility>

namespace mw::views::ping {

std::string sidebar_badge_text(int pending_count) {
  if (pending_count < 1) return {};
  // The cap is for the badge alone: 120 gives "99+" here but "Pings, 120 pending" when spoken.
  if (pending_count > 99) return "99+";
  return std::to_string(pending_count);
}

std::string sidebar_accessible_text(int pending_count) {
  if (pending_count == 0) return "Pings";
  return "Pings, " + std::to_string(pending_count) + " pending";
}

PingSidebarButton::PingSidebarButton(std::function<void()> action, QObject* parent)
    : QObject(parent), action_(std::move(action)) {}

void PingSidebarButton::set_pending_count(int count) {
  if (count == pending_count_) return;
  pending_count_ = count;
  emit pendingCountChanged();
}

QString PingSidebarButton::badge_text() const { return QString::fromStdString(sidebar_badge_text(pending_count_)); }

QString PingSidebarButton::accessible_text() const {
  return QString::fromStdString(sidebar_accessible_text(pending_count_));
}

void PingSidebarButton::click() {
  // Calling an empty std::function would throw.
  if (action_) action_();
}

}  // namespace mw::views::ping
