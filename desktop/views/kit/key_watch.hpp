#pragma once

// Tells QML that a key was pressed in a window, whichever item takes it:
// `KeyWatch { item: someItem; onPressed: ... }` watches `item`'s window (the
// window it is in now, followed when it moves). Nothing is taken from the
// key; it goes where it would go.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace mw::kit {

class KeyWatch : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickItem* item READ item WRITE set_item NOTIFY itemChanged)

 public:
  explicit KeyWatch(QObject* parent = nullptr);
  ~KeyWatch() override;
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

  [[nodiscard]] QQuickItem* item() const { return item_.data(); }
  void set_item(QQuickItem* item);

 signals:
  void itemChanged();
  void pressed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void follow_window();

  QPointer<QQuickItem> item_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection window_moves_;
};

}  // namespace mw::kit
