/*
 * Lets a test drive a PingNotificationManager from both sides and read back what it did. A test
 * scripts the answers first, then calls manager(), which builds the manager on first use over the
 * two fakes, the clock and a config folder. Subscribing hands the manager's handlers to FakePings;
 * arrive() and report() call them as the channel would, and the fakes record requests in plain
 * vectors and counters. Coroutine resumptions travel through the Qt event loop, so settle() has to
 * run between an action and the expectations on its later effects.
 */
#pragma once

// A scripted ping service and a recording notification centre for the ping
// notification manager's tests, and the fixture that holds them with a
// manual clock whose sleeper lets the polling loop run one round per step.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFutureInterface>
#include <QThreadPool>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/services/notifications/notification_centre.hpp"
#include "desktop/services/ping/ping_operations.hpp"
#include "desktop/state/ping/ping_notification_manager.hpp"
#include "desktop/work/work_pool.hpp"
#include "tests/support/clock_sleeper.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::state::ping_test {

using services::CloudFailure;
using services::CloudResult;
using State = services::PingConnectionState::Kind;

// The connection failing as it does offline (-1009).
inline CloudFailure offline_failure() {
  // An answer failing with this is kept for later, where one failing with a refusal() is not. The
  // localized text is the part that shows up in the manager's messages and log lines.
  CloudFailure failure;
  failure.domain = services::FailureDomain::url_loading;
  failure.code = services::url_code::not_connected;
  failure.localized_description = "The Internet connection appears to be offline.";
  failure.full_description = "url_loading -1009 The Internet connection appears to be offline.";
  return failure;
}

// The backend refusing, as the ping service words it.
inline CloudFailure refusal(models::MarblewickErrorKind kind, std::string message) {
  // The shown text gains a prefix from the kind: network with "no route" reads "Network error: no
  // route" in the manager's message.
  return CloudFailure::of(models::MarblewickError{.kind = kind, .payload = std::move(message)});
}

inline CloudFailure already_answered() {
  return refusal(models::MarblewickErrorKind::invalidState, "Notification has already been responded to");
}

// Plays the backend and the channel at once. Each coroutine call is logged by name, with the id
// after a space where there is one, before its outcome is decided, so failed calls count too.
class FakePings final : public services::PingOperations {
 public:
  // ---- the script ----
  std::optional<CloudFailure> subscribe_failure;
  // Answers of fetch_pending_notifications, one per call; `pending` once
  // they are used up.
  std::deque<CloudResult<std::vector<models::AgentNotification>>> pending_answers;
  // Copied, never used up: polls that fall back to it find the same pings again, which is how a
  // test offers an already queued ping.
  std::vector<models::AgentNotification> pending;
  // By ping id, every time.
  std::map<std::string, CloudFailure> respond_failures;
  std::map<std::string, models::AgentNotification> stored;
  std::optional<CloudFailure> dismiss_failure;
  std::optional<CloudFailure> reconnect_failure;

  // ---- what happened ----
  services::PingHandlers handlers;
  // Entries read like "subscribe" or "respond p1"; count() compares the whole entry, so "respond"
  // alone matches nothing.
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, std::string>> responses;

  // Answers wait until release().
  void hold_responses() {
    gate_ = std::make_unique<QFutureInterface<void>>();
    gate_->reportStarted();
  }
  void release() {
    // Moved out first, so answers sent from here on find no gate and go straight through. Needs
    // hold_responses() before it, since the gate is dereferenced.
    auto gate = std::move(gate_);
    gate->reportFinished();
  }

  void report(State kind, std::optional<CloudFailure> error = std::nullopt) {
    // Stored before the handler runs, so a handler that asks connection_state() sees the state it
    // is being told about.
    state_ = services::PingConnectionState{.kind = kind, .error = std::move(error)};
    // Empty before subscribing and after unsubscribe(); then only the stored state changes.
    if (handlers.on_connection_state_change) handlers.on_connection_state_change(state_);
  }
  [[nodiscard]] std::size_t count(const std::string& call) const {
    return static_cast<std::size_t>(std::ranges::count(calls, call));
  }

