#include "desktop/views/kit/alert_keys.hpp"

#include <QEvent>
#include <QKeyEvent>

namespace mw::kit {

AlertKeys::AlertKeys(QObject* parent) : QObject(parent) {}

AlertKeys::~AlertKeys() {
  if (window_) window_->removeEventFilter(this);
}

void AlertKeys::set_item(QQuickItem* item) {
  if (item == item_) return;
  if (item_) disconnect(window_moves_);
  item_ = item;
  if (item_) window_moves_ = connect(item_, &QQuickItem::windowChanged, this, &AlertKeys::follow_window);
  follow_window();
  emit itemChanged();
}

void AlertKeys::set_listening(bool listening) {
  if (listening == listening_) return;
  listening_ = listening;
  follow_window();
  emit listeningChanged();
}

void AlertKeys::follow_window() {
  QQuickWindow* now = listening_ && item_ ? item_->window() : nullptr;
  if (now == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = now;
  // Installed as it begins to listen: the filter installed last runs first.
  if (window_) window_->installEventFilter(this);
}

bool AlertKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || !listening_ || event->type() != QEvent::KeyPress) {
    return QObject::eventFilter(watched, event);
  }
  const auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers chords = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (chords != Qt::NoModifier) return QObject::eventFilter(watched, event);
  switch (key->key()) {
    case Qt::Key_Tab:
      emit tabbed((key->modifiers() & Qt::ShiftModifier) != 0);
      return true;
    case Qt::Key_Backtab:
      emit tabbed(true);
      return true;
    case Qt::Key_Escape:
      emit escaped();
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace mw::kit
