#pragma once

// The kit gallery's bug report page: the bug report sheet over the feedback
// service, with this machine's description and the recent errors it is
// given. The sheet shows the device information as the service words it
// and the service sends that same text; after Done or Cancel a fresh sheet
// takes its place.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/services/feedback_service.hpp"
#include "desktop/views/kit/bug_report_sheet.hpp"

namespace mw::shell {

class BugReportGallery final : public QObject {
  Q_OBJECT
  // The sheet on show; never null.
  Q_PROPERTY(QObject* sheet READ sheet NOTIFY sheetChanged)

 public:
  // `feedback` outlives the gallery. `user_email`: the signed-in person's.
  BugReportGallery(services::FeedbackService& feedback, std::vector<models::ErrorLogEntry> recent_errors,
                   std::optional<QString> user_email = std::nullopt, QObject* parent = nullptr);
  ~BugReportGallery() override = default;
  BugReportGallery(const BugReportGallery&) = delete;
  BugReportGallery& operator=(const BugReportGallery&) = delete;

  [[nodiscard]] QObject* sheet() const { return sheet_.data(); }
  [[nodiscard]] kit::BugReportSheetModel* sheet_model() const { return sheet_.data(); }

  // The device information of a report carrying `errors`, as the service
  // will send it: its device lines and their excerpt.
  [[nodiscard]] static QString device_information(const std::string& device_lines,
                                                  std::span<const models::ErrorLogEntry> errors);

 signals:
  void sheetChanged();

 private:
  // Sends exactly the texts the sheet shows.
  static QCoro::Task<std::optional<QString>> send(services::FeedbackService* feedback, kit::BugReportTexts texts);
  void make_sheet();

  services::FeedbackService& feedback_;
  std::vector<models::ErrorLogEntry> recent_errors_;
  std::optional<QString> user_email_;
  // Read once: the machine does not change while the gallery is open.
  std::string device_lines_;
  // A child of this object.
  QPointer<kit::BugReportSheetModel> sheet_;
};

}  // namespace mw::shell
