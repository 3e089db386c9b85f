// The proxy client against a stub proxy server on the loopback: a real
// HTTP (or HTTPS) server that records what it receives and answers bodies
// written by the proxy answers' own writer.

#include "core/proxy/proxy_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/backend/operation_table.hpp"
#include "core/sync/sync_runner.hpp"
#include "tests/core/proxy/carried_calls.hpp"
#include "tests/core/proxy/result_samples.hpp"
#include "tests/support/fake_process_runner.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/raw_http_server.hpp"
#include "tests/support/sample_values.hpp"

namespace mw::proxy {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::ServerAnswer;

constexpr std::string_view root = "0b6f9a4e-5a4d-4c1e-9a43-2f1d8c6e7b10";

std::string ok(ResultPayload payload) { return ProxyResponse{ProxyResponse::Ok{std::move(payload)}}.serialize(); }
std::string err(std::string message) { return ProxyResponse{ProxyResponse::Err{std::move(message)}}.serialize(); }
std::string root_answer() { return ok(ResultPayload{result::Id{std::string(root)}}); }

// Gives success and failure one comparable line: "ok", or the kind's name and the display text.
// The display text has a prefix of its own, hence expectations such as "Proxy: proxy: ...".
template <class T>
std::string outcome(const Result<T>& result) {
  if (result) return "ok";
  return std::string(Error::kind_name(result.error().kind())) + ": " + result.error().display();
}

// Holds a plain HTTP stub for each test and separates connecting from what follows: connected()
// notes how many requests have come in, and sent() gives those after that point, so the root id
// request stays out of the counts.
class ProxyClientTest : public ::testing::Test {
 protected:
  LoopbackServer server_;

  // Answers every request with `body` (status 200 unless given).
  void answer(std::string body, int status = 200, std::string content_type = "application/json") {
    // A later answer takes the place of the one before, which the tests rely on when they change
    // it between two calls.
    server_.answer("", {{.status = status, .body = std::move(body), .content_type = std::move(content_type)}});
  }

  // Sets the root id answer itself, so a test has to set its own answer after this call. A failed
  // connect is recorded and gives null, which is why the tests assert on the pointer before they
  // use it.
  std::unique_ptr<ProxyClient> connected(std::optional<std::string> token = std::nullopt) {
    answer(root_answer());
    std::optional<SecretString> secret;
    if (token) secret = SecretString(*token);
    auto client = ProxyClient::connect(server_.loopback_url(), std::move(secret));
    EXPECT_TRUE(client) << client.error();
    // Read after connecting, so that the root id request counts as seen.
    seen_ = server_.received().size();
    return client ? std::move(*client) : nullptr;
  }

  // Requests since the client connected.
  std::vector<test::ReceivedRequest> sent() const {
    // The list is copied once, so that both iterators belong to the same vector.
    auto all = server_.received();
    return {all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end()};
  }

  // Zero until connected() has run; sent() would then give all requests received.
  std::size_t seen_ = 0;
};

// ---- every carried operation -------------------------------------------------

class CarriedOperations : public ProxyClientTest {
 protected:
  // Takes one operation through three or four exchanges: an answer of its kind, the empty value
  // where there is one, an answer of another kind, and an error. The body is compared after each,
  // since the request must not depend on what came back before.
  void check(const test::CarriedCall& op, ProxyClient& client) {
    SCOPED_TRACE(std::string(op.name));
    // Checks method, target and content type of the newest request on the way to its body. If
    // nothing was sent it gives a text that equals no body, as back() on an empty list would be
    // undefined.
    const auto last_body = [&] {
      const auto requests = sent();
      if (requests.empty()) return std::string("(nothing sent)");
      const auto& last = requests.back();
      EXPECT_EQ(last.method, "POST");
      EXPECT_EQ(last.target, "/");
      EXPECT_EQ(last.header("Content-Type"), "application/json");
      return last.body;
    };

    // The answer of its kind gives the value.
    if (!op.gives_value) {
      answer(op.answer);
      const auto result = op.call(client, false).result;
      EXPECT_TRUE(result) << result.error();
    } else {
      answer(op.answer);
      const auto called = op.call(client, false);
      // A failed ASSERT leaves only this function. The loop goes on with the next operation, and
      // checked_ stays one short.
      ASSERT_TRUE(called.result) << called.result.error();
      EXPECT_TRUE(called.gave);
      EXPECT_EQ(last_body(), op.body);
      ++exchanges_;
      // None, or an empty list, is an answer like any other.
      if (op.empty_answer) {
        answer(*op.empty_answer);
        const auto empty = op.call(client, true);
        ASSERT_TRUE(empty.result) << empty.result.error();
        EXPECT_TRUE(empty.gave);
        ++exchanges_;
      }
    }
    EXPECT_EQ(last_body(), op.body);

    // Any other kind is no answer to it.
    answer(op.other_answer);
    EXPECT_EQ(outcome(op.call(client, false).result), "InvalidResponse: invalid response: invalid response");
    EXPECT_EQ(last_body(), op.body);

    // The server's refusal, in its words.
    answer(err("Resource not found"));
    EXPECT_EQ(outcome(op.call(client, false).result), "Proxy: proxy: Resource not found");
    EXPECT_EQ(last_body(), op.body);
    // Two for the other kind and the error, plus the first exchange of a void operation, which its
    // branch did not count. That makes 2 + 1 = 3 for a void one, 1 + 2 = 3 for one with a value,
    // and 1 + 1 + 2 = 4 with an empty answer.
    exchanges_ += 2 + (op.gives_value ? 0 : 1);
    ++checked_;
  }