  QCoro::Task<CloudResult<void>> subscribe_to_pings(services::PingHandlers given) override {
    calls.emplace_back("subscribe");
    handlers = std::move(given);
    // As the service does: the states of the join before it returns.
    report(State::connecting);
    if (subscribe_failure) {
      report(State::failed, subscribe_failure);
      co_return std::unexpected(*subscribe_failure);
    }
    // A join therefore shows twice, as a reported state and as a returned success; the manager has
    // to count it as one.
    report(State::connected);
    co_return CloudResult<void>{};
  }
  QCoro::Task<void> unsubscribe() override {
    calls.emplace_back("unsubscribe");
    handlers = {};
    state_ = {};
    co_return;
  }
  QCoro::Task<CloudResult<void>> reconnect() override {
    calls.emplace_back("reconnect");
    if (reconnect_failure) co_return std::unexpected(*reconnect_failure);
    report(State::connected);
    co_return CloudResult<void>{};
  }
  services::PingConnectionState connection_state() const override { return state_; }

  QCoro::Task<CloudResult<std::vector<models::AgentNotification>>> fetch_pending_notifications() override {
    calls.emplace_back("fetch_pending");
    if (pending_answers.empty()) co_return pending;
    auto answer = std::move(pending_answers.front());
    pending_answers.pop_front();
    co_return answer;
  }
  QCoro::Task<CloudResult<std::optional<models::AgentNotification>>> fetch_notification(std::string id) override {
    calls.push_back("fetch " + id);
    const auto found = stored.find(id);
    if (found == stored.end()) co_return std::optional<models::AgentNotification>{};
    co_return std::optional<models::AgentNotification>{found->second};
  }
  QCoro::Task<CloudResult<void>> respond(std::string notification_id, std::string response,
                                         std::optional<std::string> /*device_id*/) override {
    calls.push_back("respond " + notification_id);
    // Recorded before the gate, so a held answer is already visible to the test while its sender
    // still waits.
    responses.emplace_back(notification_id, response);
    if (gate_) {
      auto opened = gate_->future();
      co_await opened;
    }
    // Looked up after the wait, so a failure scripted while the answer is held still applies.
    const auto failure = respond_failures.find(notification_id);
    if (failure != respond_failures.end()) co_return std::unexpected(failure->second);
    co_return CloudResult<void>{};
  }
  QCoro::Task<CloudResult<void>> dismiss(std::string notification_id) override {
    calls.push_back("dismiss " + notification_id);
    if (dismiss_failure) co_return std::unexpected(*dismiss_failure);
    co_return CloudResult<void>{};
  }

 private:
  services::PingConnectionState state_;
  std::unique_ptr<QFutureInterface<void>> gate_;
};

class RecordingCentre final : public services::NotificationCentre {
 public:
  // The answer to the request and the status read later are scripted apart, so a test can let them
  // disagree.
  services::NotificationAuthorization authorization{.granted = true};
  services::NotificationAuthorizationStatus status = services::NotificationAuthorizationStatus::authorized;
  std::optional<models::MarblewickError> post_failure;

  std::vector<services::NotificationCategory> categories;
  int category_registrations = 0;
  int authorization_requests = 0;
  std::vector<services::NotificationRequest> posted;
  std::vector<std::string> removed;
  int removed_all = 0;
  services::NotificationResponseHandler handler;

  void set_categories(std::vector<services::NotificationCategory> given) override {
    categories = std::move(given);
    ++category_registrations;
  }
  QCoro::Task<services::NotificationAuthorization> request_authorization(
      services::NotificationAuthorizationOptions /*options*/) override {
    ++authorization_requests;
    co_return authorization;
  }
  QCoro::Task<services::NotificationAuthorizationStatus> authorization_status() override { co_return status; }
  QCoro::Task<services::NotificationPosting> post(services::NotificationRequest request) override {
    // Kept even when post_failure refuses it: posted lists attempts, not notifications on screen.
    // Removals do not shrink it either.
    posted.push_back(std::move(request));
    if (post_failure) co_return std::unexpected(*post_failure);
    co_return services::NotificationPosting{};
  }
  void remove_delivered(const std::vector<std::string>& identifiers) override {
    removed.insert(removed.end(), identifiers.begin(), identifiers.end());
  }
  void remove_all_delivered() override { ++removed_all; }
  void set_response_handler(services::NotificationResponseHandler given) override { handler = std::move(given); }

