/*
 * Backs the settings pane that shows the build's texts, checks for updates, opens site pages and
 * hosts one contact sheet at a time. The links are worked out once in the constructor. An update
 * check runs as a coroutine whose answer comes back through the take_ methods, which set the state
 * and signal QML. Opening a sheet shows it at once over the errors already held, then reads the
 * error log; the answer builds a new sheet model and carries the typed text over. Sheets call back
 * into the pane to send and to dismiss.
 */
#include "desktop/views/settings/about/about_pane_controller.hpp"

#include <QUrl>
#include <QVariantMap>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <utility>

#include "core/platform/url_opener.hpp"
#include "desktop/services/feedback_service.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/core_error_kinds.hpp"
#include "desktop/state/providers/provider_support.hpp"
#include "desktop/state/providers/service_providers.hpp"
#include "desktop/views/kit/bug_report_sheet.hpp"
#include "desktop/views/kit/https_address.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::views::settings {

using state::bound;

namespace about_pane {
namespace {

using Self = QPointer<AboutPaneController>;

// Cloned from the default logger on first use, so a default logger set later is not picked up
// here.
spdlog::logger& about_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("AboutPane");
  return *logger;
}

QString shown_or_unknown(const std::optional<std::string>& text) {
  if (!text || text->empty()) return QString::fromUtf8(AboutPaneController::unknown);
  return QString::fromStdString(*text);
}

struct LinkPage {
  const char* key;
  const char* title;
  const char* symbol;
  const char* path;
};

// The paths are appended to the site, which has lost its trailing slashes by then; the empty path
// is the home page itself. openLink finds a page by its key.
constexpr std::array link_pages{
    LinkPage{"website", "Website", "globe", ""},
    LinkPage{"documentation", "Documentation", "book", "/docs"},
    LinkPage{"privacy", "Privacy Policy", "hand.raised", "/infopages/privacy"},
    LinkPage{"terms", "Terms of Service", "doc.text", "/infopages/terms"},
};

// The address the opener is given, or empty: only https with a host opens.
QString opened_address(const QString& text) {
  if (text.isEmpty()) return {};
  // Strict parsing makes a malformed address invalid instead of repairing it, so it is refused
  // below.
  const QUrl url(text, QUrl::StrictMode);
  if (!kit::is_https_address(url)) return {};
  return url.toString(QUrl::FullyEncoded);
}

struct SheetTexts {
  const char* title;
  const char* subtitle;
  const char* send_label;
  const char* success_title;
};

SheetTexts texts_of(AboutPaneController::ContactSheet sheet) {
  if (sheet == AboutPaneController::ContactSheet::bug_report) {
    return {"Report a Bug", "Help us improve by describing the issue you encountered.", "Send Report",
            "Bug Report Sent"};
  }
  return {"Get Support", "Describe your question or issue and we'll get back to you.", "Send Request",
          "Support Request Sent"};
}

// The device information as the feedback service composes it, so what the
// sheet shows is what is sent.
QString device_information(const std::string& device_lines, std::span<const models::ErrorLogEntry> errors) {
  std::vector<daemon::ErrorLogEntry> entries;
  entries.reserve(errors.size());
  for (const models::ErrorLogEntry& error : errors) {
    entries.push_back(daemon::ErrorLogEntry{.timestamp = error.timestamp,
                                            .error_type = error.error_type,
                                            .message = error.message,
                                            .context = error.context});
  }
  std::optional<std::string> lines;
  if (!device_lines.empty()) lines = device_lines;
  // Only the device information is read back from this report, so the three typed texts are left
  // blank.
  const services::PreparedBugReport report =
      services::FeedbackService::prepare_bug_report({}, {}, {}, std::move(lines), entries);
  return QString::fromStdString(report.request().device_info.value_or(std::string()));
}

// The answer is the failure text to show; no value means the report was sent. The service is held
// as a plain pointer across the wait, so it must outlive the send.
QCoro::Task<std::optional<QString>> send_report(services::FeedbackService* feedback, kit::BugReportTexts texts) {
  if (feedback == nullptr) co_return QString::fromUtf8(AboutPaneController::no_feedback_service);
  // The errors are inside the shown text already: none are added.
  services::PreparedBugReport report = services::FeedbackService::prepare_bug_report(
      texts.email.toStdString(), texts.subject.toStdString(), texts.description.toStdString(),
      texts.device_information.toStdString());
  const services::CloudResult<void> sent = co_await feedback->send_bug_report(std::move(report));
  if (sent) co_return std::nullopt;
  const QString shown = QString::fromUtf8(kit::UserFriendlyError::message(sent.error().to_error()));
  co_return shown;
}

// The code after the wait uses self without a check, so it counts on bound to resume it only while
// the pane lives.
QCoro::Task<void> load_recent_errors(Self self, state::ErrorLogDataProvider* log) {
  auto read = co_await bound(self, log->recent_errors(AboutPaneController::recent_error_limit));
  if (!read) {
    // Silent by design: the sheet then attaches nothing.
    about_log().info("Could not read the error log: {}", read.error().description());
    // An empty list also replaces entries kept from an earlier load, and a sheet still being
    // filled in is rebuilt without them.
    self->take_recent_errors({});
    co_return;
  }
  self->take_recent_errors(std::move(*read));
}

}  // namespace
}  // namespace about_pane

