/*
 * Carries a report form from editing through sending to an error or a success. The text setters go
 * through set_text, which also announces a change of validity; send_report takes the trimmed texts
 * and the current preview and passes them to deliver, which may outlive the model. The preview is
 * composed at construction and again when the error switch moves. Once show_success_ is set
 * nothing resets it, so can_send stays false from then on.
 */
#include "desktop/views/kit/bug_report_sheet.hpp"

#include <utility>

namespace mw::kit {

BugReportSheetModel::BugReportSheetModel(BugReportSheetSetup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)) {
  // The sheet is made as it comes on screen: the address as given, untrimmed.
  if (setup_.user_email) email_ = *setup_.user_email;
  compose_preview();
}

void BugReportSheetModel::set_email(const QString& email) {
  // The signed-in person's address stays theirs.
  if (!email_editable()) return;
  set_text(email_, email, &BugReportSheetModel::emailChanged);
}

void BugReportSheetModel::set_subject(const QString& subject) {
  set_text(subject_, subject, &BugReportSheetModel::subjectChanged);
}

void BugReportSheetModel::set_description(const QString& description) {
  set_text(description_, description, &BugReportSheetModel::descriptionChanged);
}

QString BugReportSheetModel::send_label() const {
  return is_sending_ ? QString::fromLatin1(sending_label) : setup_.send_button_label;
}

bool BugReportSheetModel::is_valid() const {
  // Beyond blankness only the "@" is tested: "a@" passes, "a" does not.
  return !email_.trimmed().isEmpty() && !subject_.trimmed().isEmpty() && !description_.trimmed().isEmpty() &&
         email_.contains(QLatin1Char('@'));
}

void BugReportSheetModel::set_include_errors(bool include) {
  if (include == include_errors_) return;
  include_errors_ = include;
  // Composed before the signal, because the preview property is announced by includeErrorsChanged
  // too and would otherwise be read stale.
  compose_preview();
  emit includeErrorsChanged();
}

QString BugReportSheetModel::attachment_note() const {
  // What the note says goes along is what the preview holds.
  if (has_recent_errors() && include_errors_) {
    return QStringLiteral("Device info and %1 recent error(s) will be included.").arg(recent_error_count());
  }
  return QStringLiteral("Device info will be included automatically.");
}

QCoro::Task<void> BugReportSheetModel::send_report() {
  if (!can_send() || !setup_.on_send) co_return;
  set_error(std::nullopt);
  // From here can_send is false, so a second call made during the send returns at the check above.
  set_sending(true);
  BugReportTexts texts{.email = email_.trimmed(),
                       .subject = subject_.trimmed(),
                       .description = description_.trimmed(),
                       .device_information = preview_};
  // No member is touched after this await, as the model may be gone by then; deliver reaches it
  // only through the QPointer.
  co_await deliver(QPointer<BugReportSheetModel>(this), setup_.on_send, std::move(texts));
}

// The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
void BugReportSheetModel::send() { send_report(); }

void BugReportSheetModel::dismiss() {
  if (is_sending_ && !show_success_) return;
  if (setup_.on_dismiss) setup_.on_dismiss();
}

std::span<const models::ErrorLogEntry> BugReportSheetModel::errors() const noexcept {
  // The span views the vector inside setup_, so it must not be kept beyond the model's life.
  if (!setup_.recent_errors) return {};
  return *setup_.recent_errors;
}

QCoro::Task<void> BugReportSheetModel::deliver(QPointer<BugReportSheetModel> self, BugReportSendAction send,
                                               BugReportTexts texts) {
  std::optional<QString> failure = co_await send(std::move(texts));
  if (!self) co_return;
  if (failure) {
    self->set_error(std::move(failure));
    self->set_sending(false);
    co_return;
  }
  self->set_sending(false);
  self->show_success_ = true;
  emit self->showSuccessChanged();
  // canSend also depends on show_success_, which changed after set_sending gave its own signal, so
  // it is announced again.
  emit self->canSendChanged();
}

void BugReportSheetModel::compose_preview() {
  const std::span<const models::ErrorLogEntry> attached =
      include_errors_ ? errors() : std::span<const models::ErrorLogEntry>{};
  preview_ = setup_.device_information ? setup_.device_information(attached) : QString();
}

void BugReportSheetModel::set_text(QString& field, const QString& text, void (BugReportSheetModel::*changed)()) {
  if (field == text) return;
  // Taken before the assignment, as is_valid reads the fields themselves. With the other fields
  // filled, an address going from "a" to "a@" flips it and sends both signals.
  const bool was_valid = is_valid();
  field = text;
  emit(this->*changed)();
  if (is_valid() != was_valid) {
    emit validityChanged();
    emit canSendChanged();
  }
}

void BugReportSheetModel::set_sending(bool sending) {
  if (sending == is_sending_) return;
  is_sending_ = sending;
  emit isSendingChanged();
  emit canSendChanged();
}

void BugReportSheetModel::set_error(std::optional<QString> error) {
  if (error == error_message_) return;
  error_message_ = std::move(error);
  emit errorMessageChanged();
}

}  // namespace mw::kit
