// The libcurl client against a real server on the loopback: what it sends,
// and how the limits shape what it gives back.

#include "core/net/curl_http_client.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/freed_memory.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/raw_http_server.hpp"

namespace mw::net {
namespace {

using test::LoopbackServer;
using test::RawHttpServer;
using namespace std::chrono_literals;

// Folds a result into one string, such as "200 done" or "Network: http: request cancelled", so
// that a single comparison covers status and body, or error kind and message. On a mismatch the
// test log shows what really came back.
std::string outcome(const Result<HttpResponse>& response) {
  if (response) return std::to_string(response->status) + " " + std::string(response->body.expose());
  return std::string(Error::kind_name(response.error().kind())) + ": " + response.error().display();
}

// Digs the libcurl code out of the error's source. Gives -1 when there is no source or it is not
// an HttpError; libcurl's own codes are not negative, so -1 never matches one.
int curl_code(const Error& error) {
  const auto* source = error.source();
  const auto* http = source ? std::get_if<HttpError>(source) : nullptr;
  return http ? http->code : -1;
}

// The order of the members matters: http_ is built from server_.transport(), so server_ has to
// come first. They are destroyed in reverse, so the client is gone before the server it talks to.
class CurlHttpClientTest : public ::testing::Test {
 protected:
  LoopbackServer server_{LoopbackServer::Scheme::Https, "api.example.test"};
  CurlHttpClient http_{server_.transport()};
};

// Looks at the exchange from both ends: first what the client hands back, then what the server
// recorded.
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
  // The body is 4096 bytes. A limit of exactly 4096 lets it through and 4095 refuses it, so the
  // limit is inclusive. For a failed status the limit shortens the body instead of failing the
  // send, and with read_failed_body off the status arrives with an empty body.
  const struct {
    std::string name;
    int status;
    HttpLimits limits;
    std::string body;    // what comes back; "!" : the send fails
  } cases[] = {
      {"success within the limit", 200, {.max_body_bytes = 4096}, big},
      {"success over the limit", 200, {.max_body_bytes = 4095}, "!"},
      {"failure, body not wanted", 500, {.max_body_bytes = 100, .read_failed_body = false}, ""},
      {"failure, body wanted and cut", 500, {.max_body_bytes = 100, .read_failed_body = true}, big.substr(0, 100)},
      {"failure, body wanted in full", 404, {.read_failed_body = true}, big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.answer("/big", {{.status = c.status, .body = big}});
    auto response = http_.send(HttpRequest{.url = server_.url("/big"), .limits = c.limits});
    // Only the case with the 4095 limit is marked "!", which is why the message can be spelled out
    // with that number.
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
  // The line feed in the header value would start a second header line, X-B, on the wire. The
  // loopback URL is refused because the request does not say that the user configured it, so it is
  // treated as a URL received from elsewhere.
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
  // The errors alone would not show that nothing was sent; the server's empty record does.
  EXPECT_TRUE(server_.received().empty());
}

TEST_F(CurlHttpClientTest, EveryMethodWithItsBody) {
  server_.answer("/m", {{.status = 200, .body = "done"}});
  // DELETE appears with and without a body, and PUT without one, because a method must neither
  // drop a body it was given nor invent one.
  const struct {
    std::string method;
    std::string body;
    std::string received_body;
  } cases[] = {
      {"GET", "", ""},
      {"POST", R"({"a":1})", R"({"a":1})"},
      {"PATCH", R"({"b":2})", R"({"b":2})"},
      {"PUT", "", ""},
      {"DELETE", "", ""},
      {"DELETE", R"({"c":3})", R"({"c":3})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.body);
    HttpRequest request{.method = c.method, .url = server_.url("/m")};
    request.body = SecretString(c.body);
    EXPECT_EQ(outcome(http_.send(request)), "200 done");
    // The server's record grows over the whole loop, so the request just sent is the last one in
    // it.
    const auto received = server_.received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().method, c.method);
    EXPECT_EQ(received.back().body, c.received_body);
  }
  // A method outside the supported set is refused by the client itself: the record still holds
  // exactly the six requests of the table.
  const auto refused = http_.send(HttpRequest{.method = "TRACE", .url = server_.url("/m")});
  EXPECT_EQ(outcome(refused), "Network: http: unsupported HTTP method");
  EXPECT_EQ(server_.received().size(), std::size(cases));
}

// A HEAD answer announces the body a GET would carry, and none follows: the
// exchange ends with the head, whatever length it announces.
TEST(CurlHttpClientHead, TheHeadIsTheWholeAnswer) {
  // Announces 300000000 bytes and sends none. That is also over the default limit of 268435456
  // bytes, so the test would fail if the limit were applied to the length in a HEAD answer, or if
  // the client waited for the body.
  RawHttpServer server(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Range: 0-9/25\r\n"
      "Content-Length: 300000000\r\n\r\n");
  CurlHttpClient http;
  HttpRequest request{.method = "HEAD",
                      .url = server.url("/rest/v1/notes?select=id"),
                      .url_source = security::UrlSource::UserConfigured};
  // A body given with HEAD has to be dropped. The last check below proves it: the received request
  // ends with the blank line after its headers.
  request.body = SecretString("never sent");
  auto response = http.send(request);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->header("Content-Range"), "0-9/25");
  EXPECT_EQ(response->content_type, "application/json");
  EXPECT_EQ(response->body.expose(), "");
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].starts_with("HEAD /rest/v1/notes?select=id HTTP/1.1\r\n")) << received[0];
  EXPECT_TRUE(received[0].ends_with("\r\n\r\n")) << received[0];
}

