/*
 * Keeps one bug report sheet on show over the feedback service. The constructor collects the
 * device lines once and builds the first sheet, which then calls back into two static helpers:
 * `device_information` for the text it shows and `send` when the user submits it. Both go through
 * `prepare_bug_report`, so the shown and the sent text are composed in one place. A dismissed
 * sheet calls `make_sheet` again, which puts a new one in its place and emits `sheetChanged`.
 */
#include "desktop/app/bug_report_gallery.hpp"

#include <utility>

#include "core/daemon/error_log.hpp"

namespace mw::shell {

BugReportGallery::BugReportGallery(services::FeedbackService& feedback,
                                   std::vector<models::ErrorLogEntry> recent_errors, std::optional<QString> user_email,
                                   QObject* parent)
    : QObject(parent),
      feedback_(feedback),
      recent_errors_(std::move(recent_errors)),
      user_email_(std::move(user_email)),
      device_lines_(feedback.collect_device_info()) {
  make_sheet();
}

QString BugReportGallery::device_information(const std::string& device_lines,
                                             std::span<const models::ErrorLogEntry> errors) {
  std::vector<daemon::ErrorLogEntry> entries;
  entries.reserve(errors.size());
  for (const models::ErrorLogEntry& error : errors) {
    entries.push_back(daemon::ErrorLogEntry{.timestamp = error.timestamp,
                                            .error_type = error.error_type,
                                            .message = error.message,
                                            .context = error.context});
  }
  // The service's own composition, so the preview is the text it sends.
  const services::PreparedBugReport report =
      services::FeedbackService::prepare_bug_report({}, {}, {}, device_lines, entries);
  // A report without device information gives an empty string, not a failure.
  return QString::fromStdString(report.request().device_info.value_or(std::string()));
}

QCoro::Task<std::optional<QString>> BugReportGallery::send(services::FeedbackService* feedback,
                                                           kit::BugReportTexts texts) {
  // The errors are inside the shown text already: none are added.
  services::PreparedBugReport report = services::FeedbackService::prepare_bug_report(
      texts.email.toStdString(), texts.subject.toStdString(), texts.description.toStdString(),
      texts.device_information.toStdString());
  const services::CloudResult<void> sent = co_await feedback->send_bug_report(std::move(report));
  // An empty optional means sent; a string is the failure's description. Being static, the
  // coroutine holds no gallery, only the service, which must outlive the request.
  if (sent) co_return std::nullopt;
  co_return QString::fromStdString(sent.error().to_error().description());
}

void BugReportGallery::make_sheet() {
  // After a dismissal this runs inside the old sheet's own `on_dismiss` callback, so deleting the
  // sheet here directly would destroy the closure still running; `deleteLater` waits for the event
  // loop.
  if (sheet_) sheet_->deleteLater();
  services::FeedbackService* const feedback = &feedback_;
  kit::BugReportSheetSetup setup{
      .user_email = user_email_,
      .recent_errors = recent_errors_,
      .title = QStringLiteral("Report a Bug"),
      .subtitle = QStringLiteral("Tell us what went wrong"),
      .send_button_label = QStringLiteral("Send Report"),
      .success_title = QStringLiteral("Report Sent"),
      .device_information =
          [lines = device_lines_](std::span<const models::ErrorLogEntry> errors) {
            return device_information(lines, errors);
          },
      .on_send = [feedback](kit::BugReportTexts texts) { return send(feedback, std::move(texts)); },
      // The page shows a fresh sheet once this one is done with.
      .on_dismiss = [this] { make_sheet(); },
  };
  sheet_ = new kit::BugReportSheetModel(std::move(setup), this);
  emit sheetChanged();
}

}  // namespace mw::shell
