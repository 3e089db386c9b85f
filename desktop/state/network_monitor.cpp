/*
 * Brings the source's path updates and wakes onto this object's thread through queued calls, and
 * reports a path only when it flips online or offline.
 */
#include "desktop/state/network_monitor.hpp"

#include <QMetaObject>

#include <utility>

#include "core/platform/thread_handoff.hpp"

namespace mw::state {

NetworkMonitor::NetworkMonitor(ReachabilitySource& source, StateChange on_state_change, Wake on_wake, QObject* parent)
    : QObject(parent), source_(source), on_state_change_(std::move(on_state_change)), on_wake_(std::move(on_wake)) {
  // Both queued to this object: whatever is still queued when it is
  // destroyed is dropped with it.
  source_.start(
      [this](PathStatus status) {
        QMetaObject::invokeMethod(this, platform::handed_over([this, status] { apply_path(status); }),
                                  Qt::QueuedConnection);
      },
      [this] {
        QMetaObject::invokeMethod(this, platform::handed_over([this] {
                                    if (on_wake_) on_wake_();
                                  }),
                                  Qt::QueuedConnection);
      });
}

// The source's handlers hold a bare pointer to this object, so they end before its members go.
NetworkMonitor::~NetworkMonitor() { source_.stop(); }

void NetworkMonitor::apply_path(PathStatus status) {
  const bool was_online = is_online_;
  // requiresConnection counts as offline, so moving to it from unsatisfied reports nothing.
  is_online_ = status == PathStatus::satisfied;
  // Starting online, a first satisfied path calls nothing; a first unsatisfied one calls (true,
  // false).
  if (is_online_ != was_online && on_state_change_) on_state_change_(was_online, is_online_);
}

}  // namespace mw::state