std::optional<std::string> AboutPaneParts::built_version() { return std::string(MW_VERSION); }

std::optional<std::string> AboutPaneParts::built_build() {
#ifdef MW_BUILD
  return std::string(MW_BUILD);
#else
  return std::nullopt;
#endif
}

// The two texts read parts_, not the parameter, which has been moved from by then. This needs
// parts_ to stay declared before version_ and build_.
AboutPaneController::AboutPaneController(AboutPaneParts parts, QObject* parent)
    : QObject(parent),
      parts_(std::move(parts)),
      version_(about_pane::shown_or_unknown(parts_.version)),
      build_(about_pane::shown_or_unknown(parts_.build)) {
  // Surrounding spaces and all trailing slashes go, so a site ending in "//" joined with "/docs"
  // has a single slash between them.
  QString site = QString::fromStdString(parts_.product_site).trimmed();
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  for (const about_pane::LinkPage& page : about_pane::link_pages) {
    const QString address = site.isEmpty() ? QString() : about_pane::opened_address(site + QLatin1String(page.path));
    if (address.isEmpty())
      about_pane::about_log().warn("The {} link is not an https address and stays disabled", page.key);
    // A refused page is still listed, with an empty address, so the list keeps its length and
    // order and QML can show the link disabled.
    links_.push_back({.key = QLatin1String(page.key),
                      .title = QLatin1String(page.title),
                      .symbol = QLatin1String(page.symbol),
                      .address = address});
  }
}

AboutPaneController::~AboutPaneController() = default;

void AboutPaneController::set_show_error_alert(bool show) {
  if (show_error_alert_ == show) return;
  show_error_alert_ = show;
  emit showErrorAlertChanged();
}

QString AboutPaneController::active_contact_sheet() const {
  if (!active_sheet_) return {};
  return *active_sheet_ == ContactSheet::bug_report ? QStringLiteral("bugReport") : QStringLiteral("support");
}

// Any name other than the two known ones closes the sheet, not just the empty one.
void AboutPaneController::set_active_contact_sheet(const QString& name) {
  if (name == QStringLiteral("bugReport")) {
    set_contact_sheet(ContactSheet::bug_report);
  } else if (name == QStringLiteral("support")) {
    set_contact_sheet(ContactSheet::support);
  } else {
    set_contact_sheet(std::nullopt);
  }
}

QObject* AboutPaneController::contact_sheet() const { return sheet_.data(); }

QVariantList AboutPaneController::links() const {
  QVariantList list;
  for (const Link& link : links_) {
    list.push_back(QVariantMap{{QStringLiteral("key"), link.key},
                               {QStringLiteral("title"), link.title},
                               {QStringLiteral("symbol"), link.symbol},
                               {QStringLiteral("address"), link.address},
                               {QStringLiteral("enabled"), !link.address.isEmpty()}});
  }
  return list;
}