  // Operations that got to the end of check, and the requests they should have caused.
  std::size_t checked_ = 0;
  std::size_t exchanges_ = 0;
};

TEST_F(CarriedOperations, EachSendsItsRequestAndTakesOnlyItsKind) {
  auto client = connected();
  ASSERT_TRUE(client);
  for (const test::CarriedCall& op : test::carried_calls()) check(op, *client);
  // Counted from the operation table and not from carried_calls, so a row lost on the way to the
  // samples shows as a difference.
  std::size_t carried = 0;
  for (const auto& op : operation_table) carried += op.proxy == "Carried" ? 1 : 0;
  EXPECT_EQ(checked_, carried);
  // Equal numbers mean that no call sent anything extra, such as a second try after an error.
  EXPECT_EQ(sent().size(), exchanges_);
}

// ---- outcomes of an exchange -------------------------------------------------

TEST_F(ProxyClientTest, TheStatusMattersOnlyFor401AndTheRateLimits429) {
  auto client = connected();
  ASSERT_TRUE(client);
  // Sent under both 500 and 200, with the same outcome expected: apart from 401 and 429, the body
  // decides.
  const std::string refusal = err("Database operation failed");
  const struct {
    std::string name;
    int status;
    std::string body;
    std::string content_type;
    std::string expected;  // a prefix of the outcome
  } cases[] = {
      {"401 with a valid answer", 401, ok(ResultPayload{result::Tags{}}), "application/json",
       "Proxy: proxy: proxy server rejected the authentication token"},
      {"500 with an error answer", 500, refusal, "application/json", "Proxy: proxy: Database operation failed"},
      {"200 with the same answer", 200, refusal, "application/json", "Proxy: proxy: Database operation failed"},
      {"500 with a valid answer", 500, ok(ResultPayload{result::Tags{}}), "application/json", "ok"},
      // The rate limit is named, not taken for a body that did not decode.
      {"429 in plain text", 429, "Too Many Requests", "text/plain",
       "Network: http: the proxy server's rate limit refused the request"},
      {"404 in plain text", 404, "no such page", "text/plain", "Network: http: error decoding response body: "},
      {"200 with trailing text", 200, ok(ResultPayload{result::Tags{}}) + " x", "application/json",
       "Network: http: error decoding response body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.body, c.status, c.content_type);
    // The call after << runs only when the check fails, so a passing case makes one exchange.
    EXPECT_TRUE(outcome(client->fetch_tags({})).starts_with(c.expected)) << outcome(client->fetch_tags({}));
  }
}

TEST_F(ProxyClientTest, TheDecodersWordsReachTheError) {
  auto client = connected();
  ASSERT_TRUE(client);
  // The 7 is the 46th character of this body, which is the column the error names.
  answer(R"({"status":"Ok","data":{"type":"Tags","value":7}})");
  EXPECT_EQ(outcome(client->fetch_tags({})),
            "Network: http: error decoding response body: invalid type: integer `7`, expected a sequence at line 1 "
            "column 46");
}

TEST_F(ProxyClientTest, ConnectAsksForTheRootIdAndTakesOnlyAnId) {
  // The text case carries the very characters of the root id, so only the type of the answer tells
  // it from the valid one.
  const struct {
    std::string name;
    std::string answer;
    int status;
    std::string expected;
  } cases[] = {
      {"an id", root_answer(), 200, "ok"},
      {"the unit answer", ok(ResultPayload{result::Unit{}}), 200, "InvalidResponse: invalid response: invalid response"},
      {"a text, not an id", ok(ResultPayload{result::Text{std::string(root)}}), 200,
       "InvalidResponse: invalid response: invalid response"},
      {"an error answer", err("Service unavailable"), 200, "Proxy: proxy: Service unavailable"},
      {"401 with the id", root_answer(), 401, "Proxy: proxy: proxy server rejected the authentication token"},
      {"not a proxy server", "<html></html>", 200, "Network: http: error decoding response body: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.answer, c.status);
    // The server is shared by all cases and its list keeps growing, so each case counts from its
    // own start.
    const auto before = server_.received().size();
    auto client = ProxyClient::connect(server_.loopback_url(), std::nullopt);
    EXPECT_TRUE(outcome(client).starts_with(c.expected)) << outcome(client);
    const auto received = server_.received();
    // One request whether connecting works or not: an answer that is turned down is not asked for
    // again.
    ASSERT_EQ(received.size(), before + 1);
    EXPECT_EQ(received.back().body, R"({"method":"RootId"})");
    if (client) {
      EXPECT_EQ((*client)->root_id(), root);
    }
  }
}

TEST_F(ProxyClientTest, ConnectTrimsTheUrlAndPostsToExactlyIt) {
  answer(root_answer());
  // The blanks in front and the line break behind are cut, while the path and the query have to
  // survive.
  auto client = ProxyClient::connect("  " + server_.loopback_url("/notebook?x=1") + "\n", std::nullopt);
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ((*client)->url(), server_.loopback_url("/notebook?x=1"));
  answer(ok(ResultPayload{result::Tags{}}));
  ASSERT_TRUE((*client)->fetch_tags({}));
  // Covers the root id request and the fetch alike: no method adds a path of its own.
  for (const auto& request : server_.received()) EXPECT_EQ(request.target, "/notebook?x=1");
}

TEST_F(ProxyClientTest, TheTokenTravelsByteForByteAndOnlyWhenHeld) {
  auto without = connected();
  ASSERT_TRUE(without);
  answer(ok(ResultPayload{result::Tags{}}));
  ASSERT_TRUE(without->fetch_tags({}));
  // Counts the headers instead of reading a value, so that an Authorization header with nothing in
  // it would fail too.
  for (const auto& request : server_.received()) EXPECT_EQ(request.header_count("Authorization"), 0u);

  // Made of characters that encoding or trimming might change: signs used in base64, a space, a
  // tab, quotes, and the bytes c3 bc, one non-ASCII character in UTF-8.
  const std::string token = "t0k=+/ a\tb \xc3\xbc-\"'";
  auto with = connected(token);
  ASSERT_TRUE(with);
  answer(ok(ResultPayload{result::Tags{}}));
  ASSERT_TRUE(with->fetch_tags({}));
  const auto received = server_.received();
  const auto& check = received[received.size() - 2];  // the root id request
  EXPECT_EQ(check.header_count("Authorization"), 1u);
  EXPECT_EQ(check.header("Authorization"), "Bearer " + token);
  EXPECT_EQ(received.back().header("Authorization"), "Bearer " + token);

  // A token that cannot stand in a header is never sent.
  auto broken = ProxyClient::connect(server_.loopback_url(), SecretString("t0k\r\nX-Injected: 1"));
  // The CR and LF in this token would end the header line and start another one, so connecting has
  // to fail before a request is written; the unchanged count below confirms it.
  EXPECT_EQ(outcome(broken), "Network: http: a request header contains a control character and cannot be sent");
  EXPECT_EQ(server_.received().size(), received.size());
}

TEST_F(ProxyClientTest, AServerThatNeverAnswersFailsAfterTheTimeOut) {
  // This server is given nothing to answer with, so only the client's own limit of 300 ms ends the
  // exchange.
  test::RawHttpServer silent;
  auto client =
      ProxyClient::connect(silent.url(), std::nullopt, {.limits = {.connect_timeout = 200ms, .timeout = 300ms}});
  ASSERT_FALSE(client);
  EXPECT_EQ(client.error().kind(), ErrorKind::Network) << client.error();
  // Shows that the request did go out: what failed was the wait for the answer, not the
  // connection.
  EXPECT_TRUE(silent.wait_for_requests(1));
}

// ---- where a token may go --------------------------------------------------------

TEST_F(ProxyClientTest, ATokenGoesOverPlainHttpOnlyToThisMachine) {
  // 127.0.0.1 is the server's own default address.
  ASSERT_TRUE(connected("s3cret"));
  // The same server under a name that is not this machine's: refused before
  // anything is sent.
  answer(root_answer());
  // The first connect has already left a request at the server, so the two attempts below are
  // counted from here.
  const auto before = server_.received().size();
  const std::string name = "proxy.example.test:" + std::to_string(server_.port());
  // The resolve entry, in the form host:port:address, leads the made-up name to 127.0.0.1. The
  // refusal therefore goes by the name in the URL and not by the address behind it.
  auto refused = ProxyClient::connect("http://" + name + "/", SecretString("s3cret"),
                                      {.transport = {.resolve = {name + ":127.0.0.1"}}});
  EXPECT_EQ(outcome(refused),
            "Security: security: refusing to send credentials over plain http to a host other than this machine; use "
            "an https:// URL");
  // Without a token it may.
  auto plain = ProxyClient::connect("http://" + name + "/", std::nullopt,
                                    {.transport = {.resolve = {name + ":127.0.0.1"}}});
  EXPECT_TRUE(plain) << plain.error();
  // The refused attempt adds nothing, and the one without a token adds its root id request.
  EXPECT_EQ(server_.received().size(), before + 1);
}

TEST(ProxyClientTls, ATokenOverHttpsWithAVerifiedCertificate) {
  // The fixture's server speaks plain HTTP, so this test makes its own. Its transport() brings the
  // ca_file with which the client can verify the certificate.
  LoopbackServer server(LoopbackServer::Scheme::Https, "proxy.example.test");
  server.answer("", {{.body = root_answer()}});
  auto client = ProxyClient::connect(server.url("/"), SecretString("s3cret"), {.transport = server.transport()});
  ASSERT_TRUE(client) << client.error();
  EXPECT_EQ(server.received().back().header("Authorization"), "Bearer s3cret");

  // Without the test's trust anchor the server is an unknown issuer.
  net::HttpTransport untrusting = server.transport();
  // The other settings stay as in the connect that worked, so the missing anchor is the only
  // difference.
  untrusting.ca_file.clear();
  auto untrusted = ProxyClient::connect(server.url("/"), SecretString("s3cret"), {.transport = untrusting});
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind(), ErrorKind::Network);
  // Still just the first client's request: a failed handshake lets neither a request nor its token
  // through.
  EXPECT_EQ(server.received().size(), 1u);
}

// ---- connections -----------------------------------------------------------------

TEST_F(ProxyClientTest, ExchangesReuseOneConnection) {
  auto client = connected();
  ASSERT_TRUE(client);
  answer(ok(ResultPayload{result::Tags{}}));
  ASSERT_TRUE(client->fetch_tags({}));
  ASSERT_TRUE(client->fetch_tags({}));
  // The root id request and two fetches, all over the connection that connecting opened.
  EXPECT_EQ(server_.received().size(), 3u);
  EXPECT_EQ(server_.connection_count(), 1u);
}

TEST_F(ProxyClientTest, TwoThreadsAtOnce) {
  auto client = connected();
  ASSERT_TRUE(client);
  answer(ok(ResultPayload{result::Tags{}}));
  // Answered only once both requests are at the server.
  server_.answer_together(2);
  std::string first;
  std::string second;
  {
    // The threads are joined when this block ends, and only then may the strings be read; each
    // thread writes its own, so no lock is needed. If the client held one call back until the
    // other was done, the server would never have both requests it waits for.
    std::jthread a([&] { first = outcome(client->fetch_tags({})); });
    std::jthread b([&] { second = outcome(client->fetch_workspaces({})); });
  }
  EXPECT_EQ(first, "ok");
  // Both calls get the Tags answer, which is the wrong kind for workspaces. The error shows that
  // each call checks its answer against its own kind, even when two run at once.
  EXPECT_EQ(second, "InvalidResponse: invalid response: invalid response");
  EXPECT_EQ(sent().size(), 2u);
}

// ---- answered here ---------------------------------------------------------------

TEST_F(ProxyClientTest, LocalAnswersSendNothing) {
  // The stub would still answer with the root id, so the proof that nothing below goes out is the
  // empty sent() at the end.
  auto client = connected();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->root_id(), root);
  EXPECT_TRUE(client->supports_version_history());
  EXPECT_FALSE(client->supports_realtime());
  EXPECT_FALSE(client->supports_cloud_encryption());
  EXPECT_EQ(outcome(client->update_tag({.tag_id = "t", .name = "n"})),
            "BackendError: backend: update_tag not supported via proxy");
  EXPECT_EQ(outcome(client->update_workspace({.workspace_id = "w"})),
            "BackendError: backend: update_workspace not supported via proxy");
  // Shared by the nine mirror operations that follow; the status query after them succeeds
  // instead.
  const std::string mirrors = "NotImplemented: not implemented: mirrors are local operations not supported over proxy";
  EXPECT_EQ(outcome(client->create_mirror({})), mirrors);
  EXPECT_EQ(outcome(client->fetch_mirrors({})), mirrors);
  EXPECT_EQ(outcome(client->fetch_source_mirrors({})), mirrors);
  EXPECT_EQ(outcome(client->fetch_mirror({})), mirrors);
  EXPECT_EQ(outcome(client->update_mirror({})), mirrors);
  EXPECT_EQ(outcome(client->remove_mirror({})), mirrors);
  EXPECT_EQ(outcome(client->sync_mirror({})), mirrors);
  EXPECT_EQ(outcome(client->sync_source_mirrors({})), mirrors);
  EXPECT_EQ(outcome(client->sync_all_mirrors({})), mirrors);
  // The path makes no difference: absolute, empty or relative, the answer is a default status.
  for (const char* path : {"/home/u/notes/a.md", "", "relative.md"}) {
    const auto status = client->get_mirror_status_for_path({.path = path});
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, MirrorPathStatus{});
  }
  // The time is accepted but not kept, so reading it back gives nullopt.
  ASSERT_TRUE(client->set_last_sync_at({.timestamp = "2026-01-01T00:00:00Z"}));
  const auto last_sync = client->last_sync_at({});
  ASSERT_TRUE(last_sync);
  EXPECT_EQ(*last_sync, std::nullopt);
  // Unlike the sync time, the device id is held by the client: it can be read back, and nullopt
  // clears it.
  client->set_current_device_id("d-1");
  EXPECT_EQ(client->current_device_id(), "d-1");
  client->set_current_device_id(std::nullopt);
  EXPECT_EQ(client->current_device_id(), std::nullopt);
  EXPECT_TRUE(client->set_note_encryption_status({}));
  const auto versions = client->fetch_all_note_id_versions({});
  ASSERT_TRUE(versions);
  EXPECT_TRUE(versions->empty());
  EXPECT_TRUE(sent().empty());
}

