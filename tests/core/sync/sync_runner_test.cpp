// The sync job against real HTTP and HTTPS servers on the loopback, and
// against the recording HTTP client. Most cases reach the servers under a
// public name through the client's resolve entries, which is how a remote
// proxy server is reached.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/sync/sync_runner.hpp"
#include "core/net/curl_http_client.hpp"
#include "tests/support/fake_process_runner.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/recording_http_client.hpp"

namespace mw {
namespace {

using test::LoopbackServer;
using test::ServerAnswer;

// The client's resolve entries lead this name to the loopback, but by its name it counts as
// another machine, which is what the rules on sending tokens look at.
constexpr const char* server_name = "sync.example.test";
constexpr const char* sync_path = "/api/sync";

// Without a token the job holds no secret at all, which is different from holding an empty one: no
// Authorization header is to be sent then.
SyncJob proxy_job(std::string url, std::optional<std::string> token = std::nullopt) {
  std::optional<SecretString> secret;
  if (token) secret = SecretString(*token);
  return SyncJob{SyncJob::Proxy{.url = std::move(url), .token = std::move(secret)}};
}

// Folds a result into one string so that a table can hold the expected value. The kind comes first
// and the display text has its own prefix, which is why expectations read "Proxy: proxy: ...".
std::string outcome(const Result<void>& result) {
  if (result) return "ok";
  return std::string(Error::kind_name(result.error().kind())) + ": " + result.error().display();
}

// The job through the real HTTP client, reaching `server` as the transport
// says.
Result<void> run_against(SyncJob job, const net::HttpTransport& transport) {
  // A new client for each call, so no connection or setting carries over from one case to the
  // next.
  net::CurlHttpClient http(transport);
  test::FakeProcessRunner processes;
  return run(std::move(job), http, processes);
}

class SyncJobTest : public ::testing::Test {
 protected:
  LoopbackServer http{LoopbackServer::Scheme::Http, server_name};
};

// Any status other than success decides the outcome by itself. The body is not consulted: the 500
// answer carries a message of its own that must not show up in the error, and the 404 body is not
// even JSON.
TEST_F(SyncJobTest, StatusOutsideSuccessIsReportedWithoutFollowingRedirects) {
  const struct {
    ServerAnswer answer;
    std::string expected;
  } cases[] = {
      {{500, R"({"status":"Err","data":"Database operation failed"})"},
       "Proxy: proxy: sync failed with status 500 Internal Server Error"},
      {{503, ""}, "Proxy: proxy: sync failed with status 503 Service Unavailable"},
      {{599, ""}, "Proxy: proxy: sync failed with status 599 <unknown status code>"},
      {{401, R"({"status":"Err","data":"unauthorised"})"}, "Proxy: proxy: sync failed with status 401 Unauthorized"},
      {{404, "not json at all"}, "Proxy: proxy: sync failed with status 404 Not Found"},
      // The redirect target answers success, so following it would pass.
      {{302, R"({"status":"Ok","data":{"type":"Unit"}})", "application/json", {{"Location", "/api/elsewhere"}}},
       "Proxy: proxy: sync failed with status 302 Found"},
      {{307, R"({"status":"Ok","data":{"type":"Unit"}})", "application/json", {{"Location", "/api/elsewhere"}}},
       "Proxy: proxy: sync failed with status 307 Temporary Redirect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each case gets its own server, so that received() counts the requests of that case alone.
    LoopbackServer server(LoopbackServer::Scheme::Http, server_name);
    server.answer(sync_path, {c.answer});
    server.answer("/api/elsewhere", {{200, R"({"status":"Ok","data":{"type":"Unit"}})"}});
    EXPECT_EQ(outcome(run_against(proxy_job(server.url(sync_path)), server.transport())), c.expected);
    const auto received = server.received();
    // A single request to the original path shows that the redirect was not followed; a second one
    // would have gone to /api/elsewhere.
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].target, sync_path);
  }
}

// With status 200 the body decides. Key order, spacing and an explicit null value do not matter. A
// well-formed answer of another type, such as Bool, is an invalid response, and an Err answer
// becomes a proxy error with the server's text, even when that text is empty.
TEST_F(SyncJobTest, DecidesBySuccessfulResponseBody) {
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"status":"Ok","data":{"type":"Unit"}})", "ok"},
      {R"( {"status": "Ok", "data": {"type": "Unit", "value": null}} )", "ok"},
      {R"({"data":{"type":"Unit"},"status":"Ok"})", "ok"},
      {R"({"status":"Ok","data":{"type":"Bool","value":true}})",
       "InvalidResponse: invalid response: invalid sync response payload"},
      {R"({"status":"Ok","data":{"type":"OptionalPath"}})",
       "InvalidResponse: invalid response: invalid sync response payload"},
      {R"({"status":"Ok","data":{"type":"Directories","value":[]}})",
       "InvalidResponse: invalid response: invalid sync response payload"},
      {R"({"status":"Err","data":"Database operation failed"})", "Proxy: proxy: Database operation failed"},
      {R"({"status":"Err","data":""})", "Proxy: proxy: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    http.answer(sync_path, {{200, c.body}});
    EXPECT_EQ(outcome(run_against(proxy_job(http.url(sync_path)), http.transport())), c.expected);
  }
}

