/*
 * Passes the ping window's calls to the ping service and turns the outcomes into the provider's
 * result type. The methods are coroutines of one shape: a null service ends the call at once with
 * an authentication error; otherwise the service's task goes to bound with a guarded pointer to
 * this object and the state_gone() error, and a failure is converted by provider_error or
 * provider_result. Nothing is kept here between calls.
 */
#include "desktop/state/ping/ping_answers.hpp"

#include <QPointer>

#include <utility>

#include "desktop/services/ping/ping_service.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/providers/provider_support.hpp"
#include "desktop/state/settings_cache.hpp"

namespace mw::state {
namespace ping_answers_steps {

// Without the cloud nobody is signed in to it.
models::MarblewickError no_ping_service() { return {models::MarblewickErrorKind::authentication, "Not logged in"}; }

}  // namespace ping_answers_steps

PingAnswers::PingAnswers(services::PingService* pings, const SettingsCache& settings, QObject* parent)
    : QObject(parent), pings_(pings), settings_(settings) {}

// A failed fetch comes back as an error, so an empty list means that the fetch succeeded with
// nothing pending.
ProviderTask<std::vector<models::AgentNotification>> PingAnswers::pending_notifications() {
  if (pings_ == nullptr) co_return std::unexpected(ping_answers_steps::no_ping_service());
  // Turns null when this object is destroyed, which can happen while the coroutine waits.
  QPointer<PingAnswers> self(this);
  auto pending = co_await bound(self, pings_->fetch_pending_notifications(), std::unexpected(state_gone()));
  if (!pending) co_return std::unexpected(provider_error(pending.error()));
  std::vector<models::AgentNotification> notifications = std::move(*pending);
  co_return notifications;
}

// The strings are taken by value so that they live in the coroutine's frame across the wait. The
// device id is read from the settings at each call, so an answer given after the device registered
// carries the id held by then.
ProviderTask<void> PingAnswers::respond(std::string notification_id, std::string response) {
  if (pings_ == nullptr) co_return std::unexpected(ping_answers_steps::no_ping_service());
  QPointer<PingAnswers> self(this);
  // The answer names this device, as the ping's row records it.
  auto done =
      co_await bound(self, pings_->respond(std::move(notification_id), std::move(response), settings_.device_id()),
                     std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

ProviderTask<void> PingAnswers::dismiss(std::string notification_id) {
  if (pings_ == nullptr) co_return std::unexpected(ping_answers_steps::no_ping_service());
  QPointer<PingAnswers> self(this);
  auto done = co_await bound(self, pings_->dismiss(std::move(notification_id)), std::unexpected(state_gone()));
  // Success carries no value to unwrap, so the whole outcome is converted in one step.
  co_return provider_result(std::move(done));
}

// Returns the entry as the service hands it back, not one built here from the message. An absent
// `expires_at` is passed on as it is.
ProviderTask<models::QueuedResponse> PingAnswers::queue_response(std::string message,
                                                                 std::optional<models::Date> expires_at) {
  if (pings_ == nullptr) co_return std::unexpected(ping_answers_steps::no_ping_service());
  QPointer<PingAnswers> self(this);
  auto queued = co_await bound(self, pings_->add_queued_response(std::move(message), std::move(expires_at)),
                               std::unexpected(state_gone()));
  if (!queued) co_return std::unexpected(provider_error(queued.error()));
  models::QueuedResponse added = std::move(*queued);
  co_return added;
}

ProviderTask<std::vector<models::QueuedResponse>> PingAnswers::queued_responses() {
  if (pings_ == nullptr) co_return std::unexpected(ping_answers_steps::no_ping_service());
  QPointer<PingAnswers> self(this);
  auto queued = co_await bound(self, pings_->fetch_queued_responses(), std::unexpected(state_gone()));
  if (!queued) co_return std::unexpected(provider_error(queued.error()));
  std::vector<models::QueuedResponse> responses = std::move(*queued);
  co_return responses;
}

ProviderTask<void> PingAnswers::delete_queued_response(std::string id) {
  if (pings_ == nullptr) co_return std::unexpected(ping_answers_steps::no_ping_service());
  QPointer<PingAnswers> self(this);
  auto done = co_await bound(self, pings_->remove_queued_response(std::move(id)), std::unexpected(state_gone()));
  co_return provider_result(std::move(done));
}

}  // namespace mw::state