// The connection a HEAD leaves behind carries the next exchange.
TEST_F(CurlHttpClientTest, AHeadLeavesItsConnectionReadyForTheNextRequest) {
  server_.answer("/n", {{.status = 200, .body = "[1,2,3]", .content_type = "application/json"}});
  auto head = http_.send(HttpRequest{.method = "HEAD", .url = server_.url("/n")});
  ASSERT_TRUE(head) << head.error();
  EXPECT_EQ(head->status, 200);
  // The length of "[1,2,3]", which the GET below returns in full; here it is only announced.
  EXPECT_EQ(head->header("Content-Length"), "7");
  EXPECT_EQ(head->body.expose(), "");
  EXPECT_EQ(outcome(http_.send(HttpRequest{.url = server_.url("/n")})), "200 [1,2,3]");
  const auto received = server_.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].method, "HEAD");
  EXPECT_EQ(received[1].method, "GET");
  // One connection for both requests. A client that still expected 7 bytes after the HEAD could
  // not have reused it.
  EXPECT_EQ(server_.connection_count(), 1u);
}

TEST_F(CurlHttpClientTest, KeepsTheResponseHeadersAndNeverFollowsARedirect) {
  server_.answer("/old", {{.status = 302,
                           .body = "moved",
                           .content_type = "text/plain",
                           .headers = {{"Location", "/new"}, {"X-Request-Id", "r-1"}}}});
  // Set up so that a followed redirect would be seen, as the status 200 with the body "followed"
  // and as a second request at the server.
  server_.answer("/new", {{.status = 200, .body = "followed"}});
  auto response = http_.send(HttpRequest{.url = server_.url("/old")});
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 302);
  EXPECT_EQ(response->body.expose(), "moved");
  // Names are looked up without regard to case: the server sent "Location" and "X-Request-Id". A
  // header that was not sent gives nullopt, not an empty string.
  EXPECT_EQ(response->header("location"), "/new");
  EXPECT_EQ(response->header("X-REQUEST-ID"), "r-1");
  EXPECT_EQ(response->header("Content-Type"), "text/plain");
  EXPECT_EQ(response->content_type, "text/plain");
  EXPECT_EQ(response->header("X-Absent"), std::nullopt);
  EXPECT_EQ(server_.received().size(), 1u);
}