TEST_F(SyncJobTest, UndecodableBodyIsANetworkFailure) {
  // These bodies do not fit the shape of a response at all, unlike a valid answer of the wrong
  // type. Among them are trailing text after a good answer, an unknown status, the status given
  // twice, a Unit with a value, and an Err whose data is no string.
  const std::string bodies[] = {
      "",
      "not json",
      // The externally tagged shape, which no server writes.
      R"({"Ok":"Unit"})",
      R"({"Ok":{"Unit":null}})",
      R"({"status":"Ok","data":{"type":"Unit"}} trailing)",
      R"({"status":"Done","data":{"type":"Unit"}})",
      R"({"status":"Ok","data":{"type":"Unit"},"status":"Err"})",
      R"({"status":"Ok","data":{"type":"Unit","value":{}}})",
      R"({"status":"Ok","data":{"type":"Text"}})",
      R"({"status":"Err","data":42})",
      R"("Ok")",
      R"([1,2])",
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    http.answer(sync_path, {{200, body}});
    const Result<void> result = run_against(proxy_job(http.url(sync_path)), http.transport());
    // Stops the test on an unexpected success, since reading error() from a result that holds a
    // value is undefined.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Network) << result.error().display();
  }
  // The reader's own words, with where it stopped.
  http.answer(sync_path, {{200, R"({"Ok":"Unit"})"}});
  const Result<void> old_shape = run_against(proxy_job(http.url(sync_path)), http.transport());
  ASSERT_FALSE(old_shape);
  // The body {"Ok":"Unit"} is 13 characters long, so column 13 is its closing brace: the point at
  // which the reader knows that no status is coming.
  EXPECT_NE(old_shape.error().display().find("invalid sync response body: missing field `status` at line 1 column 13"),
            std::string::npos)
      << old_shape.error().display();
}

TEST_F(SyncJobTest, PostsTheSyncRequestWithoutAuthorizationWhenNoToken) {
  http.answer(sync_path, {{200, R"({"status":"Ok","data":{"type":"Unit"}})"}});
  ASSERT_EQ(outcome(run_against(proxy_job(http.url(sync_path)), http.transport())), "ok");
  const auto received = http.received();
  ASSERT_EQ(received.size(), 1U);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, sync_path);
  // The whole body is compared, so a field added to the request would fail here.
  EXPECT_EQ(received[0].body, R"({"method":"Sync"})");
  EXPECT_EQ(received[0].header("Content-Type"), "application/json");
  // Counts the headers instead of reading the value, because an Authorization header that is
  // present but empty would be wrong too.
  EXPECT_EQ(received[0].header_count("Authorization"), 0U);
}

TEST_F(SyncJobTest, SendsTheTokenAsBearerOverVerifiedTls) {
  LoopbackServer https(LoopbackServer::Scheme::Https, server_name);
  https.answer(sync_path, {{200, R"({"status":"Ok","data":{"type":"Unit"}})"}});

  ASSERT_EQ(outcome(run_against(proxy_job(https.url(sync_path), "s3cret-t0ken"), https.transport())), "ok");
  const auto received = https.received();
  ASSERT_EQ(received.size(), 1U);
  // The count catches a header sent twice, which reading the value alone might not show.
  EXPECT_EQ(received[0].header_count("Authorization"), 1U);
  EXPECT_EQ(received[0].header("Authorization"), "Bearer s3cret-t0ken");
  EXPECT_EQ(received[0].body, R"({"method":"Sync"})");
  EXPECT_EQ(received[0].header("Content-Type"), "application/json");

  // Without the test's trust anchor the same server is an unknown issuer.
  net::HttpTransport untrusting = https.transport();
  // Leaves the client with its default trust, which does not include the issuer of the test
  // server's certificate.
  untrusting.ca_file.clear();
  const Result<void> untrusted = run_against(proxy_job(https.url(sync_path), "s3cret-t0ken"), untrusting);
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind(), ErrorKind::Network);
  // Error text may end up in logs or on screen, so the token must not appear in it.
  EXPECT_EQ(untrusted.error().display().find("s3cret-t0ken"), std::string::npos);
  // Still the one request from before: the handshake fails first, so neither the request nor its
  // token reaches a server whose certificate was not accepted.
  EXPECT_EQ(https.received().size(), 1U);
}