QString AboutPaneController::copyright_notice() {
  return QStringLiteral("\u00A9 2026 Marblewick. All rights reserved.");
}

// Dropping the task does not stop the check: a QCoro task starts at once and runs on without its
// handle.
void AboutPaneController::checkForUpdates() { (void)check_for_updates(); }

QCoro::Task<void> AboutPaneController::check_for_updates() {
  // The button is disabled meanwhile; a second call is no second check.
  if (is_checking_) co_return;
  about_pane::Self self(this);
  // Set before the first wait, so a second call made while this one is suspended returns at the
  // top. The old status goes too, so it is not shown beside a running check.
  set_checking(true);
  set_update_status(std::nullopt);
  std::string server;
  // Both the function and its answer may be missing; either way the server text stays empty.
  if (parts_.project_url) {
    if (auto url = parts_.project_url()) server = std::move(*url);
  }
  state::AppState& state = parts_.state;
  auto checked = co_await bound(self, state.check_for_updates(std::move(server), channel));
  if (checked) {
    self->take_update_status(QString::fromStdString(*checked));
    co_return;
  }
  // Told apart before the general translation, so that a build without an update server gets its
  // own sentence.
  if (state::is_no_update_server(checked.error())) {
    self->take_update_failure(QString::fromUtf8(no_update_server));
    co_return;
  }
  const models::MarblewickError error = state::provider_error(checked.error());
  self->take_update_failure(QString::fromUtf8(kit::UserFriendlyError::message(error)));
}

void AboutPaneController::take_update_status(QString status) {
  // The status is in place before the check is reported as over, so a handler of that change
  // already reads the new text.
  set_update_status(std::move(status));
  set_checking(false);
}

// The message is set before the alert is raised, so the alert opens with this failure's text.
// Clearing the checking flag is needed here as well, or no later check could start.
void AboutPaneController::take_update_failure(QString message) {
  set_error_message(std::move(message));
  set_show_error_alert(true);
  set_checking(false);
}

void AboutPaneController::openLink(const QString& key) {
  const auto found = std::ranges::find(links_, key, &Link::key);
  // An unknown key is ignored just as a refused link is.
  if (found == links_.end()) return;
  if (found->address.isEmpty()) return;
  const auto opened = parts_.url_opener.open_url(found->address.toStdString());
  // A failed opening reaches only the log; the pane's error alert is not raised.
  if (!opened) {
    about_pane::about_log().warn("Could not open the {} link: {}", key.toStdString(), *opened.error().text());
  }
}

void AboutPaneController::set_contact_sheet(std::optional<ContactSheet> sheet) {
  // Asking for the sheet that is already open changes nothing, so the text typed into it survives
  // a second press. Going from one case to the other starts a blank sheet.
  if (active_sheet_ == sheet) return;
  active_sheet_ = sheet;
  if (!sheet) {
    drop_sheet();
    emit activeContactSheetChanged();
    return;
  }
  // Opens over the entries of the last load until this one answers.
  make_sheet(nullptr);
  // Signalled after the model exists, so a view that reacts by reading contactSheet finds the new
  // one. The log is read last, because its answer may rebuild this sheet.
  emit activeContactSheetChanged();
  (void)about_pane::load_recent_errors(about_pane::Self(this), &parts_.error_log);
}

void AboutPaneController::take_recent_errors(std::vector<models::ErrorLogEntry> errors) {
  // With a limit of 20, a list of 23 loses its first 3 entries and keeps the last 20. The check
  // also keeps the subtraction below from reaching before the start of a shorter list.
  if (errors.size() > static_cast<std::size_t>(recent_error_limit)) {
    // The newest are last.
    errors.erase(errors.begin(), errors.end() - recent_error_limit);
  }
  recent_errors_ = std::move(errors);
  emit recentErrorsChanged();
  // A sheet that is sending or done keeps what it showed.
  if (sheet_ && !sheet_->is_sending() && !sheet_->show_success()) make_sheet(sheet_.data());
}

