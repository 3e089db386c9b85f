#pragma once

// The sign-in screen's controller over the real account services against the
// hosted backend's emulator, as the application builds it: a client manager
// on the test's clock, the account and consent services over it, a settings
// store in the temporary directory and countdown timers the test holds.
// Answers come through the event loop; a test waits on conditions.

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>
#include <QTest>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/services/auth_service.hpp"
#include "desktop/services/consent_service.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/auth/auth_flow.hpp"
#include "desktop/views/windows/auth/services_auth_backend.hpp"
#include "tests/desktop/services/services_fixture.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace mw::test::auth_cloud {

// The seeded user's address, as typed.
inline const QString address = kit::qt_text(services::test_support::email);

// Long enough for a loaded machine; a passing run never waits it out.
inline constexpr int answer_wait_ms = 30000;

inline views::auth::AuthSettings deployment() {
  return views::auth::AuthSettings{QStringLiteral("https://marblewick.app/infopages/terms"),
                                   QStringLiteral("https://marblewick.app/infopages/privacy"), QString()};
}

// What the application builds over one client manager for the screen.
struct Account {
  explicit Account(services::SupabaseClientManager& manager) : auth(manager), consents(manager) {}

  services::AuthService auth;
  services::ConsentService consents;
  views::auth::ServicesAuthBackend backend{auth, consents};
};

class CloudFlowTest : public services::test_support::ServicesTest {
 protected:
  using AuthFlow = views::auth::AuthFlow;
  using Step = views::auth::AuthFlow::AuthStep;

  void SetUp() override {
    ServicesTest::SetUp();
    account_ = std::make_unique<Account>(start());
    open_settings();
  }

  // The settings store as a start of the application opens it.
  void open_settings() {
    settings_.reset();
    settings_ =
        std::make_unique<QSettings>(QString::fromStdString((dir_ / "settings.ini").string()), QSettings::IniFormat);
  }

  std::unique_ptr<AuthFlow> make_flow() {
    return std::make_unique<AuthFlow>(account_->backend, timers_, clock_, settings_.get(), deployment());
  }

  template <class Predicate>
  static bool wait_for(Predicate done) {
    return QTest::qWaitFor(done, answer_wait_ms);
  }

  // The code last e-mailed to `email`, empty when none was.
  std::string last_code_for(std::string_view email) {
    const auto codes = emulator_.sent_codes();
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
      if (it->email == email) return it->code;
    }
    return {};
  }

  // Address typed, the code step reached by the e-mailed code; the terms
  // ticked on the way when this device never accepted them.
  void reach_code_step(AuthFlow& flow) {
    flow.setEmail(address);
    flow.continueFromEmailStep();
    if (flow.step() == Step::Tos) {
      flow.setTosAccepted(true);
      flow.setPrivacyAccepted(true);
      flow.acceptTerms();
    }
    ASSERT_TRUE(wait_for([&] { return flow.step() == Step::Otp; })) << flow.error().toStdString();
    ASSERT_FALSE(flow.isLoading());
  }

  // The consent rows of the signed-in user, as the backend keeps them.
  std::vector<std::string> consent_rows_of(const std::string& user_id) {
    std::vector<std::string> found;
    for (const auto& row : emulator_.rows("user_consents")) {
      if (row["user_id"] != user_id) continue;
      const std::string type = row["consent_type"].get<std::string>();
      const std::string expected_version =
          std::string(type == "tos" ? services::tos_version : services::privacy_policy_version);
      EXPECT_EQ(row["version"], expected_version) << type;
      found.push_back(type);
    }
    return found;
  }

  // The session another program of this user would find in the shared store.
  std::optional<std::string> stored_user() {
    auto tokens = store().get_tokens();
    if (!tokens || !*tokens) return std::nullopt;
    return (*tokens)->user_id;
  }

  // The backend's id of the account of `email` (the seeded user's by default).
  std::string user_id(std::string_view email = services::test_support::email) {
    return emulator_.auth().user_id(email).value_or("no such user");
  }

  ManualViewTimers timers_{clock_};
  std::unique_ptr<Account> account_;
  std::unique_ptr<QSettings> settings_;
};

}  // namespace mw::test::auth_cloud
