#pragma once

// One queued auto-response in the ping window's queue: its message, how
// long it has left (refreshed once a minute) and its remove button.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <stop_token>
#include <string>

#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "desktop/models/agent_notifications.hpp"

namespace mw::views::ping {

// "Expired", "Expires in <n>m", "<n>h" or "<n>d" (whole units) from `now`;
// empty without an expiry.
[[nodiscard]] std::string queue_expiration_text(const models::QueuedResponse& item, models::Date now);

class QueueItemRowState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString expirationText READ expiration_text NOTIFY nowChanged)
  Q_PROPERTY(bool hasExpirationText READ has_expiration_text NOTIFY nowChanged)
  Q_PROPERTY(bool isDeleting READ is_deleting NOTIFY isDeletingChanged)
  Q_PROPERTY(bool removeEnabled READ remove_enabled NOTIFY isDeletingChanged)
  Q_PROPERTY(QString accessibleText READ accessible_text CONSTANT)
  Q_PROPERTY(QString removeAccessibleText READ remove_accessible_text CONSTANT)

 public:
  using Action = std::function<QCoro::Task<void>()>;
  static constexpr std::chrono::seconds tick_interval{60};

  // `clock` and `sleeper` outlive the row; without a sleeper the expiry
  // text only moves on `tick()`.
  QueueItemRowState(models::QueuedResponse item, const platform::Clock& clock, platform::Sleeper* sleeper,
                    Action on_delete, QObject* parent = nullptr);
  ~QueueItemRowState() override;

  [[nodiscard]] const models::QueuedResponse& item() const noexcept { return item_; }
  [[nodiscard]] QString id() const { return QString::fromStdString(item_.id); }
  [[nodiscard]] QString message() const { return QString::fromStdString(item_.message); }
  [[nodiscard]] QString expiration_text() const;
  [[nodiscard]] bool has_expiration_text() const { return item_.expires_at.has_value(); }
  [[nodiscard]] models::Date now() const noexcept { return now_; }
  [[nodiscard]] bool is_deleting() const noexcept { return is_deleting_; }
  [[nodiscard]] bool remove_enabled() const noexcept { return !is_deleting_; }
  [[nodiscard]] QString accessible_text() const;
  [[nodiscard]] static QString remove_accessible_text() { return QStringLiteral("Remove response"); }

  // The text's colour: expired at or after the expiry, read at the time of
  // asking rather than at the last tick.
  Q_INVOKABLE bool expiredNow() const;
  Q_INVOKABLE void remove();
  [[nodiscard]] QCoro::Task<void> remove_task();
  // Takes the current time as the row's `now`.
  void tick();

 signals:
  void nowChanged();
  void isDeletingChanged();

 private:
  static QCoro::Task<void> ticker(QPointer<QueueItemRowState> self, platform::Sleeper* sleeper, std::stop_token stop);
  static QCoro::Task<void> remove_run(QPointer<QueueItemRowState> self, Action on_delete);
  void set_is_deleting(bool deleting);

  models::QueuedResponse item_;
  const platform::Clock& clock_;
  Action on_delete_;
  models::Date now_;
  bool is_deleting_ = false;
  std::stop_source ticking_;
};

}  // namespace mw::views::ping
