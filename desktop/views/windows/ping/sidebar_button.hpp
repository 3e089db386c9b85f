#pragma once

// The "Pings" row of the main window's sidebar: a bell, the word and a
// badge with the number of pings waiting for an answer. It keeps no state
// but the count its owner sets.

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace mw::views::ping {

// "1" to "99", then "99+"; empty for no pending ping.
[[nodiscard]] std::string sidebar_badge_text(int pending_count);
// "Pings", or "Pings, <count> pending" with the full count.
[[nodiscard]] std::string sidebar_accessible_text(int pending_count);

class PingSidebarButton final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int pendingCount READ pending_count WRITE set_pending_count NOTIFY pendingCountChanged)
  Q_PROPERTY(bool badgeVisible READ badge_visible NOTIFY pendingCountChanged)
  Q_PROPERTY(QString badgeText READ badge_text NOTIFY pendingCountChanged)
  Q_PROPERTY(QString accessibleText READ accessible_text NOTIFY pendingCountChanged)
  Q_PROPERTY(QString label READ label CONSTANT)

 public:
  explicit PingSidebarButton(std::function<void()> action, QObject* parent = nullptr);

  [[nodiscard]] int pending_count() const noexcept { return pending_count_; }
  void set_pending_count(int count);
  [[nodiscard]] bool badge_visible() const noexcept { return pending_count_ >= 1; }
  [[nodiscard]] QString badge_text() const;
  [[nodiscard]] QString accessible_text() const;
  [[nodiscard]] static QString label() { return QStringLiteral("Pings"); }

  Q_INVOKABLE void click();

 signals:
  void pendingCountChanged();

 private:
  std::function<void()> action_;
  int pending_count_ = 0;
};

}  // namespace mw::views::ping
