/*
 * Runs the ping settings screen: a stored on/off switch, and a test ping that is sent, then
 * answered or dismissed through TestPings. Setters emit their signal only when the value differs.
 * The answer sheet depends on two values, the test ping and the flag that presents it, so the
 * setter of either one calls follow_sheet. Two remembered ids, the ping answered and the ping
 * whose answer is out, decide whether closing the sheet also dismisses the ping in the cloud.
 */
#include "desktop/views/windows/ping/settings_state.hpp"

#include <QSettings>

#include <utility>

#include "desktop/services/ping/ping_service.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::views::ping {

using state::bound;

// ---- the ping service ----

state::ProviderTask<models::AgentNotification> ServiceTestPings::send_test_notification() {
  auto created = co_await service_.send_test_notification();
  co_return state::provider_result(std::move(created));
}

state::ProviderTask<void> ServiceTestPings::respond(std::string notification_id, std::string response) {
  auto done = co_await service_.respond(std::move(notification_id), std::move(response), std::nullopt);
  co_return state::provider_result(std::move(done));
}

state::ProviderTask<void> ServiceTestPings::dismiss(std::string notification_id) {
  auto done = co_await service_.dismiss(std::move(notification_id));
  co_return state::provider_result(std::move(done));
}

// ---- the screen ----

PingSettingsState::PingSettingsState(TestPings& pings, QSettings* preferences, const platform::Clock& clock,
                                     QObject* parent)
    : QObject(parent),
      pings_(pings),
      preferences_(preferences),
      answer_sheet_(
          clock,
          [self = QPointer<PingSettingsState>(this)](std::string response) {
            // The guard is passed by value into the coroutine's own frame, so the running task
            // does not lean on this lambda's captures.
            return answer_through(self, std::move(response));
          },
          [self = QPointer<PingSettingsState>(this)] {
            if (self) self->dismissTestResponse();
          },
          this) {}

QCoro::Task<void> PingSettingsState::answer_through(QPointer<PingSettingsState> self, std::string response) {
  if (!self) co_return;
  co_await self->respond_to_test(std::move(response));
}

void PingSettingsState::follow_sheet() {
  if (show_test_response_ && test_notification_) {
    answer_sheet_.show(*test_notification_);
  } else {
    answer_sheet_.clear();
  }
}

// On unless switched off: a missing key reads as true, the same as the in-memory start value.
bool PingSettingsState::ping_enabled() const {
  if (preferences_ == nullptr) return ping_enabled_in_memory_;
  return preferences_->value(QLatin1String(ping_enabled_key), true).toBool();
}

void PingSettingsState::set_ping_enabled(bool enabled) {
  if (enabled == ping_enabled()) return;
  if (preferences_ == nullptr) {
    ping_enabled_in_memory_ = enabled;
  } else {
    preferences_->setValue(QLatin1String(ping_enabled_key), enabled);
    // Writes the change out now instead of leaving it to a later pass of the event loop.
    preferences_->sync();
  }
  emit pingEnabledChanged();
}

QString PingSettingsState::test_notification_id() const {
  return test_notification_ ? QString::fromStdString(test_notification_->id) : QString();
}

void PingSettingsState::set_show_test_response(bool show) {
  if (show == show_test_response_) return;
  show_test_response_ = show;
  // The sheet is brought into line before the signal, so a listener that reads it finds the new
  // state.
  follow_sheet();
  emit showTestResponseChanged();
}

QString PingSettingsState::error_message() const {
  return error_message_ ? QString::fromStdString(*error_message_) : QString();
}

QString PingSettingsState::error_alert_message() const {
  return error_message_ && !error_message_->empty() ? QString::fromStdString(*error_message_)
                                                    : QStringLiteral("An unknown error occurred.");
}

void PingSettingsState::set_show_error(bool show) {
  if (show == show_error_) return;
  show_error_ = show;
  emit showErrorChanged();
}

// Dropping the task does not cancel it: a QCoro task starts at once and runs on by itself.
void PingSettingsState::sendTestPing() { (void)send_test_ping(); }

void PingSettingsState::respondToTest(const QString& response) { (void)respond_to_test(response.toStdString()); }

void PingSettingsState::dismissTestResponse() { (void)dismiss_test_response(); }

QCoro::Task<void> PingSettingsState::send_test_ping() {
  QPointer<PingSettingsState> self(this);
  // One test ping at a time: a second call while the first is out ends here and sends nothing.
  if (is_testing_ping_) co_return;
  set_is_testing_ping(true);
  set_error_message(std::nullopt);
  auto created = co_await bound(self, pings_.send_test_notification());
  if (created) {
    // The ping is stored before the sheet is presented; the other way round, an earlier test ping
    // still held would be shown for a moment.
    set_test_notification(std::move(*created));
    set_show_test_response(true);
  } else {
    // An earlier test ping, and its sheet, are left as they were.
    set_error_message(created.error().description());
    set_show_error(true);
  }
  set_is_testing_ping(false);
}

QCoro::Task<void> PingSettingsState::respond_to_test(std::string response) {
  QPointer<PingSettingsState> self(this);
  if (!test_notification_) co_return;
  // Copied because the stored ping may be replaced or reset while the answer is out.
  std::string id = test_notification_->id;
  answering_id_ = id;
  auto done = co_await bound(self, pings_.respond(id, std::move(response)));
  // Clears only its own mark. If ping A's answer is still out when ping B is answered, the mark
  // already holds B, and A's return must leave it.
  if (answering_id_ == id) answering_id_.reset();
  // Refusals (expired, answered elsewhere, offline) are not shown.
  if (done) answered_id_ = std::move(id);
}

// The id has to be taken before the ping is reset below. An empty mark differs from every id, so a
// ping never answered is dismissed in the cloud; one whose answer failed has no mark left and is
// dismissed too.
QCoro::Task<void> PingSettingsState::dismiss_test_response() {
  std::optional<std::string> id;
  // An answer on its way counts as given: a dismissal must not overtake it.
  if (test_notification_ && answered_id_ != test_notification_->id && answering_id_ != test_notification_->id)
    id = test_notification_->id;
  // The screen closes before the cloud is asked, so a slow or refused dismissal does not hold the
  // sheet open. No member is used after that wait.
  set_show_test_response(false);
  set_test_notification(std::nullopt);
  // A test ping closed unanswered would otherwise wait in the cloud, and
  // in the ping window, until it expires. Its refusal is not shown.
  if (id) (void)co_await pings_.dismiss(std::move(*id));
}

void PingSettingsState::set_is_testing_ping(bool testing) {
  if (testing == is_testing_ping_) return;
  is_testing_ping_ = testing;
  emit isTestingPingChanged();
}

void PingSettingsState::set_test_notification(std::optional<models::AgentNotification> notification) {
  if (notification == test_notification_) return;
  test_notification_ = std::move(notification);
  follow_sheet();
  emit testNotificationChanged();
}

void PingSettingsState::set_error_message(std::optional<std::string> message) {
  if (message == error_message_) return;
  error_message_ = std::move(message);
  emit errorMessageChanged();
}

}  // namespace mw::views::ping