void AboutPaneController::make_sheet(const kit::BugReportSheetModel* typed_from) {
  // The texts depend on the open case, which is read without a check further down.
  if (!active_sheet_) return;
  // Collected for the first sheet and kept for the pane's later ones; an empty result is asked for
  // again next time.
  if (device_lines_.empty()) {
    device_lines_ = parts_.feedback != nullptr ? parts_.feedback->collect_device_info()
                                               : services::FeedbackService::describe_device();
  }
  const about_pane::SheetTexts texts = about_pane::texts_of(*active_sheet_);
  std::optional<std::vector<models::ErrorLogEntry>> errors;
  // With no errors held, the sheet is given no list at all instead of an empty one.
  if (!recent_errors_.empty()) errors = recent_errors_;
  about_pane::Self self(this);
  kit::BugReportSheetSetup setup{
      .user_email = std::nullopt,
      .recent_errors = std::move(errors),
      .title = QString::fromUtf8(texts.title),
      .subtitle = QString::fromUtf8(texts.subtitle),
      .send_button_label = QString::fromUtf8(texts.send_label),
      .success_title = QString::fromUtf8(texts.success_title),
      .device_information =
          [lines = device_lines_](std::span<const models::ErrorLogEntry> entries) {
            // The lines are captured by copy, so composing the text does not depend on the pane.
            return about_pane::device_information(lines, entries);
          },
      .on_send = [feedback = parts_.feedback](
                     kit::BugReportTexts sent) { return about_pane::send_report(feedback, std::move(sent)); },
      .on_dismiss =
          [self] {
            // Dismissal goes through the same path as closing from QML, so the open case and the
            // model are cleared together. The guarded pointer makes a late call do nothing once
            // the pane is gone.
            if (self) self->set_contact_sheet(std::nullopt);
          },
      .unavailable = std::nullopt,
  };
  // A missing service and one that cannot send look the same to the user, and the sheet learns of
  // it before anything is typed.
  if (parts_.feedback == nullptr || !parts_.feedback->can_send()) {
    setup.unavailable = QString::fromUtf8(no_feedback_service);
  }
  // The pane is the parent, so a sheet still open when the pane is destroyed goes with it.
  auto* sheet = new kit::BugReportSheetModel(std::move(setup), this);
  // Carries over what the user entered when the error log answers after typing has begun. The
  // error entries themselves are not copied: they come from the new list.
  if (typed_from != nullptr) {
    sheet->set_email(typed_from->email());
    sheet->set_subject(typed_from->subject());
    sheet->set_description(typed_from->description());
    sheet->set_include_errors(typed_from->include_errors());
  }
  // The old model is deleted from the event loop, not here, since typed_from may be that very
  // model and its caller may still use it.
  if (sheet_) sheet_->deleteLater();
  sheet_ = sheet;
  emit contactSheetChanged();
}

void AboutPaneController::drop_sheet() {
  if (!sheet_) return;
  // Its own dismissal may be what ends it.
  sheet_->deleteLater();
  // Cleared before the signal, so contactSheet reads null although the object lives until the
  // event loop deletes it.
  sheet_.clear();
  emit contactSheetChanged();
}

void AboutPaneController::set_checking(bool checking) {
  if (is_checking_ == checking) return;
  is_checking_ = checking;
  emit isCheckingForUpdatesChanged();
}

void AboutPaneController::set_update_status(std::optional<QString> status) {
  // No status and an empty status differ here: both read as an empty message, but only the second
  // makes hasUpdateStatus true.
  if (update_status_ == status) return;
  update_status_ = std::move(status);
  emit updateStatusMessageChanged();
}

void AboutPaneController::set_error_message(std::optional<QString> message) {
  // The same failure twice in a row sends no signal from here; the alert flag is what brings the
  // alert back.
  if (error_message_ == message) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

}  // namespace mw::views::settings