// libcurl asks a large body's server for a 100-continue first and waits for
// it; the request says it expects nothing.
TEST(CurlHttpClientHeaders, ALargeBodyGoesWithoutWaitingForAContinue) {
  RawHttpServer server("HTTP/1.1 201 Created\r\nContent-Length: 6\r\n\r\nstored");
  CurlHttpClient http;
  HttpRequest request{.method = "POST", .url = server.url("/upload"), .url_source = security::UrlSource::UserConfigured};
  // 2 << 20 is 2097152 bytes, large enough for libcurl to add an Expect header unless it is told
  // not to. The server here never sends the interim answer that libcurl would then wait for.
  request.body = SecretString(std::string(std::size_t{2} << 20, 'x'));
  EXPECT_EQ(outcome(http.send(request)), "201 stored");
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1u);
  const std::string head = received[0].substr(0, received[0].find("\r\n\r\n"));
  EXPECT_EQ(head.find("Expect"), std::string::npos) << head;
  // Total size less the head and the 4 bytes of the blank line that ends it leaves the body, which
  // must have arrived whole.
  EXPECT_EQ(received[0].size() - head.size() - 4, std::size_t{2} << 20);
}

TEST(CurlHttpClientLimits, TheDefaultsAreTenSecondsToConnectThirtyInAllAndAQuarterGibibyte) {
  // Other tests lean on these defaults: the 300000000 bytes announced by some servers are over the
  // limit only as long as it stays at 256 * 1024 * 1024 = 268435456.
  const HttpLimits limits;
  EXPECT_EQ(limits.connect_timeout, 10s);
  EXPECT_EQ(limits.timeout, 30s);
  EXPECT_EQ(limits.max_body_bytes, std::size_t{268435456});
  EXPECT_TRUE(limits.read_failed_body);
}

TEST(CurlHttpClientLimits, AnAnnouncedBodyOverTheCapIsRefusedBeforeItComes) {
  // Only one byte of body follows the head, so the refusal can come from the announced length
  // alone. A client that counted received bytes would wait for the rest and report something other
  // than the size.
  RawHttpServer huge("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 300000000\r\n\r\n{");
  CurlHttpClient http;
  const auto response = http.send(HttpRequest{.url = huge.url("/"), .url_source = security::UrlSource::UserConfigured});
  EXPECT_EQ(outcome(response), "Network: http: response larger than 268435456 bytes");
}

TEST(CurlHttpClientLimits, AServerThatNeverAnswersTimesOut) {
  // Built without an answer, this server takes the request and then stays quiet.
  RawHttpServer silent;
  CurlHttpClient http;
  const auto response = http.send(HttpRequest{.url = silent.url("/"),
                                              .url_source = security::UrlSource::UserConfigured,
                                              .limits = {.connect_timeout = 200ms, .timeout = 300ms}});
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().kind(), ErrorKind::Network);
  // The kind Network is shared with refusals and cancellations, so the libcurl code is what
  // identifies a time-out.
  EXPECT_EQ(curl_code(response.error()), CURLE_OPERATION_TIMEDOUT) << response.error();
  // The request did reach the server, so it was the 300 ms for the whole exchange that ran out,
  // not the 200 ms for connecting.
  EXPECT_TRUE(silent.wait_for_requests(1));
}

TEST(CurlHttpClientStop, AStopRequestAbortsAnExchangeInFlight) {
  RawHttpServer silent;
  CurlHttpClient http;
  std::stop_source stop;
  // send blocks the test's own thread, so the stop has to come from another. It waits until the
  // request is at the server, which puts the stop in the middle of the exchange. EXPECT lets the
  // stop be requested even if that wait fails.
  std::thread stopper([&] {
    EXPECT_TRUE(silent.wait_for_requests(1));
    stop.request_stop();
  });
  // Without the stop the exchange would wait its full 30 seconds and end
  // in a time-out.
  const auto response = http.send(
      HttpRequest{.url = silent.url("/"), .url_source = security::UrlSource::UserConfigured, .stop = stop.get_token()});
  // The thread uses silent and stop by reference and must end before they do. Destroying a
  // std::thread that was not joined would also end the program.
  stopper.join();
  EXPECT_EQ(outcome(response), "Network: http: request cancelled");
}