TEST_F(ProxyClientTest, TheCurrentDeviceFollowsRegistrationAndRemoval) {
  auto client = connected();
  ASSERT_TRUE(client);
  DeviceData device = test::sample_value<DeviceData>(3, true);
  // A known id, different from the ones set by hand, so that the checks can tell where the current
  // id came from.
  device.id = "d-new";

  // An id is in place before the failing registration, to show that a failure leaves it alone.
  client->set_current_device_id("d-old");
  answer(err("Database operation failed"));
  EXPECT_FALSE(client->register_device({.name = "laptop", .platform = "linux"}));
  EXPECT_EQ(client->current_device_id(), "d-old");

  answer(ok(ResultPayload{result::Device{device}}));
  const auto registered = client->register_device({.name = "laptop", .platform = "linux"});
  ASSERT_TRUE(registered) << registered.error();
  EXPECT_EQ(*registered, device);
  // The new id can only come from the answer, as the request holds just a name and a platform.
  EXPECT_EQ(client->current_device_id(), "d-new");

  // The current id is cleared only if the removed device is the current one and the server answers
  // Unit. Another device's id, an error and a Bool answer each leave d-new in place.
  answer(ok(ResultPayload{result::Unit{}}));
  ASSERT_TRUE(client->remove_device({.device_id = "d-other"}));
  EXPECT_EQ(client->current_device_id(), "d-new");
  answer(err("Resource not found"));
  EXPECT_FALSE(client->remove_device({.device_id = "d-new"}));
  EXPECT_EQ(client->current_device_id(), "d-new");
  answer(ok(ResultPayload{result::Bool{true}}));
  EXPECT_FALSE(client->remove_device({.device_id = "d-new"}));
  EXPECT_EQ(client->current_device_id(), "d-new");
  answer(ok(ResultPayload{result::Unit{}}));
  ASSERT_TRUE(client->remove_device({.device_id = "d-new"}));
  EXPECT_EQ(client->current_device_id(), std::nullopt);
  // With no current device left, a further removal still succeeds and changes nothing.
  ASSERT_TRUE(client->remove_device({.device_id = "d-new"}));
  EXPECT_EQ(client->current_device_id(), std::nullopt);

  // The server is never told of the current device.
  client->set_current_device_id("d-set");
  answer(ok(ResultPayload{result::NoteVersionData{test::sample_value<NoteVersion>(1, true)}}));
  ASSERT_TRUE(client->create_note_version({.note_id = "n", .content = "c"}));
  // device_id is null although d-set is current: the caller gave none, and the client does not
  // fill it in.
  EXPECT_EQ(sent().back().body, R"({"method":"CreateNoteVersion","data":{"note_id":"n","content":"c","device_id":null}})");
}

