// The sync job against real HTTP and HTTPS servers on the loopback. The URL
// check refuses loopback addresses, so the job reaches them under a public
// name through the client's resolve entries.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/backend/sync_job.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw {
namespace {

// The `.test` ending is reserved and has no public DNS entry, so the name leads somewhere only
// through the resolve entries from `transport()`. The certificate below is made out to the same
// name.
constexpr const char* server_name = "sync.example.test";

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string content_type;
  // Kept beside the value because an absent header and an empty one both read as an empty string;
  // the count also shows a header sent twice.
  std::size_t authorization_count = 0;
  std::string authorization;
  std::string body;
};

// Tests fill this by position, as in `{200, body}`, so the order of the fields matters.
struct Answer {
  int status = 200;
  std::string body;
  std::string location;  // a Location header when not empty
};

// A self-signed certificate for `server_name`, written as PEM files; the
// job trusts it through its CA file, so TLS verification stays on.
struct TestCertificate {
  std::string cert_path;
  std::string key_path;

  explicit TestCertificate(const test::TempDir& dir)
      : cert_path((dir / "cert.pem").string()), key_path((dir / "key.pem").string()) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero: 2 stands for X.509 version 3, the version that allows the
    // extensions added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago, so that a small clock difference does not make the certificate "not
    // yet valid", until 60 * 60 * 24 = 86400 seconds from now, which is one day.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(server_name), -1, -1,
                               0);
    // Issuer and subject are the same name, which makes the certificate self-signed; the context
    // below accordingly gets `cert` in both roles.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const std::string san = std::string("DNS:") + server_name;
    // The alternative name is what a TLS client compares with the host in the URL. `CA:TRUE` marks
    // the certificate as an authority, so that it can serve as its own trust anchor in a CA file.
    for (auto [nid, value] :
         {std::pair{NID_subject_alt_name, san.c_str()}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      // Adds a copy at the end of the list (-1), so the extension made in this round still belongs
      // to the loop and is freed right after.
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all fields set above; a later change would
    // make it invalid.
    X509_sign(cert, key, EVP_sha256());
    FILE* out = std::fopen(cert_path.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(key_path.c_str(), "w");
    // The null cipher writes the key unencrypted, so the server can load it without a passphrase.
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// Records every request it is sent and answers each with `answer`.
class LoopbackServer {
 public:
  // Takes a pointer to the base class so that the same recorder works for plain HTTP and, given an
  // `SSLServer`, for HTTPS. The handler runs on the server's own threads while the test reads and
  // sets data, hence the lock around `received_` and `answer_`. It copies the answer under the
  // lock and builds the response after releasing it.
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      Answer answer;
      {
        std::lock_guard lock(mutex_);
        received_.push_back({.method = req.method,
                             .target = req.target,
                             .content_type = req.get_header_value("Content-Type"),
                             .authorization_count = req.get_header_value_count("Authorization"),
                             .authorization = req.get_header_value("Authorization"),
                             .body = req.body});
        answer = answer_;
      }
      res.status = answer.status;
      if (!answer.location.empty()) res.set_header("Location", answer.location);
      res.set_content(answer.body, "application/json");
    };
    // The pattern matches any path, and GET is handled as well as POST, so a client that followed
    // a redirect would show up as another recorded request instead of getting a 404.
    server_->Post(".*", handle);
    server_->Get(".*", handle);
    // Bound and listening from here on; connections wait in the backlog
    // until the thread accepts them.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Binding reports failure with a negative port, which would otherwise surface only as a
    // confusing connection error.
    EXPECT_GT(port_, 0);
    // `listen_after_bind` blocks until the server is stopped, so it needs its own thread.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  // The handlers and the thread hold `this`, so a copy would leave them pointing at the wrong
  // object.
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    // stop() only ends a loop that has started; one that starts after it
    // would never end.
    while (!server_->is_running()) std::this_thread::yield();
    server_->stop();
    // Has to follow `stop()`, which lets the thread's function return. Destroying a thread that is
    // still joinable would end the whole program.
    thread_.join();
  }

  int port() const { return port_; }
  // Applies to each request handled from now on, until it is replaced; a loop of cases can
  // therefore reuse one server.
  void answer_with(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  // Returns a copy made under the lock, so a test can look through the list while the server is
  // still running.
  std::vector<ReceivedRequest> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  // Uses the public name and not the loopback address, because the job's URL check would refuse
  // the latter.
  std::string url(std::string_view scheme) const {
    return std::string(scheme) + "://" + server_name + ":" + std::to_string(port_) + "/api/sync";
  }
  SyncTransport transport(std::string ca_file = {}) const {
    return {.resolve = {std::string(server_name) + ":" + std::to_string(port_) + ":127.0.0.1"},
            .ca_file = std::move(ca_file)};
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  Answer answer_;
  std::vector<ReceivedRequest> received_;
};

// Without a token the job's field stays empty, which is different from an empty token and is what
// the test for a missing Authorization header relies on.
SyncJob proxy_job(std::string url, std::optional<std::string> token = std::nullopt) {
  std::optional<SecretString> secret;
  if (token) secret = SecretString(*token);
  return SyncJob{SyncJob::Proxy{.url = std::move(url), .token = std::move(secret)}};
}

// Flattens a result into one comparable string: "ok", or the kind followed by the display text.
// The display has a prefix of its own, which is why expected values read "Proxy: proxy: ...": the
// first word is the kind, the second belongs to the message.
std::string outcome(const Result<void>& result) {
  if (result) return "ok";
  return std::string(Error::kind_name(result.error().kind())) + ": " + result.error().display();
}

class SyncJobTest : public ::testing::Test {
 protected:
  // Built anew for each test, so its record starts empty. Until `answer_with` is called it answers
  // 200 with no body.
  LoopbackServer http{std::make_unique<httplib::Server>()};
};

TEST_F(SyncJobTest, StatusOutsideSuccessIsReportedWithoutFollowingRedirects) {
  const struct {
    Answer answer;
    std::string expected;
  } cases[] = {
      {{500, R"({"status":"Err","data":"Database operation failed"})"},
       "Proxy: proxy: sync failed with status 500 Internal Server Error"},
      {{503, ""}, "Proxy: proxy: sync failed with status 503 Service Unavailable"},
      {{401, R"({"status":"Err","data":"unauthorised"})"}, "Proxy: proxy: sync failed with status 401 Unauthorized"},
      {{404, "not json at all"}, "Proxy: proxy: sync failed with status 404 Not Found"},
      // The redirect target answers success, so following it would pass.
      {{302, R"({"status":"Ok","data":{"type":"Unit"}})", "/api/elsewhere"}, "Proxy: proxy: sync failed with status 302 Found"},
      {{307, R"({"status":"Ok","data":{"type":"Unit"}})", "/api/elsewhere"}, "Proxy: proxy: sync failed with status 307 Temporary Redirect"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // A server of its own for each case keeps the record apart, so the count below refers to this
    // case alone.
    LoopbackServer server{std::make_unique<httplib::Server>()};
    server.answer_with(c.answer);
    EXPECT_EQ(outcome(run(proxy_job(server.url("http")), server.transport())), c.expected);
    const auto received = server.received();
    // Exactly one request means that the job neither followed the redirect nor tried again after
    // an error status.
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].target, "/api/sync");
  }
}

TEST_F(SyncJobTest, DecidesBySuccessfulResponseBody) {
  // Only the `Unit` payload counts as success, whatever the order of the fields or the spacing.
  // Another known payload can be decoded but does not fit a sync, which gives `InvalidResponse`.
  // An `Err` reply passes the server's text on, even when it is empty.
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
    // The status is 200 in all rows, so the outcome depends on the body alone.
    http.answer_with({200, c.body});
    EXPECT_EQ(outcome(run(proxy_job(http.url("http")), http.transport())), c.expected);
  }
}

TEST_F(SyncJobTest, UndecodableBodyIsANetworkFailure) {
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
    http.answer_with({200, body});
    const Result<void> result = run(proxy_job(http.url("http")), http.transport());
    ASSERT_FALSE(result);
    // A body that can't be decoded is a `Network` error, in contrast to `InvalidResponse` for a
    // reply that is well formed but has the wrong payload.
    EXPECT_EQ(result.error().kind(), ErrorKind::Network) << result.error().display();
  }
  // The reader's own words, with where it stopped.
  http.answer_with({200, R"({"Ok":"Unit"})"});
  const Result<void> old_shape = run(proxy_job(http.url("http")), http.transport());
  ASSERT_FALSE(old_shape);
  // The body `{"Ok":"Unit"}` has 13 characters, so column 13 is its closing brace: only there is
  // it certain that `status` will not come.
  EXPECT_NE(old_shape.error().display().find("invalid sync response body: missing field `status` at line 1 column 13"),
            std::string::npos)
      << old_shape.error().display();
}