// Both servers are ready to answer with success, so a request that slipped through would show up
// twice: as an "ok" result and in the lists of received requests checked at the end.
TEST_F(SyncJobTest, RefusesBeforeSendingAnything) {
  LoopbackServer https(LoopbackServer::Scheme::Https, server_name);
  https.answer(sync_path, {{200, R"({"status":"Ok","data":{"type":"Unit"}})"}});
  http.answer(sync_path, {{200, R"({"status":"Ok","data":{"type":"Unit"}})"}});

  // Two rules are at work. The URL must be http or https, and a token needs https unless the host
  // is this machine. The other cases put control characters into the token, where a line feed
  // could start a header of its own. The nul case passes its length of 8, since a plain C string
  // would end at the nul.
  const struct {
    std::string name;
    std::string url;
    std::optional<std::string> token;
    ErrorKind kind;
    std::string display;  // empty: only the kind is checked
  } cases[] = {
      {"token over plain http to another machine", http.url(sync_path), "s3cret-t0ken", ErrorKind::Security,
       "security: refusing to send credentials over plain http to a host other than this machine; use an https:// "
       "URL"},
      {"not http", "ftp://127.0.0.1/api/sync", std::nullopt, ErrorKind::Security,
       "security: URL must use http:// or https:// protocol"},
      {"line feed in the token", https.url(sync_path), "s3cret\nX-Injected: 1", ErrorKind::Network, ""},
      {"carriage return in the token", https.url(sync_path), "s3cret\r", ErrorKind::Network, ""},
      {"delete in the token", https.url(sync_path), "s3cret\x7f", ErrorKind::Network, ""},
      {"nul in the token", https.url(sync_path), std::string("s3cret\0x", 8), ErrorKind::Network, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The transport has to fit the server the URL names, because the resolve entries and the
    // trusted certificate come with it. The ftp URL gets the plain one, which does not matter as
    // it is refused earlier.
    const Result<void> result =
        run_against(proxy_job(c.url, c.token), c.url.starts_with("https") ? https.transport() : http.transport());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), c.kind) << result.error().display();
    if (!c.display.empty()) {
      EXPECT_EQ(result.error().display(), c.display);
    }
    // Looks for the part of the token before the control character, so a message quoting just a
    // piece of it would also fail.
    EXPECT_EQ(result.error().display().find("s3cret"), std::string::npos);
  }
  EXPECT_TRUE(http.received().empty());
  EXPECT_TRUE(https.received().empty());
}

// The server's own default address is 127.0.0.1:4000: the user's proxy URL
// may name this machine, and a token may travel to it over plain http.
TEST_F(SyncJobTest, ReachesAServerOnThisMachineWithItsToken) {
  http.answer(sync_path, {{200, R"({"status":"Ok","data":{"type":"Unit"}})"}});
  // The same server by name instead of by number; both spellings must count as this machine.
  const std::string localhost = "http://localhost:" + std::to_string(http.port()) + sync_path;
  for (const std::string& url : {http.loopback_url(sync_path), localhost}) {
    SCOPED_TRACE(url);
    // An empty transport: no resolve entry is needed here, as the URL itself already leads to the
    // loopback.
    EXPECT_EQ(outcome(run_against(proxy_job(url, "s3cret-t0ken"), {})), "ok");
  }
  const auto received = http.received();
  ASSERT_EQ(received.size(), 2U);
  for (const auto& request : received) EXPECT_EQ(request.header("Authorization"), "Bearer s3cret-t0ken");
}