TEST_F(ProxyClientTest, WireFormsOfTheResolutionAndTheVersionedUpdate) {
  auto client = connected();
  ASSERT_TRUE(client);
  answer(ok(ResultPayload{result::Unit{}}));
  ASSERT_TRUE(client->resolve_conflict({.conflict_id = "c", .resolution = ConflictResolution::KeepRemote}));
  // The resolution travels as its name in a string, not as the number of the enumerator.
  EXPECT_EQ(sent().back().body, R"({"method":"ResolveConflict","data":{"conflict_id":"c","resolution":"KeepRemote"}})");

  // The file watcher's hash stays here; a conflict is an answer, not an
  // error.
  const UpdateResult conflict = test::sample_of<UpdateResult>(1, true);
  answer(ok(ResultPayload{result::UpdateResultData{conflict}}));
  const auto updated = client->update_note_content_versioned(
      {.note_id = "n", .content = "new", .expected_version = 4, .content_hash = "abc123"});
  ASSERT_TRUE(updated) << updated.error();
  EXPECT_EQ(*updated, conflict);
  // The whole body is compared, so a content_hash field in it would fail here.
  EXPECT_EQ(sent().back().body,
            R"({"method":"UpdateNoteContentVersioned","data":{"note_id":"n","content":"new","expected_version":4}})");
}

