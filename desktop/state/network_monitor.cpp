#include "desktop/state/network_monitor.hpp"

#include <QMetaObject>

#include <utility>

namespace mw::state {

NetworkMonitor::NetworkMonitor(ReachabilitySource& source, StateChange on_state_change, QObject* parent)
    : QObject(parent), source_(source), on_state_change_(std::move(on_state_change)) {
  source_.start([this](PathStatus status) {
    // Queued to this object: an update still queued when it is destroyed
    // is dropped with it.
    QMetaObject::invokeMethod(this, [this, status] { apply_path(status); }, Qt::QueuedConnection);
  });
}

NetworkMonitor::~NetworkMonitor() { source_.stop(); }

void NetworkMonitor::apply_path(PathStatus status) {
  const bool was_online = is_online_;
  is_online_ = status == PathStatus::satisfied;
  if (is_online_ != was_online && on_state_change_) on_state_change_(was_online, is_online_);
}

}  // namespace mw::state
