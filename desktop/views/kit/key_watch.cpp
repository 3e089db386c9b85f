/*
 * Keeps one event filter on the window that holds the watched item, moving it when the item or its
 * window changes. QPointer members turn null when their object is destroyed, so a dead window is
 * not touched.
 */
#include "desktop/views/kit/key_watch.hpp"

#include <QEvent>

namespace mw::kit {

KeyWatch::KeyWatch(QObject* parent) : QObject(parent) {}

KeyWatch::~KeyWatch() {
  if (window_) window_->removeEventFilter(this);
}

void KeyWatch::set_item(QQuickItem* item) {
  if (item == item_) return;
  if (item_) disconnect(window_moves_);
  item_ = item;
  if (item_) window_moves_ = connect(item_, &QQuickItem::windowChanged, this, &KeyWatch::follow_window);
  follow_window();
  emit itemChanged();
}

void KeyWatch::follow_window() {
  QQuickWindow* now = item_ ? item_->window() : nullptr;
  if (now == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = now;
  if (window_) window_->installEventFilter(this);
}

bool KeyWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::KeyPress) emit pressed();
  // The base returns false, so the key press travels on.
  return QObject::eventFilter(watched, event);
}

}  // namespace mw::kit
