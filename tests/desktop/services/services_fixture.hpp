#pragma once

// What the services' tests share: the hosted backend's emulator on a clock
// the test moves, the shared session store in a temporary configuration
// directory, and a client manager over both.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/daemon/daemon_token_storage.hpp"
#include "desktop/services/client_manager.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/cloud/http_types.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::services::test_support {

inline constexpr std::string_view email = "ada@example.com";
inline constexpr std::string_view password = "correct horse battery";

inline std::uint64_t unix_seconds(const platform::Clock& clock) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(clock.wall_now().time_since_epoch()).count());
}

// One table, procedure or function request the emulator received, its
// query decoded ("select=*&id=eq.…").
struct Sent {
  std::string method;
  std::string path;
  std::string query;
  std::string body;

  friend bool operator==(const Sent&, const Sent&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Sent& sent) {
    return out << sent.method << ' ' << sent.path << '?' << sent.query << ' ' << sent.body;
  }
};

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both clocks read the same time: the emulator judges the tokens' expiry.
    emulator_.clock().set(
        std::chrono::duration_cast<std::chrono::microseconds>(clock_.wall_now().time_since_epoch()).count());
    emulator_.auth().add_user(email, password);
  }

  // The table, procedure and function requests since the test began, in
  // order (the session's own requests left out).
  std::vector<Sent> sent() {
    std::vector<Sent> found;
    for (auto& request : emulator_.journal().requests()) {
      if (!request.path.starts_with("/rest/v1/") && !request.path.starts_with("/functions/v1/")) continue;
      found.push_back(Sent{std::move(request.method), std::move(request.path),
                           test::cloud::form_decode(request.raw_query), std::move(request.body)});
    }
    return found;
  }
  // How many of them went to `method` `path`.
  std::size_t sent_to(const std::string& method, const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : sent()) count += request.method == method && request.path == path ? 1 : 0;
    return count;
  }

  // An operation run through the manager's retries: the request that fails
  // (its method and path) and a run of the operation that tells success.
  struct Retried {
    std::string name;
    std::string method;
    std::string path;
    std::function<bool()> run;
  };
  // Each operation's request fails with 503 three times in a row, and the
  // operation still succeeds after waits of 1, 2 and 4 s.
  void expect_tried_again_after_server_failures(const std::vector<Retried>& operations) {
    for (const auto& operation : operations) {
      SCOPED_TRACE(operation.name);
      emulator_.journal().clear_faults();
      // Three failures, each the first match once the one before has fired:
      // the fourth run is the last.
      for (int fault = 0; fault < 3; ++fault) {
        emulator_.add_fault(
            test::cloud::Fault{.method = operation.method, .path = operation.path, .nth = 1, .status = 503});
      }
      const auto waits_before = sleeper_.waits().size();
      EXPECT_TRUE(operation.run());
      const auto waits = sleeper_.waits();
      EXPECT_EQ(
          std::vector<std::chrono::nanoseconds>(waits.begin() + static_cast<std::ptrdiff_t>(waits_before), waits.end()),
          (std::vector<std::chrono::nanoseconds>{std::chrono::seconds(1), std::chrono::seconds(2),
                                                 std::chrono::seconds(4)}));
    }
  }

  [[nodiscard]] DaemonTokenStorage store(const std::filesystem::path& home) {
    return DaemonTokenStorage(nullptr, home);
  }
  [[nodiscard]] DaemonTokenStorage store() { return store(dir_.path()); }

  // A session as another program signed in with, in the shared store of
  // `home` (this test's by default).
  AuthTokens store_a_sign_in(const std::filesystem::path& home) {
    auto issued = emulator_.auth().sign_in(email, password);
    EXPECT_TRUE(issued);
    AuthTokens tokens{.access_token = SecretString(issued->access_token),
                      .refresh_token = SecretString(issued->refresh_token),
                      .user_id = issued->user_id,
                      .email = issued->email,
                      .expires_at = unix_seconds(clock_) + static_cast<std::uint64_t>(issued->expires_in)};
    EXPECT_TRUE(store(home).store_tokens(tokens));
    return tokens;
  }
  AuthTokens store_a_sign_in() { return store_a_sign_in(dir_.path()); }

  SupabaseClientManager& start(platform::Sleeper* sleeper = nullptr) {
    manager_ = std::make_unique<SupabaseClientManager>(
        std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
        ManagerSeams{.clock = &clock_, .sleeper = sleeper != nullptr ? sleeper : &sleeper_, .worker = &worker_});
    auto configured = QCoro::waitFor(manager_->configure(
        CloudEndpoint{.url = emulator_.base_url(), .anon_key = SecretString(emulator_.anon_key())}));
    EXPECT_TRUE(configured) << (configured ? "" : configured.error().full_description);
    return *manager_;
  }

  void advance(std::chrono::seconds by) {
    clock_.advance(by);
    emulator_.clock().advance(by);
  }

  // What the emulator received with that method on that path, in order.
  std::vector<test::cloud::JournalEntry> requests_to(std::string_view method, std::string_view path) {
    std::vector<test::cloud::JournalEntry> found;
    for (auto& request : emulator_.journal().requests()) {
      if (request.method == method && request.path == path) found.push_back(std::move(request));
    }
    return found;
  }

  test::cloud::CloudEmulator emulator_;
  test::ManualClock clock_;
  test::ManualSleeper sleeper_{clock_};
  test::TempDir dir_;
  NetworkWorker worker_;
  std::unique_ptr<SupabaseClientManager> manager_;
};

// Signed in before each test, with the manager started.
class SignedInTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    user_id_ = store_a_sign_in().user_id;
    start();
  }

  // A REST request of another device of the same user, signed in on its own;
  // `body` is sent when it is not null.
  void send_as_second_device(std::string method, const std::string& path, const nlohmann::json& body = nullptr) {
    if (second_device_token_.empty()) {
      auto second = emulator_.auth().sign_in(email, password);
      ASSERT_TRUE(second);
      second_device_token_ = second->access_token;
    }
    net::HttpRequest request;
    request.method = std::move(method);
    request.url = emulator_.base_url() + path;
    request.url_source = security::UrlSource::UserConfigured;
    request.credentials = true;
    request.headers = {SecretString("apikey: " + emulator_.anon_key()),
                       SecretString("Authorization: Bearer " + second_device_token_),
                       SecretString("Content-Type: application/json")};
    if (!body.is_null()) request.body = SecretString(body.dump());
    auto reply = manager_->http().send(request);
    ASSERT_TRUE(reply);
    ASSERT_LT(reply->status, 300) << reply->body.expose();
  }

  std::string user_id_;
  std::string second_device_token_;
};

}  // namespace mw::services::test_support
