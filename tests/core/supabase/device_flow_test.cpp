// The GitHub device-flow client through the recording HTTP client: the two
// form posts, the start reply, and every outcome of a poll.

#include <gtest/gtest.h>

#include "core/supabase/device_flow.hpp"
#include "tests/support/recording_http_client.hpp"

namespace mw::supabase {
namespace {

// Runs the device-flow client against canned replies and compares both what it sends and what it
// makes of the answer. Each test queues a reply or a failure with http, calls start or poll_once,
// and then looks at the result or at the recorded requests. Failures of transport, status and body
// come back as errors, while a poll that GitHub answers with a known state, even a refusal, is a
// successful result whose kind names the state.
class CloudDeviceFlow : public ::testing::Test {
 protected:
  // Declared ahead of auth, which is constructed with it; members are initialised in the order of
  // their declaration.
  test::RecordingHttpClient http;
  DeviceFlowAuth auth{http, "client-1", "https://git.example.test"};
};

TEST_F(CloudDeviceFlow, StartPostsTheClientAndScopeAsAForm) {
  http.answer({.body = R"({"device_code":"dc","user_code":"AB-12","verification_uri":"https://v","expires_in":900})"});
  auto started = auth.start();
  ASSERT_TRUE(started) << started.error().display();
  // The reply has no interval, so the 5 is the client's own default, in seconds as the protocol
  // counts it.
  EXPECT_EQ(*started, (DeviceFlowResponse{.device_code = "dc", .user_code = "AB-12", .verification_uri = "https://v",
                                          .expires_in = 900, .interval = 5}));
  const auto sent = http.sent().at(0);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.url, "https://git.example.test/login/device/code");
  EXPECT_EQ(sent.body, "client_id=client-1&scope=repo");
  // GitHub answers these endpoints form-encoded unless JSON is asked for, and the client parses
  // JSON.
  EXPECT_EQ(sent.header("Accept"), "application/json");
  EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded");

  // Unlike interval, a missing expires_in has no default: the whole reply is refused as invalid.
  http.answer({.body = R"({"device_code":"dc","user_code":"u","verification_uri":"v"})"});
  auto without_expiry = auth.start();
  ASSERT_FALSE(without_expiry);
  EXPECT_EQ(without_expiry.error().kind(), DeviceFlowError::Kind::InvalidGitHubResponse);

  http.answer({.status = 400, .body = "bad client"});
  EXPECT_EQ(auth.start().error().display(), "failed to start device flow: HTTP 400 Bad Request: bad client");
  // The request fails before there is any status, so the text holds the transport's message alone,
  // without its code 7. to_error then puts "authentication failed: " in front.
  http.fail(Error::network(HttpError{.code = 7, .message = "refused"}));
  EXPECT_EQ(to_error(auth.start().error()).display(), "authentication failed: failed to start device flow: refused");
}

TEST_F(CloudDeviceFlow, APollNamesItsOutcome) {
  // The state is read from the error field of the body. The last case has both a token and an
  // error, and there the token wins.
  const struct {
    std::string_view body;
    PollStatus::Kind kind;
  } outcomes[] = {
      {R"({"error":"authorization_pending"})", PollStatus::Kind::Pending},
      {R"({"error":"slow_down","interval":10})", PollStatus::Kind::SlowDown},
      {R"({"error":"expired_token"})", PollStatus::Kind::Expired},
      {R"({"error":"access_denied","error_description":"no"})", PollStatus::Kind::AccessDenied},
      {R"({"access_token":"gho_x","error":"slow_down"})", PollStatus::Kind::Success},
  };
  for (const auto& c : outcomes) {
    SCOPED_TRACE(c.body);
    http.answer({.body = std::string(c.body)});
    auto status = auth.poll_once("dc 1");
    ASSERT_TRUE(status) << status.error().display();
    EXPECT_EQ(status->kind, c.kind);
    // The token is empty for each outcome but success, so callers must go by the kind.
    EXPECT_EQ(status->access_token.expose(), c.kind == PollStatus::Kind::Success ? "gho_x" : "");
  }
  const auto sent = http.sent().back();
  EXPECT_EQ(sent.url, "https://git.example.test/login/oauth/access_token");
  // The space in "dc 1" turns into a plus and the colons of the grant type into %3A, which shows
  // that the values are form-encoded and not pasted in.
  EXPECT_EQ(sent.body,
            "client_id=client-1&device_code=dc+1&grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code");
}

TEST_F(CloudDeviceFlow, APollThatSaysNothingUsefulFails) {
  // Error names are matched with their case, so "Authorization_Pending" is not the pending state,
  // and without a description the text falls back to "unknown error". In the last case the object
  // fills bytes 0 to 28 and a space byte 29, so the stray x is byte 30; the message gives that
  // position and leaves out the body, which holds a token.
  const struct {
    long status;
    std::string_view body;
    std::string_view display;
  } failures[] = {
      {200, "{}", "invalid GitHub response: missing access_token and error"},
      {200, R"({"error":"Authorization_Pending"})", "invalid GitHub response: Authorization_Pending: unknown error"},
      {200, R"({"error":"bad_code","error_description":"nope"})", "invalid GitHub response: bad_code: nope"},
      {404, "", "token polling failed: HTTP 404 Not Found: "},
      {200, R"({"access_token":"gho_secret"} x)", "invalid GitHub response: invalid JSON at byte 30"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.body);
    http.answer({.status = c.status, .body = std::string(c.body)});
    auto status = auth.poll_once("dc");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().display(), c.display);
  }
}

TEST_F(CloudDeviceFlow, BothRequestsAreBoundedAndGoOnlyWhereTheUserSaid) {
  http.answer({.body = R"({"device_code":"dc","user_code":"u","verification_uri":"v","expires_in":1})"});
  (void)auth.start();
  http.answer({.body = R"({"error":"authorization_pending"})"});
  (void)auth.poll_once("dc");
  // Makes sure that the loop below looks at both requests; over an empty list it would pass
  // without checking anything.
  ASSERT_EQ(http.sent().size(), 2u);
  for (const auto& sent : http.sent()) {
    SCOPED_TRACE(sent.url);
    EXPECT_EQ(sent.limits.timeout, std::chrono::seconds(30));
    // The host is a setting; a token may come back, so plain http only here.
    EXPECT_EQ(sent.url_source, security::UrlSource::UserConfigured);
    // Expected of the start request too, although that one carries no token yet.
    EXPECT_TRUE(sent.credentials);
  }
}

}  // namespace
}  // namespace mw::supabase
