#pragma once

// The sheet in which one ping is answered: which answer form the ping gets,
// and what every form shares. A form sends exactly one response text through
// the presenter's respond action per press of its send control, shows the
// ping as plain text, and never closes itself: the presenter does.
//
// The sheet keeps one form per ping: showing the same ping again keeps what
// the user typed or picked, and the ping's defaults are applied once, when
// its form is made.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/clock.hpp"
#include "desktop/models/agent_notifications.hpp"

namespace mw::views::ping {

// Delivers one response text; it raises nothing and reports nothing back.
using RespondAction = std::function<QCoro::Task<void>(std::string response)>;
// Closes the sheet without answering.
using DismissAction = std::function<void()>;

enum class AnswerKind { plain, confirmation, choice, multi_select, text, secure_text, questions };

// The form for the ping's input type, compared exactly; none or any other
// text is the plain form.
[[nodiscard]] AnswerKind answer_kind_for(const models::AgentNotification& notification);
// "plain", "confirmation", "choice", "multi_select", "text", "secure_text"
// or "questions".
[[nodiscard]] QString answer_kind_name(AnswerKind kind);

// The options a form lists: options_data when present, even empty, else
// options, else none.
[[nodiscard]] std::vector<std::string> listed_options(const models::AgentNotification& notification);
[[nodiscard]] QStringList to_qt(const std::vector<std::string>& texts);

// What every answer form shares: the ping's texts, the expiry, the state of
// a response in flight and the dismiss action.
class AnswerForm : public QObject {
  Q_OBJECT
  // clang-format off
  Q_PROPERTY(QString notificationId READ notification_id CONSTANT)
  Q_PROPERTY(bool hasTitle READ has_title CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(bool isResponding READ is_responding NOTIFY isRespondingChanged)
  // Read at each change of the form, and on refresh().
  Q_PROPERTY(bool isExpired READ is_expired NOTIFY changed)
  Q_PROPERTY(QString expiryNotice READ expiry_notice CONSTANT)
  // The send control's label: "Sending..." while a response is in flight.
  Q_PROPERTY(QString sendLabel READ send_label NOTIFY isRespondingChanged)
  // clang-format on

 public:
  ~AnswerForm() override = default;
  AnswerForm(const AnswerForm&) = delete;
  AnswerForm& operator=(const AnswerForm&) = delete;

  [[nodiscard]] const models::AgentNotification& notification() const noexcept { return notification_; }
  [[nodiscard]] QString notification_id() const { return QString::fromStdString(notification_.id); }
  [[nodiscard]] bool has_title() const noexcept { return notification_.title.has_value(); }
  [[nodiscard]] QString title() const { return QString::fromStdString(notification_.title.value_or("")); }
  [[nodiscard]] QString message() const { return QString::fromStdString(notification_.message); }
  [[nodiscard]] bool is_responding() const noexcept { return is_responding_; }
  [[nodiscard]] bool is_expired() const;
  [[nodiscard]] static QString expiry_notice() { return QStringLiteral("This notification has expired"); }
  [[nodiscard]] QString send_label() const;

  // Closes the sheet without answering; usable while a response is in
  // flight and after the ping expired.
  Q_INVOKABLE void dismiss();
  // The view is drawn again: what follows the time is read again.
  Q_INVOKABLE void refresh() { emit changed(); }

 signals:
  void isRespondingChanged();
  // Anything the form shows may have changed.
  void changed();

 protected:
  AnswerForm(models::AgentNotification notification, const platform::Clock& clock, RespondAction respond,
             DismissAction dismiss, QString idle_send_label, QObject* parent);

  // Starts sending `response` unless a response is in flight or the ping
  // has expired; whether it started.
  bool start_send(std::string response);
  // After the respond action returned, with the form still there.
  virtual void response_delivered() {}

 private:
  static QCoro::Task<void> deliver(QPointer<AnswerForm> self, RespondAction respond, std::string response);
  void set_responding(bool responding);

  models::AgentNotification notification_;
  const platform::Clock& clock_;
  RespondAction respond_;
  DismissAction dismiss_;
  QString idle_send_label_;
  bool is_responding_ = false;
};

// The sheet's content for the ping the presenter shows.
class AnswerSheet final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString kind READ kind NOTIFY formChanged)
  Q_PROPERTY(mw::views::ping::AnswerForm* form READ form NOTIFY formChanged)

 public:
  // `clock` outlives the sheet.
  AnswerSheet(const platform::Clock& clock, RespondAction respond, DismissAction dismiss, QObject* parent = nullptr);

  // Shows `notification`: the same ping (by id) keeps its form as it is, a
  // different one gets a fresh form with its defaults applied.
  void show(const models::AgentNotification& notification);
  // No ping: the form goes.
  void clear();

  [[nodiscard]] AnswerForm* form() const noexcept { return form_; }
  // Empty while no ping is shown.
  [[nodiscard]] QString kind() const;
  [[nodiscard]] std::optional<AnswerKind> answer_kind() const noexcept { return kind_; }

 signals:
  void formChanged();

 private:
  void drop_form();

  const platform::Clock& clock_;
  RespondAction respond_;
  DismissAction dismiss_;
  QPointer<AnswerForm> form_;
  std::optional<AnswerKind> kind_;
};

}  // namespace mw::views::ping
