#pragma once

// The bug report sheet's state: the three texts the person types, the
// device information the report carries, the switch that leaves the error
// log out, and the send with its answers.
//
// The kit knows neither the report's form nor where it goes. The caller
// words the device information (its device lines and, when given entries,
// their excerpt, exactly as its sender will send them); the sheet shows
// that text and hands the same text to the send action, so what is sent is
// what was shown.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "desktop/models/error.hpp"

namespace mw::kit {

// What one send carries: the three typed texts, trimmed, and the device
// information as the sheet shows it.
struct BugReportTexts {
  QString email;
  QString subject;
  QString description;
  QString device_information;

  friend bool operator==(const BugReportTexts&, const BugReportTexts&) = default;
};

// The device information of a report carrying `errors` (none: the device
// lines alone), as it will be sent.
using DeviceInformationAction = std::function<QString(std::span<const models::ErrorLogEntry> errors)>;
// Sends one report; none once it was delivered, else the failure's own
// description, shown as it is.
using BugReportSendAction = std::function<QCoro::Task<std::optional<QString>>(BugReportTexts texts)>;

struct BugReportSheetSetup {
  // The signed-in person's address: the e-mail field starts with it and
  // cannot be edited.
  std::optional<QString> user_email;
  // The error log's recent entries; none or empty: nothing to attach.
  std::optional<std::vector<models::ErrorLogEntry>> recent_errors;
  QString title;
  QString subtitle;
  QString send_button_label;
  QString success_title;
  DeviceInformationAction device_information;
  BugReportSendAction on_send;
  std::function<void()> on_dismiss;
  // Why no report can be sent from here: the sheet says it at once, in
  // place of a form that could not be sent.
  std::optional<QString> unavailable;
};

class BugReportSheetModel final : public QObject {
  Q_OBJECT
  // clang-format off
  Q_PROPERTY(QString email READ email WRITE set_email NOTIFY emailChanged)
  Q_PROPERTY(QString subject READ subject WRITE set_subject NOTIFY subjectChanged)
  Q_PROPERTY(QString description READ description WRITE set_description NOTIFY descriptionChanged)
  Q_PROPERTY(bool emailEditable READ email_editable CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
  Q_PROPERTY(QString successTitle READ success_title CONSTANT)
  // "Sending..." while a send runs, else the caller's label.
  Q_PROPERTY(QString sendLabel READ send_label NOTIFY isSendingChanged)
  Q_PROPERTY(bool isSending READ is_sending NOTIFY isSendingChanged)
  // Empty while there is none.
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(bool showSuccess READ show_success NOTIFY showSuccessChanged)
  Q_PROPERTY(bool isValid READ is_valid NOTIFY validityChanged)
  Q_PROPERTY(bool canSend READ can_send NOTIFY canSendChanged)
  // Whether there are entries the switch could leave out, and how many.
  Q_PROPERTY(bool hasRecentErrors READ has_recent_errors CONSTANT)
  Q_PROPERTY(int recentErrorCount READ recent_error_count CONSTANT)
  // The switch: whether the error log goes along. On at first.
  Q_PROPERTY(bool includeErrors READ include_errors WRITE set_include_errors NOTIFY includeErrorsChanged)
  // The line saying what goes along.
  Q_PROPERTY(QString attachmentNote READ attachment_note NOTIFY includeErrorsChanged)
  // The device information exactly as it will be sent.
  Q_PROPERTY(QString preview READ preview NOTIFY includeErrorsChanged)
  // Empty while a report can be sent.
  Q_PROPERTY(QString unavailableReason READ unavailable_reason CONSTANT)
  // clang-format on

 public:
  static constexpr const char* sending_label = "Sending...";

  explicit BugReportSheetModel(BugReportSheetSetup setup, QObject* parent = nullptr);
  ~BugReportSheetModel() override = default;
  BugReportSheetModel(const BugReportSheetModel&) = delete;
  BugReportSheetModel& operator=(const BugReportSheetModel&) = delete;

  [[nodiscard]] QString email() const { return email_; }
  void set_email(const QString& email);
  [[nodiscard]] QString subject() const { return subject_; }
  void set_subject(const QString& subject);
  [[nodiscard]] QString description() const { return description_; }
  void set_description(const QString& description);
  [[nodiscard]] bool email_editable() const noexcept { return !setup_.user_email.has_value(); }
  [[nodiscard]] QString title() const { return setup_.title; }
  [[nodiscard]] QString subtitle() const { return setup_.subtitle; }
  [[nodiscard]] QString success_title() const { return setup_.success_title; }
  [[nodiscard]] QString send_label() const;
  [[nodiscard]] bool is_sending() const noexcept { return is_sending_; }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool show_success() const noexcept { return show_success_; }
  // Address, subject and description not blank, and an "@" in the address
  // as typed.
  [[nodiscard]] bool is_valid() const;
  [[nodiscard]] bool can_send() const {
    return !setup_.unavailable && !is_sending_ && !show_success_ && is_valid();
  }
  [[nodiscard]] QString unavailable_reason() const { return setup_.unavailable.value_or(QString()); }
  [[nodiscard]] bool has_recent_errors() const noexcept { return !errors().empty(); }
  [[nodiscard]] int recent_error_count() const noexcept { return static_cast<int>(errors().size()); }
  [[nodiscard]] bool include_errors() const noexcept { return include_errors_; }
  void set_include_errors(bool include);
  [[nodiscard]] QString attachment_note() const;
  [[nodiscard]] QString preview() const { return preview_; }

  // Sends the report, unless the form is not valid or a send runs; ends
  // when the send action has answered. The texts are read as it starts.
  QCoro::Task<void> send_report();
  // The send button and the Return key.
  Q_INVOKABLE void send();
  // Cancel (not while sending) and Done.
  Q_INVOKABLE void dismiss();

 signals:
  void emailChanged();
  void subjectChanged();
  void descriptionChanged();
  void isSendingChanged();
  void errorMessageChanged();
  void showSuccessChanged();
  void validityChanged();
  void canSendChanged();
  void includeErrorsChanged();

 private:
  [[nodiscard]] std::span<const models::ErrorLogEntry> errors() const noexcept;
  // The action and the texts are the task's own: it runs to its end even
  // when the sheet goes meanwhile.
  static QCoro::Task<void> deliver(QPointer<BugReportSheetModel> self, BugReportSendAction send, BugReportTexts texts);
  void compose_preview();
  void set_text(QString& field, const QString& text, void (BugReportSheetModel::*changed)());
  void set_sending(bool sending);
  void set_error(std::optional<QString> error);

  BugReportSheetSetup setup_;
  QString email_;
  QString subject_;
  QString description_;
  bool is_sending_ = false;
  std::optional<QString> error_message_;
  bool show_success_ = false;
  bool include_errors_ = true;
  QString preview_;
};

}  // namespace mw::kit
