#pragma once

// The About pane: this build's version and build, a check with the update
// server, the product site's pages, and the two contact sheets (a bug
// report, a support request) over the shared feedback sheet, carrying the
// newest entries of the core's error log.
//
// A link opens only as an https address with a host; any other (an
// address that does not parse, plain http, a site left empty) is shown
// disabled and never reaches the opener.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/views/kit/bug_report_sheet.hpp"

namespace mw::platform {
class UrlOpener;
}
namespace mw::services {
class FeedbackService;
}
namespace mw::state {
class AppState;
class ErrorLogDataProvider;
}  // namespace mw::state

namespace mw::views::settings {

struct AboutPaneParts {
  // The update check's owner.
  state::AppState& state;
  // The error log the contact sheets attach (the state, as a rule).
  state::ErrorLogDataProvider& error_log;
  platform::UrlOpener& url_opener;
  // The product site's home page; its pages are below it.
  std::string product_site;
  // Sends the contact sheets' reports and describes this machine; none: a
  // send fails and the sheet says so.
  services::FeedbackService* feedback = nullptr;
  // The hosted backend's address, read at each check; none (or no
  // function): the update server this build names, which
  // MARBLEWICK_UPDATE_SERVER overrides.
  std::function<std::optional<std::string>()> project_url;
  // This build's texts; none or empty shows "Unknown".
  std::optional<std::string> version = built_version();
  std::optional<std::string> build = built_build();

  // What the build was configured with: the project's version, and the
  // build's own name when the build defines one.
  [[nodiscard]] static std::optional<std::string> built_version();
  [[nodiscard]] static std::optional<std::string> built_build();
};

class AboutPaneController final : public QObject {
  Q_OBJECT
  // clang-format off
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString build READ build CONSTANT)
  Q_PROPERTY(bool isCheckingForUpdates READ is_checking_for_updates NOTIFY isCheckingForUpdatesChanged)
  // Empty while there is none.
  Q_PROPERTY(QString updateStatusMessage READ update_status_message NOTIFY updateStatusMessageChanged)
  Q_PROPERTY(bool hasUpdateStatus READ has_update_status NOTIFY updateStatusMessageChanged)
  Q_PROPERTY(bool showErrorAlert READ show_error_alert WRITE set_show_error_alert NOTIFY showErrorAlertChanged)
  // Empty while there is none.
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  // "bugReport", "support", or empty while no contact sheet is open;
  // writing empty closes the sheet.
  Q_PROPERTY(QString activeContactSheet READ active_contact_sheet WRITE set_active_contact_sheet NOTIFY
                 activeContactSheetChanged)
  // The open contact sheet's state; null while none is open. A new one
  // replaces it when the error log's entries arrive.
  Q_PROPERTY(QObject* contactSheet READ contact_sheet NOTIFY contactSheetChanged)
  Q_PROPERTY(int recentErrorCount READ recent_error_count NOTIFY recentErrorsChanged)
  // The four links, in order: { key, title, symbol, address, enabled }.
  Q_PROPERTY(QVariantList links READ links CONSTANT)
  Q_PROPERTY(QString copyrightNotice READ copyright_notice CONSTANT)
  // clang-format on

 public:
  enum class ContactSheet : std::uint8_t { bug_report, support };

  struct Link {
    QString key;
    QString title;
    QString symbol;
    // The address as it opens; empty when it is refused.
    QString address;
  };

  static constexpr const char* unknown = "Unknown";
  static constexpr const char* channel = "stable";
  static constexpr int recent_error_limit = 20;
  static constexpr const char* no_feedback_service =
      "Sending a report needs Marblewick Cloud, which this copy of Marblewick is not set up to reach.";
  static constexpr const char* no_update_server = "This build has no update server, so it cannot check for updates.";

  explicit AboutPaneController(AboutPaneParts parts, QObject* parent = nullptr);
  ~AboutPaneController() override;
  AboutPaneController(const AboutPaneController&) = delete;
  AboutPaneController& operator=(const AboutPaneController&) = delete;

  [[nodiscard]] QString version() const { return version_; }
  [[nodiscard]] QString build() const { return build_; }
  [[nodiscard]] bool is_checking_for_updates() const noexcept { return is_checking_; }
  [[nodiscard]] QString update_status_message() const { return update_status_.value_or(QString()); }
  [[nodiscard]] bool has_update_status() const noexcept { return update_status_.has_value(); }
  [[nodiscard]] bool show_error_alert() const noexcept { return show_error_alert_; }
  void set_show_error_alert(bool show);
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] QString active_contact_sheet() const;
  void set_active_contact_sheet(const QString& name);
  [[nodiscard]] std::optional<ContactSheet> contact_sheet_case() const noexcept { return active_sheet_; }
  [[nodiscard]] QObject* contact_sheet() const;
  [[nodiscard]] kit::BugReportSheetModel* sheet_model() const { return sheet_.data(); }
  [[nodiscard]] const std::vector<models::ErrorLogEntry>& recent_errors() const noexcept { return recent_errors_; }
  [[nodiscard]] int recent_error_count() const noexcept { return static_cast<int>(recent_errors_.size()); }
  [[nodiscard]] QVariantList links() const;
  [[nodiscard]] const std::vector<Link>& link_list() const noexcept { return links_; }
  [[nodiscard]] static QString copyright_notice();

  // Nothing is loaded when the pane shows: the error log is read when a
  // contact sheet opens.
  Q_INVOKABLE void appear() {}
  // "Check for Updates"; does nothing while a check runs.
  Q_INVOKABLE void checkForUpdates();
  // A link by its key ("website", "documentation", "privacy", "terms");
  // a refused one does nothing.
  Q_INVOKABLE void openLink(const QString& key);
  Q_INVOKABLE void reportBug() { set_contact_sheet(ContactSheet::bug_report); }
  Q_INVOKABLE void getSupport() { set_contact_sheet(ContactSheet::support); }
  void set_contact_sheet(std::optional<ContactSheet> sheet);

  // The answers of the tasks the invokables start.
  void take_update_status(QString status);
  void take_update_failure(QString message);
  void take_recent_errors(std::vector<models::ErrorLogEntry> errors);

  // The running check, for tests that wait on it.
  [[nodiscard]] QCoro::Task<void> check_for_updates();

 signals:
  void isCheckingForUpdatesChanged();
  void updateStatusMessageChanged();
  void showErrorAlertChanged();
  void errorMessageChanged();
  void activeContactSheetChanged();
  void contactSheetChanged();
  void recentErrorsChanged();

 private:
  void set_checking(bool checking);
  void set_update_status(std::optional<QString> status);
  void set_error_message(std::optional<QString> message);
  // A sheet for the open case over the errors held now, keeping what was
  // typed into `typed_from`.
  void make_sheet(const kit::BugReportSheetModel* typed_from);
  void drop_sheet();

  AboutPaneParts parts_;
  QString version_;
  QString build_;
  std::string device_lines_;
  std::vector<Link> links_;
  bool is_checking_ = false;
  std::optional<QString> update_status_;
  bool show_error_alert_ = false;
  std::optional<QString> error_message_;
  std::optional<ContactSheet> active_sheet_;
  std::vector<models::ErrorLogEntry> recent_errors_;
  QPointer<kit::BugReportSheetModel> sheet_;
};

}  // namespace mw::views::settings
