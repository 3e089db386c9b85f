/*
 * Carries the settings screen's requests to the account services and brings their answers back in
 * the screen's own types. A method first tests the borrowed pointer it needs, then calls the
 * service, and where that can fail turns the service's error into the application's through
 * to_error(). Nothing is kept between calls but the three pointers, so the methods need no
 * particular order.
 */
#include "desktop/views/settings/screen/settings_services.hpp"

#include <utility>

#include "desktop/services/auth_service.hpp"
#include "desktop/services/device_service.hpp"
#include "desktop/services/feedback_service.hpp"

namespace mw::views::settings {
namespace settings_services {
namespace {

models::MarblewickError not_initialized() { return {models::MarblewickErrorKind::notInitialized, {}}; }

}  // namespace
}  // namespace settings_services

CloudSettingsServices::CloudSettingsServices(services::AuthService* auth, services::DeviceService* devices,
                                             services::FeedbackService* feedback)
    : auth_(auth), devices_(devices), feedback_(feedback) {}

// Reads the session the service already holds and awaits nothing itself.
QCoro::Task<std::optional<SettingsUser>> CloudSettingsServices::current_user() {
  if (auth_ == nullptr) co_return std::nullopt;
  std::optional<services::SessionInfo> session = auth_->current_session();
  if (!session) co_return std::nullopt;
  SettingsUser user;
  // A session without an address still gives a user, with no email, so that "signed in without an
  // address" stays distinct from "nobody signed in".
  if (!session->email.empty()) user.email = std::move(session->email);
  co_return user;
}

state::ProviderTask<void> CloudSettingsServices::sign_out() {
  if (auth_ == nullptr) co_return std::unexpected(settings_services::not_initialized());
  auto signed_out = co_await auth_->sign_out();
  if (!signed_out) co_return std::unexpected(signed_out.error().to_error());
  co_return state::ProviderResult<void>{};
}

std::optional<std::string> CloudSettingsServices::current_device_id() const {
  if (devices_ == nullptr) return std::nullopt;
  return devices_->current_device_id();
}

state::ProviderTask<std::vector<models::Device>> CloudSettingsServices::fetch_devices() {
  if (devices_ == nullptr) co_return std::unexpected(settings_services::not_initialized());
  auto listed = co_await devices_->get_devices();
  if (!listed) co_return std::unexpected(listed.error().to_error());
  co_return std::move(*listed);
}

// The id is taken by value because the coroutine may outlast the caller's string.
state::ProviderTask<void> CloudSettingsServices::delete_device(std::string id) {
  if (devices_ == nullptr) co_return std::unexpected(settings_services::not_initialized());
  auto removed = co_await devices_->remove_device(std::move(id));
  if (!removed) co_return std::unexpected(removed.error().to_error());
  co_return state::ProviderResult<void>{};
}

// Empty text stands for no information here; send_report turns an empty text into none before it
// reaches send_bug_report.
std::string CloudSettingsServices::device_information() const {
  if (feedback_ == nullptr) return {};
  return feedback_->collect_device_info();
}

state::ProviderTask<void> CloudSettingsServices::send_bug_report(std::string email, std::string subject,
                                                                 std::string description,
                                                                 std::optional<std::string> device_info) {
  if (feedback_ == nullptr) co_return std::unexpected(settings_services::not_initialized());
  // The four values are moved into one prepared report before the wait, and the report is moved on
  // in turn, so none of them can be used after this point.
  services::PreparedBugReport report = services::FeedbackService::prepare_bug_report(
      std::move(email), std::move(subject), std::move(description), std::move(device_info));
  auto sent = co_await feedback_->send_bug_report(std::move(report));
  if (!sent) co_return std::unexpected(sent.error().to_error());
  co_return state::ProviderResult<void>{};
}

}  // namespace mw::views::settings