  [[nodiscard]] std::vector<std::string> posted_ids() const {
    std::vector<std::string> ids;
    for (const auto& request : posted) ids.push_back(request.identifier);
    return ids;
  }
};

// Runs what the event loop holds: the channel's calls, the resumptions of
// finished waits.
inline void settle() {
  // Several rounds, because handling one event can post the next: a finished wait resumes a
  // coroutine that may queue another call. Ten is a bound, not a wait; work finishing on another
  // thread needs qWaitFor.
  for (int round = 0; round < 10; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The manager over the fakes, its offline answers in a temporary folder.
class PingManagerFixture : public ::testing::Test {
 protected:
  ~PingManagerFixture() override {
    // Goes first, so that the manager ends its pause while the sleeper, the clock and the fakes it
    // refers to still exist.
    manager_.reset();
    // The polling loop's wait runs on a worker; it ends with the manager.
    EXPECT_TRUE(test::eventually([&] { return waits_.waiting() == 0; }));
    mw::work::work_pool().waitForDone();
    settle();
  }

  PingNotificationManager& manager() {
    // Built on first use, so a test can script the fakes or write the offline file beforehand.
    // After manager_.reset() the next call builds a fresh one over the same fakes, whose records
    // carry on.
    if (!manager_) {
      manager_ = std::make_unique<PingNotificationManager>(pings_, centre_, config_dir(), clock_, waits_);
    }
    return *manager_;
  }
  [[nodiscard]] std::filesystem::path config_dir() const { return dir_.path() / "config"; }

  [[nodiscard]] models::Date in(std::chrono::microseconds offset) const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now()) + offset;
  }
  [[nodiscard]] models::AgentNotification ping(const std::string& id, std::string message = "Deploy to production?",
                                               std::optional<std::string> input_type = std::nullopt,
                                               std::chrono::microseconds expires_in = std::chrono::minutes(10)) const {
    // Lives ten minutes by default, counted from the clock at the time of this call rather than at
    // arrival.
    models::AgentNotification notification;
    notification.id = id;
    notification.user_id = "user-1";
    notification.message = std::move(message);
    notification.created_at = in(std::chrono::microseconds(0));
    notification.expires_at = in(expires_in);
    notification.input_type = std::move(input_type);
    return notification;
  }

  // Started, joined and settled.
  void start() {
    manager().start();
    settle();
  }
  // A ping the channel reports as new.
  void arrive(const models::AgentNotification& notification) {
    // A failed ASSERT leaves only this helper; the test goes on after the call.
    ASSERT_TRUE(pings_.handlers.on_new) << "not subscribed";
    pings_.handlers.on_new(notification);
    settle();
  }
  [[nodiscard]] std::vector<std::string> queued_ids() {
    std::vector<std::string> ids;
    for (const auto& queued : manager().notification_queue()) ids.push_back(queued.id);
    return ids;
  }
  [[nodiscard]] std::vector<std::string> offline_ids() {
    std::vector<std::string> ids;
    for (const auto& entry : manager().offline_response_queue()) ids.push_back(entry.notification_id);
    return ids;
  }

  test::TempDir dir_;
  test::ManualClock clock_;
  test::ClockSleeper waits_{clock_};
  FakePings pings_;
  RecordingCentre centre_;
  // Declared last and so destroyed first, ahead of everything it refers to; the fixture's
  // destructor resets it earlier still.
  std::unique_ptr<PingNotificationManager> manager_;
};

}  // namespace mw::state::ping_test
