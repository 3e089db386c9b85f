#pragma once

// The settings screen's account services for its tests: a user and a
// device list the test sets, a device register that a deletion changes,
// this machine's id, a sign-out and a bug report that record what they
// were given. Every call is recorded by its operation's name; any one can
// be made to fail and any held until the test lets it go (ScriptedCalls).
//
// A call's answer is what the fake held when it was asked, so that two
// loads held side by side answer differently when the test changed the
// fake between them.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/views/settings/screen/settings_services.hpp"
#include "tests/desktop/teams/scripted_calls.hpp"

namespace mw::test {

struct SentBugReport {
  std::string email;
  std::string subject;
  std::string description;
  std::optional<std::string> device_info;

  friend bool operator==(const SentBugReport&, const SentBugReport&) = default;
};

class FakeSettingsServices final : public views::settings::SettingsAuth,
                                   public views::settings::SettingsDevices,
                                   public views::settings::SettingsFeedback,
                                   public ScriptedCalls {
 public:
  // ---- the test's side
  // None: no one is signed in.
  std::optional<views::settings::SettingsUser> user;
  std::vector<models::Device> listed_devices;
  std::optional<std::string> this_device_id;
  std::string device_lines = "Platform: Linux\nOS: Test\nDevice: Bench\nApp Version: 0.0.0 (Unknown)";
  std::vector<SentBugReport> sent_reports;

  // ---- the services
  QCoro::Task<std::optional<views::settings::SettingsUser>> current_user() override {
    calls.emplace_back("current_user");
    std::optional<views::settings::SettingsUser> answer = user;
    co_await gate("current_user");
    co_return answer;
  }

  state::ProviderTask<void> sign_out() override {
    return run<void>("sign_out", [this]() -> state::ProviderResult<void> {
      user.reset();
      this_device_id.reset();
      return {};
    });
  }

  [[nodiscard]] std::optional<std::string> current_device_id() const override { return this_device_id; }

  state::ProviderTask<std::vector<models::Device>> fetch_devices() override {
    calls.emplace_back("fetch_devices");
    std::optional<models::MarblewickError> failure = take_failure("fetch_devices");
    std::vector<models::Device> answer = listed_devices;
    co_await gate("fetch_devices");
    if (failure) co_return std::unexpected(std::move(*failure));
    co_return answer;
  }

  state::ProviderTask<void> delete_device(std::string id) override {
    return run<void>("delete_device", [this, id = std::move(id)]() -> state::ProviderResult<void> {
      std::erase_if(listed_devices, [&id](const models::Device& device) { return device.id == id; });
      return {};
    });
  }

  [[nodiscard]] std::string device_information() const override { return device_lines; }

  state::ProviderTask<void> send_bug_report(std::string email, std::string subject, std::string description,
                                            std::optional<std::string> device_info) override {
    SentBugReport report{std::move(email), std::move(subject), std::move(description), std::move(device_info)};
    return run<void>("send_bug_report", [this, report = std::move(report)]() -> state::ProviderResult<void> {
      sent_reports.push_back(report);
      return {};
    });
  }
};

}  // namespace mw::test
