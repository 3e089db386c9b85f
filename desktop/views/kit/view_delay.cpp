/*
 * Keeps at most one wait pending on the view timers and turns its end into signals. The stored
 * handle is also the running state, so starting, stopping, firing and destruction all go through
 * setting or clearing it.
 */
#include "desktop/views/kit/view_delay.hpp"

#include <QPointer>

#include <chrono>

namespace mw::kit {
namespace {

ViewTimers* qml_timers_override = nullptr;

}  // namespace

ViewTimers& qml_view_timers() { return qml_timers_override != nullptr ? *qml_timers_override : QtViewTimers::shared(); }

void set_qml_view_timers(ViewTimers* timers) { qml_timers_override = timers; }

ViewDelay::ViewDelay(QObject* parent) : QObject(parent) {}

ViewDelay::~ViewDelay() { cancel_pending(); }

void ViewDelay::set_interval(int milliseconds) {
  if (interval_ == milliseconds) return;
  interval_ = milliseconds;
  emit intervalChanged();
}

void ViewDelay::start() {
  const bool was_running = running();
  cancel_pending();
  ViewTimers& timers = qml_view_timers();
  QPointer<ViewDelay> self(this);
  // Kept so that a cancel reaches the timers holding this wait, even if set_qml_view_timers has
  // switched since.
  pending_on_ = &timers;
  pending_ = timers.start_once(std::chrono::milliseconds(interval_), [self] {
    if (!self) return;
    // Cleared before the signals, so a handler of triggered reads running as false and can call
    // start() without its new handle being wiped.
    self->pending_ = {};
    self->pending_on_ = nullptr;
    emit self->runningChanged();
    emit self->triggered();
  });
  if (!was_running) emit runningChanged();
}

void ViewDelay::stop() {
  if (!running()) return;
  cancel_pending();
  emit runningChanged();
}

void ViewDelay::cancel_pending() {
  if (pending_ && pending_on_ != nullptr) pending_on_->cancel(pending_);
  pending_ = {};
  pending_on_ = nullptr;
}

}  // namespace mw::kit
