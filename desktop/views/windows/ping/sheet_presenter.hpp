#pragma once

// The main window's answer sheet: the ping the notification manager shows,
// while the manager wants the sheet shown. A different current ping gets a
// fresh form; the answer and the dismissal go through the manager, whose
// queue then closes the sheet or moves it on to the next ping.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <string>

#include "core/platform/clock.hpp"
#include "desktop/state/ping/ping_notification_manager.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/windows/ping/answer_sheet.hpp"

namespace mw::views::ping {

class PingSheetPresenter final : public QObject {
  Q_OBJECT
  // Set false when the sheet is closed from outside (the window's close).
  Q_PROPERTY(bool visible READ visible WRITE set_visible NOTIFY visibleChanged)
  Q_PROPERTY(mw::views::ping::AnswerSheet* sheet READ sheet CONSTANT)
  // Why the last answer was refused or failed; empty when none.
  Q_PROPERTY(QString responseError READ response_error NOTIFY responseErrorChanged)
  // Pings waiting for an answer and not yet expired, for the sidebar's
  // badge; it drops when a ping expires, the queue unchanged.
  Q_PROPERTY(int pendingCount READ pending_count NOTIFY pendingCountChanged)
  // An answer given in a notification that did not arrive, for the window's
  // notice; empty when none.
  Q_PROPERTY(QString unsentAnswer READ unsent_answer NOTIFY unsentAnswerChanged)
  // Whether a ping waits that the notice's Answer Again would open.
  Q_PROPERTY(bool canAnswerAgain READ can_answer_again NOTIFY unsentAnswerChanged)

 public:
  // `manager` and `clock` outlive the presenter. The next expiry is met on
  // a Qt timer.
  PingSheetPresenter(state::PingNotificationManager& manager, const platform::Clock& clock, QObject* parent = nullptr);
  // The same, the next expiry met on `timers` (which outlive it).
  PingSheetPresenter(state::PingNotificationManager& manager, const platform::Clock& clock, kit::ViewTimers& timers,
                     QObject* parent = nullptr);
  ~PingSheetPresenter() override;
  PingSheetPresenter(const PingSheetPresenter&) = delete;
  PingSheetPresenter& operator=(const PingSheetPresenter&) = delete;

  [[nodiscard]] bool visible() const noexcept { return visible_; }
  void set_visible(bool visible);
  [[nodiscard]] AnswerSheet* sheet() noexcept { return &sheet_; }
  [[nodiscard]] QString response_error() const;
  [[nodiscard]] int pending_count() const;
  [[nodiscard]] QString unsent_answer() const;
  [[nodiscard]] bool can_answer_again() const;
  // The notice answered: the sheet opened on the waiting pings, or not.
  Q_INVOKABLE void answerAgain();
  Q_INVOKABLE void closeUnsentAnswer();

 signals:
  void visibleChanged();
  void responseErrorChanged();
  void pendingCountChanged();
  void unsentAnswerChanged();

 private:
  // The manager checks the text and delivers it in a task of its own.
  PingSheetPresenter(state::PingNotificationManager& manager, const platform::Clock& clock, kit::ViewTimers* timers,
                     QObject* parent);
  static QCoro::Task<void> respond_through(QPointer<state::PingNotificationManager> manager, std::string text);
  void follow_manager();
  // The count again, and a wake-up at the next expiry.
  void recount();

  QPointer<state::PingNotificationManager> manager_;
  const platform::Clock& clock_;
  kit::ViewTimers* timers_ = nullptr;
  kit::TimerHandle expiry_timer_;
  QTimer expiry_qt_timer_;
  int last_count_ = 0;
  AnswerSheet sheet_;
  bool visible_ = false;
};

}  // namespace mw::views::ping
