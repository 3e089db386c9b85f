// The GitHub link through the application's core object, against the
// loopback GitHub: the device flow's answers as the application polls
// them, and the token kept in the file keychain and read back.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "core/security/secret_string.hpp"
#include "tests/desktop/bridge_support/cloud_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::bridge {
namespace {

using ffi::FfiPollStatus;
using test::wait;
using Reply = test::GitHubFake::Reply;

// Scripts the fake GitHub's replies, polls through the core and compares each answer in script
// order. Expected outcomes such as waiting or denial arrive as values of FfiPollStatus, while an
// unknown reply arrives as an error. The token then goes through storing and reading back as
// separate steps, and this constant ties the reply, the stored value and the log search together.
constexpr const char* kGitHubToken = "gho_fake0token0for0tests";

class BridgeCloudGitHub : public test::GitHubHome {
 protected:
  CoreResult<FfiPollStatus> poll(const std::string& device_code) {
    return wait(core_.github_poll_once_in_worker(device_code));
  }
};

TEST_F(BridgeCloudGitHub, TheDeviceFlowWaitsSlowsDownAndGivesTheTokenWhichIsKeptAndReadBack) {
  // Created before the first call, so the search at the end covers the whole flow.
  test::LogCapture log;
  auto started = wait(core_.github_start_device_flow_in_worker());
  ASSERT_TRUE(started) << started.error().description();
  ASSERT_EQ(github_.device_codes().size(), 1U);
  EXPECT_EQ(started->device_code, github_.device_codes()[0]);
  EXPECT_EQ(started->user_code, "WDJB-MJHT");
  EXPECT_EQ(started->expires_in, 900U);

  // The replies have to stand in the same order as the expected answers below, one for each poll.
  github_.script_polls({Reply::pending(), Reply::slow_down(), Reply::token(kGitHubToken)});
  const std::vector<FfiPollStatus> expected{
      {FfiPollStatus::Pending{}},
      {FfiPollStatus::SlowDown{}},
      {FfiPollStatus::Success{.token = SecretString(std::string(kGitHubToken))}},
  };
  for (const FfiPollStatus& answer : expected) {
    const auto polled = poll(started->device_code);
    ASSERT_TRUE(polled) << polled.error().description();
    EXPECT_EQ(*polled, answer);
  }
  const auto posts = github_.posts();
  // One post for the start and three for the polls. Index 1 below is therefore the first poll, and
  // the count has to be certain before it is used.
  ASSERT_EQ(posts.size(), 4U);
  EXPECT_NE(posts[1].body.find("device_code=" + started->device_code), std::string::npos) << posts[1].body;

  // Polling keeps nothing: the application stores what it was given.
  auto before = wait(core_.github_get_token_in_worker());
  ASSERT_TRUE(before) << before.error().description();
  EXPECT_EQ(*before, std::nullopt);
  // Taken from the expected list, whose last entry the loop has already found equal to the polled
  // answer.
  const auto& success = std::get<FfiPollStatus::Success>(expected.back().value);
  ASSERT_TRUE(wait(core_.github_store_token_in_worker(success.token)));
  const auto secrets = nlohmann::json::parse(test::read_file(config_dir() / "auth-secrets.json"));
  EXPECT_EQ(secrets.at("github_token"), kGitHubToken);
  auto kept = wait(core_.github_get_token_in_worker());
  ASSERT_TRUE(kept) << kept.error().description();
  // An empty optional compares unequal to the text, so a token that wasn't kept fails here too.
  EXPECT_EQ(*kept, kGitHubToken);
  EXPECT_EQ(log.text().find(kGitHubToken), std::string::npos) << "the token reached the log";
}

TEST_F(BridgeCloudGitHub, ARefusalIsTheCoresAnswer) {
  github_.script_polls({Reply::denied(), Reply::expired()});
  for (const FfiPollStatus& answer : {FfiPollStatus{FfiPollStatus::AccessDenied{}}, FfiPollStatus{FfiPollStatus::Expired{}}}) {
    // No flow is started in this test, so a literal code stands in and the script decides the
    // answer.
    const auto polled = poll("device-code-1");
    ASSERT_TRUE(polled) << polled.error().description();
    EXPECT_EQ(*polled, answer);
  }

  github_.script_polls({Reply::unknown("bad_verification_code", "The code is wrong.")});
  const auto failed = poll("device-code-1");
  ASSERT_FALSE(failed);
  // The error joins GitHub's code and its description, so both have to survive the way through the
  // core.
  EXPECT_EQ(failed.error(),
            CallError(ffi::FfiError{ffi::FfiErrorKind::NetworkError,
                                    "authentication failed: invalid GitHub response: bad_verification_code: "
                                    "The code is wrong."}))
      << failed.error().description();
}

}  // namespace
}  // namespace mw::bridge