TEST_F(SyncJobTest, ConnectionFailureIsANetworkFailure) {
  // A bound socket that never listens: connecting to it is refused, and no
  // other program can take the port meanwhile.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in the address is still zero, so the system picks a free one; getsockname() below
  // reads back which.
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  // The public name is pointed at the reserved port through a resolve entry, so the failure arises
  // in connecting and not in looking up the name.
  const Result<void> result =
      run_against(proxy_job(std::string("http://") + server_name + ":" + port + sync_path),
                  net::HttpTransport{.resolve = {std::string(server_name) + ":" + port + ":127.0.0.1"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::Network);
  // The transport's own error stays attached as the source, so a caller can still get at the
  // cause.
  ASSERT_NE(result.error().source(), nullptr);
  ::close(sock);
}

// ---- through the recording client --------------------------------------------

TEST(SyncJobThroughAFakeClient, SendsOneRequestWithTheJobsLimitsAndReadsTheAnswer) {
  test::RecordingHttpClient http;
  test::FakeProcessRunner processes;
  http.answer({.status = 200, .body = R"({"status":"Ok","data":{"type":"Unit"}})"});
  ASSERT_EQ(outcome(run(proxy_job("https://proxy.example.test/api/sync", "t0k"), http, processes)), "ok");
  const auto sent = http.sent();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].url, "https://proxy.example.test/api/sync");
  // Marks the URL as the user's own choice, the category under which a private or local address
  // can be accepted.
  EXPECT_EQ(sent[0].url_source, security::UrlSource::UserConfigured);
  // Tells the client that this request carries a token, alongside the header itself.
  EXPECT_TRUE(sent[0].credentials);
  EXPECT_EQ(sent[0].headers, (std::vector<std::string>{"Content-Type: application/json", "Authorization: Bearer t0k"}));
  EXPECT_EQ(sent[0].body, R"({"method":"Sync"})");
  // The limit is 1 << 20 = 1048576 bytes, the same figure as in the oversized answer's message in
  // the next test. The body of a failed answer is not read, since the status alone makes the
  // error.
  EXPECT_EQ(sent[0].limits, (net::HttpLimits{.max_body_bytes = std::size_t{1} << 20, .read_failed_body = false}));
  // A proxy job is done over HTTP alone and must not start a process.
  EXPECT_TRUE(processes.commands().empty());
}

TEST(SyncJobThroughAFakeClient, TransportErrorsAndRefusedAnswers) {
  // Not const, because the loop moves the error out of a case and into the client.
  struct {
    std::string name;
    Result<test::RecordingHttpClient::Answer> answer;  // an error: the transport fails
    std::string expected;
  } cases[] = {
      {"refused connection",
       std::unexpected(Error::network(HttpError{.code = 7, .message = "Failed to connect to proxy.example.test"})),
       "Network: http: Failed to connect to proxy.example.test"},
      {"oversized answer",
       std::unexpected(Error::network(HttpError{.code = 23, .status = 200, .message = "response larger than 1048576 bytes"})),
       "Network: http: sync response larger than 1048576 bytes"},
      {"refused by the server", test::RecordingHttpClient::Answer{.status = 502}, "Proxy: proxy: sync failed with status 502 Bad Gateway"},
      {"an error answer", test::RecordingHttpClient::Answer{.body = R"({"status":"Err","data":"Sync not configured"})"},
       "Proxy: proxy: Sync not configured"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::RecordingHttpClient http;
    test::FakeProcessRunner processes;
    // A case holding an answer is served as a reply; one holding an error makes the transport
    // itself fail. The oversized case shows that the job puts "sync" in front of the client's
    // "response larger than ..." text.
    if (c.answer) {
      http.answer(*c.answer);
    } else {
      http.fail(std::move(c.answer.error()));
    }
    EXPECT_EQ(outcome(run(proxy_job("https://proxy.example.test/api/sync"), http, processes)), c.expected);
    // One request even after a failure: the job does not retry by itself.
    EXPECT_EQ(http.sent().size(), 1U);
  }
}

TEST(SyncJobThroughAFakeClient, ATokenGoesOverPlainHttpOnlyToThisMachine) {
  const std::string refused =
      "Security: security: refusing to send credentials over plain http to a host other than this machine; use an "
      "https:// URL";
  // One private address and one public name. A private network is still not this machine, so the
  // token is refused for both.
  for (const char* url : {"http://10.0.0.5/api/sync", "http://proxy.example.test/api/sync"}) {
    SCOPED_TRACE(url);
    test::RecordingHttpClient http;
    test::FakeProcessRunner processes;
    EXPECT_EQ(outcome(run(proxy_job(url, "t0k"), http, processes)), refused);
    // Refused before the client was called, so the token was not handed to the transport either.
    EXPECT_TRUE(http.sent().empty());
  }
  // Without a token the private address is the user's own server.
  test::RecordingHttpClient http;
  test::FakeProcessRunner processes;
  http.answer({.body = R"({"status":"Ok","data":{"type":"Unit"}})"});
  // The same private address as above is accepted once no token is involved: the refusal concerns
  // the credentials, not the address.
  EXPECT_EQ(outcome(run(proxy_job("http://10.0.0.5/api/sync"), http, processes)), "ok");
  EXPECT_EQ(http.sent().size(), 1U);
}

}  // namespace
}  // namespace mw