TEST(CurlHttpClientStop, AStoppedRequestIsNeverSent) {
  RawHttpServer silent;
  CurlHttpClient http;
  std::stop_source stop;
  // Here the stop comes before send, so the message is the same as for an aborted exchange, but
  // the server must have seen no request at all.
  stop.request_stop();
  const auto response = http.send(
      HttpRequest{.url = silent.url("/"), .url_source = security::UrlSource::UserConfigured, .stop = stop.get_token()});
  EXPECT_EQ(outcome(response), "Network: http: request cancelled");
  EXPECT_EQ(silent.requests(), 0u);
}

// Connections and TLS sessions outlive an exchange, so a client that talks
// all day does not pay a handshake per request.
TEST(CurlHttpClientConnections, ExchangesInTurnShareOneConnection) {
  for (const auto scheme : {LoopbackServer::Scheme::Http, LoopbackServer::Scheme::Https}) {
    SCOPED_TRACE(scheme == LoopbackServer::Scheme::Https ? "https" : "http");
    LoopbackServer server(scheme, "api.example.test");
    server.answer("", {{.status = 200, .body = "ok"}});
    // One client per scheme, used for all three requests, since the connection is kept by the
    // client. With a new client in each turn the count below would be 3.
    CurlHttpClient http(server.transport());
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(outcome(http.send(HttpRequest{.method = "POST", .url = server.url("/n")})), "200 ok");
    }
    EXPECT_EQ(server.received().size(), 3u);
    EXPECT_EQ(server.connection_count(), 1u);
  }
}

TEST(CurlHttpClientConnections, ExchangesAtOnceEachHaveTheirOwn) {
  LoopbackServer server(LoopbackServer::Scheme::Https, "api.example.test");
  server.answer("", {{.status = 200, .body = "ok"}});
  server.answer_together(2);
  CurlHttpClient http(server.transport());
  // Requests are answered two at a time, once both are at the server: a
  // client that sent them one after the other would wait out the server's
  // patience and fail the time-out below.
  std::vector<std::string> outcomes(4);
  {
    // The jthreads join when this block ends, so all four outcomes are written before they are
    // read. The vector has its full size from the start and each thread writes only its own
    // element, so no lock is needed.
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
      // i is captured by value because the loop goes on changing it while the threads run.
      threads.emplace_back(
          [&, i] { outcomes[i] = outcome(http.send(HttpRequest{.url = server.url("/c"), .limits = {.timeout = 8s}})); });
    }
  }
  for (const auto& o : outcomes) EXPECT_EQ(o, "200 ok");
  EXPECT_EQ(server.received().size(), 4u);
  // At least two, not four: once the first pair is answered, the second may reuse its connections.
  EXPECT_GE(server.connection_count(), 2u);
}

TEST(CurlHttpClientTls, VerifiesThePeerAndItsName) {
  LoopbackServer server(LoopbackServer::Scheme::Https, "api.example.test");
  server.answer("", {{.status = 200, .body = "ok"}});
  // Trusted, but under a name the certificate does not carry.
  HttpTransport wrong_name{.resolve = {"other.example.test:" + std::to_string(server.port()) + ":127.0.0.1"},
                           .ca_file = server.certificate_file()};
  HttpTransport untrusted = server.transport();
  // Name and address still match, so the missing issuer certificate is the only thing left to
  // fail.
  untrusted.ca_file.clear();
  const struct {
    std::string name;
    HttpTransport transport;
    std::string url;
  } cases[] = {
      {"unknown issuer", untrusted, server.url("/")},
      {"name mismatch", wrong_name, "https://other.example.test:" + std::to_string(server.port()) + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurlHttpClient http(c.transport);
    const auto response = http.send(HttpRequest{.url = c.url});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), ErrorKind::Network);
  }
  // The handshake fails before any HTTP is sent, so no request, with whatever secrets it might
  // carry, reaches an unverified peer.
  EXPECT_TRUE(server.received().empty());
}

