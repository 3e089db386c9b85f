// The libcurl client against a real server on the loopback: what it sends,
// and how the limits shape what it gives back.

#include "core/net/curl_http_client.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/freed_memory.hpp"
#include "tests/support/loopback_server.hpp"

namespace mw::net {
namespace {

using test::LoopbackServer;

class CurlHttpClientTest : public ::testing::Test {
 protected:
  LoopbackServer server_{LoopbackServer::Scheme::Https, "api.example.test"};
  CurlHttpClient http_{server_.transport()};
};

TEST_F(CurlHttpClientTest, SendsTheMethodHeadersAndBodyAsGiven) {
  server_.answer("/v1/thing", {{.status = 201, .body = "made", .content_type = "text/plain; charset=utf-8"}});
  HttpRequest request{.method = "POST", .url = server_.url("/v1/thing?x=1")};
  request.headers.push_back(header_line("X-Trace", "abc"));
  request.headers.push_back(bearer_header(SecretString("t0k")));
  request.body = SecretString(R"({"a":1})");
  auto response = http_.send(request);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->content_type, "text/plain; charset=utf-8");
  EXPECT_EQ(response->body.expose(), "made");

  const auto received = server_.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/v1/thing?x=1");
  EXPECT_EQ(received[0].header("X-Trace"), "abc");
  EXPECT_EQ(received[0].header("Authorization"), "Bearer t0k");
  EXPECT_EQ(received[0].body, R"({"a":1})");
}

TEST_F(CurlHttpClientTest, TheBodyLimitRefusesASuccessAndCutsAFailure) {
  const std::string big(4096, 'b');
  const struct {
    std::string name;
    int status;
    HttpLimits limits;
    std::string body;    // what comes back; "!" : the send fails
  } cases[] = {
      {"success within the limit", 200, {.max_body_bytes = 4096}, big},
      {"success over the limit", 200, {.max_body_bytes = 4095}, "!"},
      {"failure, body not wanted", 500, {.max_body_bytes = 100}, ""},
      {"failure, body wanted and cut", 500, {.max_body_bytes = 100, .read_failed_body = true}, big.substr(0, 100)},
      {"failure, body wanted in full", 404, {.read_failed_body = true}, big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.answer("/big", {{.status = c.status, .body = big}});
    auto response = http_.send(HttpRequest{.url = server_.url("/big"), .limits = c.limits});
    if (c.body == "!") {
      ASSERT_FALSE(response);
      EXPECT_EQ(response.error().kind(), ErrorKind::Network);
      EXPECT_EQ(response.error().display(), "http: response larger than 4095 bytes");
      continue;
    }
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(response->body.expose(), c.body);
  }
}

TEST_F(CurlHttpClientTest, RefusesBeforeConnecting) {
  const struct {
    std::string name;
    HttpRequest request;
    ErrorKind kind;
  } cases[] = {
      {"header with a line feed", HttpRequest{.url = server_.url("/"), .headers = {header_line("X-A", "1\nX-B: 2")}},
       ErrorKind::Network},
      {"loopback address of a received URL", HttpRequest{.url = server_.loopback_url("/")}, ErrorKind::Security},
      {"a scheme other than http", HttpRequest{.url = "ftp://api.example.test/"}, ErrorKind::Security},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto response = http_.send(c.request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), c.kind) << response.error();
  }
  EXPECT_TRUE(server_.received().empty());
}

// A header built by concatenation left an unwiped copy of the token in
// freed memory; the bearer line is built in its one wiped buffer.
TEST(HeaderLines, TheBearerLineLeavesNoCopyOfTheToken) {
  const SecretString token(std::string(40, 'k') + "-bearer-token");
  test::FreedMemoryWatch watch(std::string(token.expose()));
  {
    const SecretString line = bearer_header(token);
    EXPECT_TRUE(line.expose().starts_with("Authorization: Bearer "));
    EXPECT_EQ(line.expose().substr(22), token.expose());
  }
  EXPECT_EQ(watch.hits(), 0u);
}

}  // namespace
}  // namespace mw::net
