#pragma once

// The sheet in which the user writes an auto-response for the next ping.
// The text is the window's: it survives a failed add and the window
// empties it before each opening. Adding and closing are the window's
// actions; the sheet only guards them.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <string>

namespace mw::views::ping {

// `text` without white space and line breaks (Unicode's White_Space) at
// either end.
[[nodiscard]] std::string trimmed_message(const std::string& text);

class QueueAddSheetState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString message READ message WRITE set_message NOTIFY messageChanged)
  Q_PROPERTY(bool canAdd READ can_add NOTIFY messageChanged)
  Q_PROPERTY(bool isAdding READ is_adding NOTIFY isAddingChanged)
  Q_PROPERTY(bool addEnabled READ add_enabled NOTIFY stateChanged)
  Q_PROPERTY(bool cancelEnabled READ cancel_enabled NOTIFY isAddingChanged)
  Q_PROPERTY(QString addButtonText READ add_button_text NOTIFY isAddingChanged)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
  Q_PROPERTY(QString fieldHint READ field_hint CONSTANT)
  Q_PROPERTY(QString infoText READ info_text CONSTANT)
  Q_PROPERTY(QString warningText READ warning_text CONSTANT)
  Q_PROPERTY(QString cancelText READ cancel_text CONSTANT)

 public:
  using AddAction = std::function<QCoro::Task<void>()>;

  QueueAddSheetState(AddAction on_add, std::function<void()> on_dismiss, QObject* parent = nullptr);

  [[nodiscard]] QString message() const { return QString::fromStdString(message_); }
  [[nodiscard]] const std::string& message_text() const noexcept { return message_; }
  void set_message(const QString& message);
  [[nodiscard]] bool can_add() const { return !trimmed_message(message_).empty(); }
  [[nodiscard]] bool is_adding() const noexcept { return is_adding_; }
  [[nodiscard]] bool add_enabled() const { return can_add() && !is_adding_; }
  [[nodiscard]] bool cancel_enabled() const noexcept { return !is_adding_; }
  [[nodiscard]] QString add_button_text() const {
    return is_adding_ ? QStringLiteral("Adding...") : QStringLiteral("Add");
  }
  [[nodiscard]] static QString title() { return QStringLiteral("Add Response"); }
  [[nodiscard]] static QString subtitle() { return QStringLiteral("Queue a message to auto-reply to your next ping"); }
  [[nodiscard]] static QString placeholder() { return QStringLiteral("Your response"); }
  [[nodiscard]] static QString field_hint() { return QStringLiteral("Enter the auto-response message"); }
  [[nodiscard]] static QString info_text() { return QStringLiteral("This will auto-reply when you receive a ping."); }
  // An auto-response does not read the question it answers.
  [[nodiscard]] static QString warning_text() {
    return QStringLiteral("The next ping is answered with this message, whatever it asks. It expires after one hour.");
  }
  [[nodiscard]] static QString cancel_text() { return QStringLiteral("Cancel"); }

  // The add button and the field's Return: nothing while the text is blank
  // or an add runs.
  Q_INVOKABLE void submit();
  [[nodiscard]] QCoro::Task<void> submit_task();
  Q_INVOKABLE void cancel();

 signals:
  void messageChanged();
  void isAddingChanged();
  void stateChanged();

 private:
  static QCoro::Task<void> add_run(QPointer<QueueAddSheetState> self, AddAction on_add);
  void set_is_adding(bool adding);

  AddAction on_add_;
  std::function<void()> on_dismiss_;
  std::string message_;
  bool is_adding_ = false;
};

}  // namespace mw::views::ping