// ---- the sync job ------------------------------------------------------------------

TEST_F(ProxyClientTest, TheSyncJobOutlivesTheClientAndAsksTheServerToSync) {
  // Declared outside the block because the client is destroyed at its end; the job must by then
  // hold the URL and the token itself.
  std::optional<SyncJob> job;
  {
    auto client = connected("s3cret");
    ASSERT_TRUE(client);
    job = client->sync_job();
  }
  ASSERT_TRUE(job);
  EXPECT_EQ(*job, (SyncJob{SyncJob::Proxy{.url = server_.loopback_url(), .token = SecretString("s3cret")}}));

  // The job gets its HTTP client and process runner from the caller, so nothing of the destroyed
  // ProxyClient is needed to run it.
  net::CurlHttpClient http;
  test::FakeProcessRunner processes;
  answer(ok(ResultPayload{result::Unit{}}));
  EXPECT_EQ(outcome(run(*job, http, processes)), "ok");
  // sent() still works here, as the server and the count belong to the fixture and not to the
  // client.
  EXPECT_EQ(sent().back().body, R"({"method":"Sync"})");
  EXPECT_EQ(sent().back().header("Authorization"), "Bearer s3cret");
  // With an empty body and a 503, the job reports the status and its phrase, whereas the fetch
  // that met a 404 above reported a decoding error.
  answer("", 503);
  EXPECT_EQ(outcome(run(*job, http, processes)), "Proxy: proxy: sync failed with status 503 Service Unavailable");
}

}  // namespace
}  // namespace mw::proxy