TEST_F(SyncJobTest, PostsTheSyncRequestWithoutAuthorizationWhenNoToken) {
  http.answer_with({200, R"({"status":"Ok","data":{"type":"Unit"}})"});
  ASSERT_EQ(outcome(run(proxy_job(http.url("http")), http.transport())), "ok");
  const auto received = http.received();
  ASSERT_EQ(received.size(), 1U);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/api/sync");
  // Compared as exact text: the request consists of the method name and has no field for
  // arguments.
  EXPECT_EQ(received[0].body, R"({"method":"Sync"})");
  EXPECT_EQ(received[0].content_type, "application/json");
  // Checks the count because an empty header value would look the same as a missing header.
  EXPECT_EQ(received[0].authorization_count, 0U);
}

TEST_F(SyncJobTest, SendsTheTokenAsBearerOverVerifiedTls) {
  test::TempDir dir;
  const TestCertificate cert(dir);
  LoopbackServer https{std::make_unique<httplib::SSLServer>(cert.cert_path.c_str(), cert.key_path.c_str())};
  https.answer_with({200, R"({"status":"Ok","data":{"type":"Unit"}})"});

  // Needs both the CA file, so that the handshake succeeds, and the `https` scheme, since a token
  // over plain HTTP is refused in the next test.
  ASSERT_EQ(outcome(run(proxy_job(https.url("https"), "s3cret-t0ken"), https.transport(cert.cert_path))), "ok");
  const auto received = https.received();
  ASSERT_EQ(received.size(), 1U);
  EXPECT_EQ(received[0].authorization_count, 1U);
  EXPECT_EQ(received[0].authorization, "Bearer s3cret-t0ken");
  EXPECT_EQ(received[0].body, R"({"method":"Sync"})");
  EXPECT_EQ(received[0].content_type, "application/json");

  // Without the test's trust anchor the same server is an unknown issuer.
  const Result<void> untrusted = run(proxy_job(https.url("https"), "s3cret-t0ken"), https.transport());
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind(), ErrorKind::Network);
  EXPECT_EQ(untrusted.error().display().find("s3cret-t0ken"), std::string::npos);
  // Still the one request from the first run: the handshake failed before anything, the token
  // included, was sent to the handler.
  EXPECT_EQ(https.received().size(), 1U);
}

