#pragma once

// What the settings screen asks of the account services, each behind a
// small interface so that its tests give fakes: the signed-in user and
// the sign-out, the account's devices with this machine's id, and the bug
// report. Failures arrive as the application's one error; the screen
// words them through UserFriendlyError, except the bug report's, which its
// sheet shows as they are.
//
// `CloudSettingsServices` is the application's, over the real services
// it is given. A service it lacks (no cloud configured) answers as the
// services do then: no user, no current device, and notInitialized for
// every call.

#include <QCoro/QCoroTask>

#include <optional>
#include <string>
#include <vector>

#include "desktop/models/versions.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::services {
class AuthService;
class DeviceService;
class FeedbackService;
}  // namespace mw::services

namespace mw::views::settings {

// The signed-in user, as far as the screen reads it.
struct SettingsUser {
  // None when the account has no address.
  std::optional<std::string> email;

  friend bool operator==(const SettingsUser&, const SettingsUser&) = default;
};

class SettingsAuth {
 public:
  virtual ~SettingsAuth() = default;

  // The session's user; none without a client, without a session, or when
  // the session cannot be read. Never fails.
  [[nodiscard]] virtual QCoro::Task<std::optional<SettingsUser>> current_user() = 0;
  // This device deregistered (its failure dropped), the user signed out
  // everywhere and the one shared token store cleared.
  [[nodiscard]] virtual state::ProviderTask<void> sign_out() = 0;
};

class SettingsDevices {
 public:
  virtual ~SettingsDevices() = default;

  // The id this machine is registered under; none while it is not.
  [[nodiscard]] virtual std::optional<std::string> current_device_id() const = 0;
  // Every device of the account, most recently seen first.
  [[nodiscard]] virtual state::ProviderTask<std::vector<models::Device>> fetch_devices() = 0;
  // The device's row deleted in the cloud.
  [[nodiscard]] virtual state::ProviderTask<void> delete_device(std::string id) = 0;
};

class SettingsFeedback {
 public:
  virtual ~SettingsFeedback() = default;

  // The lines a report carries about this machine.
  [[nodiscard]] virtual std::string device_information() const = 0;
  // The four values sent as they are given.
  [[nodiscard]] virtual state::ProviderTask<void> send_bug_report(std::string email, std::string subject,
                                                                  std::string description,
                                                                  std::optional<std::string> device_info) = 0;
};

class CloudSettingsServices final : public SettingsAuth, public SettingsDevices, public SettingsFeedback {
 public:
  // Each may be null; those given outlive this object.
  CloudSettingsServices(services::AuthService* auth, services::DeviceService* devices,
                        services::FeedbackService* feedback);

  [[nodiscard]] QCoro::Task<std::optional<SettingsUser>> current_user() override;
  [[nodiscard]] state::ProviderTask<void> sign_out() override;

  [[nodiscard]] std::optional<std::string> current_device_id() const override;
  [[nodiscard]] state::ProviderTask<std::vector<models::Device>> fetch_devices() override;
  [[nodiscard]] state::ProviderTask<void> delete_device(std::string id) override;

  [[nodiscard]] std::string device_information() const override;
  [[nodiscard]] state::ProviderTask<void> send_bug_report(std::string email, std::string subject,
                                                          std::string description,
                                                          std::optional<std::string> device_info) override;

 private:
  services::AuthService* auth_;
  services::DeviceService* devices_;
  services::FeedbackService* feedback_;
};

}  // namespace mw::views::settings
