#pragma once

// A CloudAccount for the settings panes' tests: a session the test sets,
// a connection that succeeds or fails as told, and a sign-out that answers
// the failure set for it. Every call is counted.

#include <functional>
#include <optional>
#include <string>

#include "desktop/views/settings/cloud_account.hpp"

namespace mw::test {

class FakeCloudAccount final : public views::settings::CloudAccount {
 public:
  std::optional<views::settings::CloudSessionSummary> live_session;
  bool connects = true;
  // Runs when a connection succeeds (e.g. marks the state connected).
  std::function<void()> on_connected;
  // Answered by every sign-out while set.
  std::optional<models::MarblewickError> sign_out_failure;
  // Runs when a sign-out succeeds.
  std::function<void()> on_signed_out;
  int connect_calls = 0;
  int sign_out_calls = 0;

  [[nodiscard]] std::optional<views::settings::CloudSessionSummary> session() const override { return live_session; }

  QCoro::Task<bool> connect_core() override {
    ++connect_calls;
    const bool connected = connects;
    if (connected && on_connected) on_connected();
    co_return connected;
  }

  state::ProviderTask<void> sign_out() override {
    ++sign_out_calls;
    if (sign_out_failure) {
      const models::MarblewickError failure = *sign_out_failure;
      co_return std::unexpected(failure);
    }
    live_session.reset();
    if (on_signed_out) on_signed_out();
    co_return state::ProviderResult<void>{};
  }
};

}  // namespace mw::test