TEST_F(SyncJobTest, RefusesBeforeSendingAnything) {
  test::TempDir dir;
  const TestCertificate cert(dir);
  LoopbackServer https{std::make_unique<httplib::SSLServer>(cert.cert_path.c_str(), cert.key_path.c_str())};
  https.answer_with({200, R"({"status":"Ok","data":{"type":"Unit"}})"});
  http.answer_with({200, R"({"status":"Ok","data":{"type":"Unit"}})"});
  // Carries the real port of a running server, so a request that got past the URL check would be
  // answered and recorded instead of just failing to connect.
  const std::string internal = "http://127.0.0.1:" + std::to_string(http.port()) + "/api/sync";

  // Each row is meant to fail for one reason only. The plain HTTP row uses the permitted public
  // name, so its token is the cause; the rows with control characters use HTTPS with a trusted
  // certificate, so the character is. A line feed would end the header and turn "X-Injected: 1"
  // into one of its own. The NUL row gives its length, 8, because the text would otherwise stop
  // after the six characters in front of the NUL.
  const struct {
    std::string name;
    std::string url;
    std::optional<std::string> token;
    ErrorKind kind;
    std::string display;  // empty: only the kind is checked
  } cases[] = {
      {"internal host", internal, std::nullopt, ErrorKind::Security, "security: URL targets internal network"},
      {"localhost", "http://localhost:" + std::to_string(http.port()) + "/api/sync", std::nullopt, ErrorKind::Security,
       "security: URL targets internal network"},
      {"token over plain http", http.url("http"), "s3cret-t0ken", ErrorKind::Security, ""},
      {"line feed in the token", https.url("https"), "s3cret\nX-Injected: 1", ErrorKind::Network, ""},
      {"carriage return in the token", https.url("https"), "s3cret\r", ErrorKind::Network, ""},
      {"delete in the token", https.url("https"), "s3cret\x7f", ErrorKind::Network, ""},
      {"nul in the token", https.url("https"), std::string("s3cret\0x", 8), ErrorKind::Network, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The transport has to match the server the URL points to: HTTPS rows need that server's port
    // entry and its certificate, all others use the plain server.
    const Result<void> result =
        run(proxy_job(c.url, c.token), c.url.starts_with("https") ? https.transport(cert.cert_path) : http.transport());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), c.kind) << result.error().display();
    if (!c.display.empty()) {
      EXPECT_EQ(result.error().display(), c.display);
    }
    // Applies to each row, including those where only the kind is compared: whatever the message
    // says, it may not repeat any of the token.
    EXPECT_EQ(result.error().display().find("s3cret"), std::string::npos);
  }
  // The errors alone would not prove that nothing was sent; the empty records of both servers do.
  EXPECT_TRUE(http.received().empty());
  EXPECT_TRUE(https.received().empty());
}

TEST_F(SyncJobTest, ConnectionFailureIsANetworkFailure) {
  // A bound socket that never listens: connecting to it is refused, and no
  // other program can take the port meanwhile.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  // Zeroed, so the port is 0, which asks the system to pick a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  // Reads back which port the system picked. It is in network byte order, hence the `ntohs` below.
  ASSERT_EQ(::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const Result<void> result = run(proxy_job(std::string("http://") + server_name + ":" + port + "/api/sync"),
                                  SyncTransport{.resolve = {std::string(server_name) + ":" + port + ":127.0.0.1"}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::Network);
  // The error must keep its underlying cause, so that a caller can find out why the connection
  // failed.
  ASSERT_NE(result.error().source(), nullptr);
  ::close(sock);
}

}  // namespace
}  // namespace mw
