#pragma once

// The keys an alert nobody asked for answers while the keyboard is not with
// it: `AlertKeys { item: someItem; listening: ...; onTabbed: ...; onEscaped:
// ... }` watches `item`'s window (followed when it moves). While listening
// it takes Tab and Shift+Tab (the user moving to the alert on purpose) and
// Escape (the way out the alert names) before any item sees them; every
// other key goes where it would go, into whatever the user is typing in. Of
// several listening at once, the one that began listening last is asked
// first, as the alert drawn on top.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace mw::kit {

class AlertKeys : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickItem* item READ item WRITE set_item NOTIFY itemChanged)
  Q_PROPERTY(bool listening READ listening WRITE set_listening NOTIFY listeningChanged)

 public:
  explicit AlertKeys(QObject* parent = nullptr);
  ~AlertKeys() override;
  AlertKeys(const AlertKeys&) = delete;
  AlertKeys& operator=(const AlertKeys&) = delete;

  [[nodiscard]] QQuickItem* item() const { return item_.data(); }
  void set_item(QQuickItem* item);
  [[nodiscard]] bool listening() const { return listening_; }
  void set_listening(bool listening);

 signals:
  void itemChanged();
  void listeningChanged();
  // Tab (`backwards` false) or Shift+Tab.
  void tabbed(bool backwards);
  void escaped();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Listens on the item's window now, or on none.
  void follow_window();

  QPointer<QQuickItem> item_;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection window_moves_;
  bool listening_ = false;
};

}  // namespace mw::kit