// The caller says who chose the URL and whether credentials go with it.
TEST(CurlHttpClientUrls, TheCallersPolicyDecidesWhereARequestMayGo) {
  LoopbackServer server;
  server.answer("", {{.status = 200, .body = "ok"}});
  // A name that is not this machine's, led to the server all the same: a
  // request the policy lets through by mistake shows up there.
  const std::string elsewhere = "proxy.example.test:" + std::to_string(server.port());
  CurlHttpClient http(HttpTransport{.resolve = {elsewhere + ":127.0.0.1"}});
  const std::string loopback = server.loopback_url("/");
  const std::string credentials_refused =
      "Security: security: refusing to send credentials over plain http to a host other than this machine; use an "
      "https:// URL";
  // Naming the user as the source opens this machine to a request but does not widen the schemes,
  // so ftp stays refused. Credentials may go over plain http to this machine only; without them
  // the same request to the other host passes.
  const struct {
    std::string name;
    HttpRequest request;
    std::string expected;
  } cases[] = {
      {"received URL on this machine", {.url = loopback}, "Security: security: URL targets internal network"},
      {"configured URL on this machine", {.url = loopback, .url_source = security::UrlSource::UserConfigured},
       "200 ok"},
      {"credentials to this machine",
       {.url = loopback, .url_source = security::UrlSource::UserConfigured, .credentials = true},
       "200 ok"},
      {"credentials over plain http to another machine",
       {.url = "http://" + elsewhere + "/", .url_source = security::UrlSource::UserConfigured, .credentials = true},
       credentials_refused},
      {"no credentials to another machine", {.url = "http://" + elsewhere + "/", .url_source = security::UrlSource::UserConfigured},
       "200 ok"},
      {"configured URL with another scheme", {.url = "ftp://127.0.0.1/", .url_source = security::UrlSource::UserConfigured},
       "Security: security: URL must use http:// or https:// protocol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(http.send(c.request)), c.expected);
  }
  // Just the three cases that expect "200 ok". A refused request that was sent all the same would
  // raise the count, since every refused http URL also leads to this server.
  EXPECT_EQ(server.received().size(), 3u);
}

TEST(StatusText, CodeAndReasonPhrase) {
  EXPECT_EQ(status_text(200), "200 OK");
  EXPECT_EQ(status_text(409), "409 Conflict");
  EXPECT_EQ(status_text(503), "503 Service Unavailable");
  // A code without a known phrase still gives a text with its number, so a caller always has
  // something to show.
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

// A header built by concatenation left an unwiped copy of the token in
// freed memory; the bearer line is built in its one wiped buffer.
TEST(HeaderLines, TheBearerLineLeavesNoCopyOfTheToken) {
  // 53 characters, more than a std::string keeps inside itself, so a stray copy would need memory
  // from the heap and be seen when that is freed.
  const SecretString token(std::string(40, 'k') + "-bearer-token");
  test::FreedMemoryWatch watch(std::string(token.expose()));
  {
    // The inner block ends the line's life before the hits are counted. Its own buffer is then
    // freed as well, and has to be wiped by that time.
    const SecretString line = bearer_header(token);
    EXPECT_TRUE(line.expose().starts_with("Authorization: Bearer "));
    // "Authorization: Bearer " is 22 characters long, so the rest must be the token and nothing
    // more.
    EXPECT_EQ(line.expose().substr(22), token.expose());
  }
  EXPECT_EQ(watch.hits(), 0u);
}

}  // namespace
}  // namespace mw::net
