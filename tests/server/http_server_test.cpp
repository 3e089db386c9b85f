// `marblewick server` as a child process, driven over HTTP/1.1 by libcurl
// and by raw sockets.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/h2_client.hpp"
#include "tests/server/server_process.hpp"
#include "tests/server/slow_sync.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/git_sandbox.hpp"

namespace mw::test {
namespace {

// A whole header line, name and value in one string, as the curl-driven calls take them. It is the
// default for post(), so a test that passes its own headers has to list it again.
const std::string json = "Content-Type: application/json";
// Lower-case names, looked up one by one with has(). The route and body tests only ask that they
// are present; their values are checked once, in the first test below.
const std::vector<std::string> security_headers = {"x-content-type-options", "x-frame-options", "referrer-policy",
                                                   "x-xss-protection"};

// Builds the POST to "/" that carries a proxy request. Passing headers replaces the default rather
// than adding to it: a call with only an Origin would go out without the JSON media type that the
// server insists on.
Call post(std::string body, std::vector<std::string> headers = {json}) {
  return Call{.method = "POST", .path = "/", .headers = std::move(headers), .body = std::move(body)};
}

// googletest builds a new fixture for each test, so each one gets its own child process with
// default options and an empty store. Tags written by one test can't show up in another's answer.
class MemoryServer : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps googletest from running the test body, so the bodies may use
  // server.port() without checking it. The child's output goes into the message, since it is the
  // only trace of why it did not come up.
  void SetUp() override { ASSERT_TRUE(server.serving()) << server.out() << server.err(); }
  ServerProcess server{{}};
};

// The body is compared as a whole string, so key order and the absence of blanks are part of the
// contract. HSTS must be missing here because this server runs without --enable-hsts.
TEST_F(MemoryServer, AnswersAProxyRequestCompactlyWithTheSecurityHeaders) {
  const Reply reply = request(server.port(), post(fetch_tags));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"status":"Ok","data":{"type":"Tags","value":[]}})");
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
  EXPECT_EQ(reply.header("x-frame-options"), "DENY");
  EXPECT_EQ(reply.header("referrer-policy"), "strict-origin-when-cross-origin");
  EXPECT_EQ(reply.header("x-xss-protection"), "0");
  EXPECT_EQ(reply.header("vary"), "origin, access-control-request-method, access-control-request-headers");
  EXPECT_FALSE(reply.has("strict-transport-security"));
}

// Routing looks at the path without its query, then at the method: a known path with the wrong
// method gives 405 and an Allow list, an unknown path 404. The POST to /api has neither body nor
// media type and still gets 404, so the route is settled before either is looked at. Refusals
// carry the security headers too.
TEST_F(MemoryServer, RoutesAndMethods) {
  struct Case {
    std::string method;
    std::string path;
    long status;
    std::string allow;
  };
  for (const Case& c : std::vector<Case>{{"GET", "/health", 200, ""},
                                         {"HEAD", "/health", 200, ""},
                                         {"GET", "/health?probe=1", 200, ""},
                                         {"GET", "/", 405, "POST"},
                                         {"DELETE", "/", 405, "POST"},
                                         {"POST", "/health", 405, "GET,HEAD"},
                                         {"GET", "/notes", 404, ""},
                                         {"POST", "/api", 404, ""}}) {
    SCOPED_TRACE(c.method + " " + c.path);
    const Reply reply = request(server.port(), {.method = c.method, .path = c.path});
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, "");
    // Rows with an empty allow expect header() to yield an empty string, which is how a reply
    // without an Allow header reads.
    EXPECT_EQ(reply.header("allow"), c.allow);
    for (const auto& name : security_headers) EXPECT_TRUE(reply.has(name)) << name;
  }
}

// Parameters after the type are ignored, case does not matter, and a +json suffix counts as JSON.
// The jsonx row shows that the match is on the whole subtype and not on its start. In libcurl's
// header list a name with nothing after the colon drops that header, so the last row is a request
// without a media type.
TEST_F(MemoryServer, TakesOnlyJsonMediaTypes) {
  struct Case {
    std::vector<std::string> headers;
    long status;
  };
  for (const Case& c : std::vector<Case>{{{"Content-Type: application/json; charset=utf-8"}, 200},
                                         {{"Content-Type: application/vnd.marblewick+json"}, 200},
                                         {{"Content-Type: APPLICATION/JSON"}, 200},
                                         {{"Content-Type: text/plain"}, 415},
                                         {{"Content-Type: application/jsonx"}, 415},
                                         {{"Content-Type:"}, 415}}) {
    // Each row holds exactly one header, so front() names the case in a failure.
    SCOPED_TRACE(c.headers.front());
    const Reply reply = request(server.port(), post(fetch_tags, c.headers));
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 415) {
      EXPECT_EQ(reply.body, "Expected request with `Content-Type: application/json`");
      EXPECT_EQ(reply.header("content-type"), "text/plain; charset=utf-8");
    }
  }
}

// Two stages with two statuses: text that does not parse is 400, text that parses but does not fit
// a request is 422. A valid request followed by " {}" is a parse failure, because the whole body
// has to be one JSON value. FetchTag without its data parses, so it is a 422.
TEST_F(MemoryServer, RefusesBodiesThatAreNoRequest) {
  struct Case {
    std::string body;
    long status;
    std::string starts;
  };
  for (const Case& c : std::vector<Case>{
           {"", 400, "Failed to parse the request body as JSON: "},
           {fetch_tags + " {}", 400, "Failed to parse the request body as JSON: "},
           {"{\"method\":", 400, "Failed to parse the request body as JSON: "},
           {R"({"method":"NoSuchOperation"})", 422, "Failed to deserialize the JSON body into the target type: method"},
           {R"({"method":"FetchTag"})", 422, "Failed to deserialize the JSON body into the target type: "},
       }) {
    SCOPED_TRACE(c.body);
    const Reply reply = request(server.port(), post(c.body));
    EXPECT_EQ(reply.status, c.status);
    // Only the start is compared; what follows is the detail of the particular failure. The whole
    // body is printed when the check fails.
    EXPECT_TRUE(reply.body.starts_with(c.starts)) << reply.body;
    for (const auto& name : security_headers) EXPECT_TRUE(reply.has(name)) << name;
  }
}

// HTTP status speaks for the exchange, not for the operation. The store is empty, so the tag can't
// be found, yet the request was well formed: the answer is 200 and the failure sits in the body
// under "Err".
TEST_F(MemoryServer, AFailedOperationIsAnOkExchangeWithAnErr) {
  const Reply reply =
      request(server.port(), post(R"({"method":"FetchTag","data":{"tag_id":"0b7a7e5e-0000-4000-8000-000000000000"}})"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.body.starts_with(R"({"status":"Err","data":)")) << reply.body;
}

// The limit is inclusive: 1,048,576 is 1024 × 1024 and is accepted, one more is refused. It runs
// twice because a chunked body declares no length up front, so the limit can only be noticed while
// the bytes are counted. Both ways must end in the same answer.
TEST_F(MemoryServer, BodyLimitByLengthAndByChunks) {
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "chunked" : "content-length");
    Call exact = post(padded_request(1'048'576));
    exact.chunked = chunked;
    const Reply taken = request(server.port(), exact);
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(taken.body, R"({"status":"Ok","data":{"type":"Tags","value":[]}})");

    Call over = post(padded_request(1'048'577));
    over.chunked = chunked;
    const Reply refused = request(server.port(), over);
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body, "Failed to buffer the request body: length limit exceeded");
  }
}

// The declared 2,097,152 bytes are twice the body limit, and the client sends the head only. An
// answer can therefore come only from a server that decides on the head; one that waited for the
// body first would leave the read without an answer.
TEST_F(MemoryServer, RefusesADeclaredLongBodyOrWrongMediaTypeBeforeItIsSent) {
  struct Case {
    std::string content_type;
    std::string status_line;
  };
  // Both heads declare the same excessive length, yet text/plain gets 415 and not 413: the media
  // type is checked before the length.
  for (const Case& c : std::vector<Case>{{"text/plain", "HTTP/1.1 415 "}, {"application/json", "HTTP/1.1 413 "}}) {
    SCOPED_TRACE(c.content_type);
    RawConnection raw(server.port());
    ASSERT_TRUE(raw.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + c.content_type +
                         "\r\nContent-Length: 2097152\r\n\r\n"));
    // Not a byte of the body was sent.
    const std::string answer = raw.read_to_close();
    EXPECT_TRUE(answer.starts_with(c.status_line)) << answer;
    EXPECT_TRUE(raw.closed());
  }
}

// After the 415 the 22 body bytes and the GET behind them are still unread on the stream. Ending
// the connection there means that no leftover body byte can be taken for the start of a request.
TEST_F(MemoryServer, ARefusedBodyEndsTheConnectionSoAPipelinedRequestIsNotRead) {
  RawConnection raw(server.port());
  ASSERT_TRUE(raw.send(
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nContent-Length: 22\r\n\r\n" + fetch_tags +
      "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const std::string answers = raw.read_to_close();
  EXPECT_TRUE(answers.starts_with("HTTP/1.1 415 ")) << answers;
  // One status line means one answer. The blank after the version is part of the search text, so a
  // request line, where a line break follows the version, would not be counted.
  EXPECT_EQ(count_of(answers, "HTTP/1.1 "), 1) << answers;
  EXPECT_TRUE(raw.closed());
}

// The counterpart of the test above: the same bytes except for the media type. The body is now
// read to its end, so the next request starts at the right byte and is answered on the same
// connection. The declared 22 has to equal the length of fetch_tags, or the GET would be cut in
// the wrong place.
TEST_F(MemoryServer, KeepsAliveAcrossPipelinedRequestsThatWereRead) {
  RawConnection raw(server.port());
  ASSERT_TRUE(raw.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 22\r\n\r\n" +
                       fetch_tags + "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  const std::string answers = raw.read_until([](const std::string& text) { return count_of(text, "HTTP/1.1 ") == 2; });
  EXPECT_EQ(count_of(answers, "HTTP/1.1 200 "), 2) << answers;
  // Neither request asks for a close, so the server must leave the connection open after the
  // second answer.
  EXPECT_FALSE(raw.closed());
}

// A client that sends Expect holds its body back until it is told to go on. The first half passes
// the head checks and gets the interim 100 before the real answer; the second fails on its media
// type and must get the 415 straight away.
TEST_F(MemoryServer, AnswersExpectContinueOnlyOnceTheHeadPasses) {
  {
    RawConnection raw(server.port());
    ASSERT_TRUE(raw.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                         "Content-Length: 22\r\nExpect: 100-continue\r\n\r\n"));
    const std::string go_on =
        raw.read_until([](const std::string& text) { return text.find("\r\n\r\n") != std::string::npos; });
    // Equality, not a prefix: up to the first blank line the interim response is all there is, and
    // the final status must not be mixed into it.
    EXPECT_EQ(go_on, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(raw.send(fetch_tags));
    // Waits for the tail of an empty tag list. Stopping at a blank line, as above, would return
    // once the head was in and could miss the body.
    const std::string answer = raw.read_until(
        [](const std::string& text) { return text.find(R"("value":[]}})") != std::string::npos; });
    EXPECT_NE(answer.find("HTTP/1.1 200 "), std::string::npos) << answer;
  }
  {
    RawConnection raw(server.port());
    ASSERT_TRUE(raw.send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                         "Content-Length: 22\r\nExpect: 100-continue\r\n\r\n"));
    const std::string answer = raw.read_to_close();
    // starts_with also proves that no 100 Continue came first.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 415 ")) << answer;
  }
}

// In each row the end of the body can be read in more than one way or not at all: a length beside
// chunked in either order, repeated or listed lengths, a negative or half-numeric one, a coding
// other than a final chunked, a folded header line. Two equal lengths are refused even though they
// agree. The connection has to end as well, since the server can't know where a next request would
// begin.
TEST_F(MemoryServer, RefusesAndClosesOnHeadersThatFrameTheBodyAmbiguously) {
  const std::string start = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  for (const std::string& framing : {
           std::string("Content-Length: 22\r\nTransfer-Encoding: chunked\r\n"),
           std::string("Transfer-Encoding: chunked\r\nContent-Length: 22\r\n"),
           std::string("Content-Length: 22\r\nContent-Length: 22\r\n"),
           std::string("Content-Length: 22, 22\r\n"),
           std::string("Content-Length: -22\r\n"),
           std::string("Content-Length: 2x\r\n"),
           std::string("Transfer-Encoding: gzip\r\n"),
           std::string("Transfer-Encoding: chunked, gzip\r\n"),
           std::string("Content-Length: 22\r\nX-Folded: a\r\n b\r\n"),
       }) {
    SCOPED_TRACE(framing);
    RawConnection raw(server.port());
    // Each framing string ends its own last line, so the single line break added here is the blank
    // line that ends the head.
    ASSERT_TRUE(raw.send(start + framing + "\r\n" + fetch_tags));
    const std::string answer = raw.read_to_close();
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 ")) << answer;
    // A second status line would mean that the body bytes had been tried as another request.
    EXPECT_EQ(count_of(answer, "HTTP/1.1 "), 1);
    EXPECT_TRUE(raw.closed());
  }
}

// One header of 9000 characters is enough to pass the limit. Like the refusals above, 431 ends the
// connection, which is what lets read_to_close return.
TEST_F(MemoryServer, RefusesAHeaderOverItsLimit) {
  RawConnection raw(server.port());
  ASSERT_TRUE(raw.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\n"));
  const std::string answer = raw.read_to_close();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 431 ")) << answer;
}

TEST_F(MemoryServer, RefusesAHostThatIsNotThisMachineWithoutAToken) {
  struct Case {
    std::string host;
    long status;
  };
  const std::string port = std::to_string(server.port());
  for (const Case& c : std::vector<Case>{{"127.0.0.1:" + port, 200},
                                         {"localhost:" + port, 200},
                                         {"LocalHost", 200},
                                         {"app.localhost:" + port, 200},
                                         {"[::1]:" + port, 200},
                                         {"127.8.9.10", 200},
                                         {"rebound.example:" + port, 403},
                                         {"localhost.example", 403},
                                         {"10.0.0.1:" + port, 403},
                                         {"[::ffff:127.0.0.1]", 403}}) {
    SCOPED_TRACE(c.host);
    // OPTIONS is tried too because preflights are answered separately from the routes. The Host
    // check has to come before that answer.
    for (const std::string method : {"GET", "OPTIONS"}) {
      const Reply reply = request(server.port(), {.method = method, .path = "/health", .headers = {"Host: " + c.host}});
      EXPECT_EQ(reply.status, c.status) << method;
      if (c.status == 403) {
        EXPECT_EQ(reply.body, "Host not allowed");
        // Neither the security headers nor vary: this refusal is made outside the layers that add
        // them. The rate limiter's refusal further down does carry vary.
        EXPECT_FALSE(reply.has("x-content-type-options"));
        EXPECT_FALSE(reply.has("vary"));
      }
    }
  }
}

// Which writer goes first is left open; the test asks only that none fails and none is lost, which
// holds for any order of the ten.
TEST_F(MemoryServer, ConcurrentRequestsAreAnsweredAsInSomeSequence) {
  // Ten writers each create a tag; every one succeeds and all are there.
  std::vector<std::future<Reply>> writes;
  for (int i = 0; i < 10; ++i) {
    // std::launch::async gives each request its own thread, so they really overlap. The number is
    // captured by value because the loop changes it while the threads run.
    writes.push_back(std::async(std::launch::async, [this, i] {
      return request(server.port(),
                     post(R"({"method":"AddTag","data":{"name":"tag)" + std::to_string(i) + R"("}})"));
    }));
  }
  // get() waits for each writer, so the tags are fetched only after all ten answers are in.
  for (auto& write : writes) {
    const Reply reply = write.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.body.starts_with(R"({"status":"Ok")")) << reply.body;
  }
  const Reply tags = request(server.port(), post(fetch_tags));
  for (int i = 0; i < 10; ++i) EXPECT_NE(tags.body.find("\"tag" + std::to_string(i) + "\""), std::string::npos);
}

// Both bodies carry the same marker text and fail at different stages: the misspelt key "nom"
// parses but does not fit, which is 422, and the second body is not JSON, which is 400. At trace
// level the log may give status, kind and length of a rejected body, but not the marker.
TEST(ServerTrace, ARejectedBodyIsTracedByStatusKindAndLengthNeverItsText) {
  ServerProcess server({.env = {{"SPDLOG_LEVEL", "trace"}}});
  ASSERT_TRUE(server.serving());
  const std::string secret = R"({"method":"AddTag","data":{"nom":"private-words-of-a-note"}})";
  EXPECT_EQ(request(server.port(), post(secret)).status, 422);
  EXPECT_EQ(request(server.port(), post("{private-words-of-a-note")).status, 400);
  // Waits for the line of the later request before the log is copied. Without it the check that
  // the marker is absent could pass merely because the output had not arrived yet.
  ASSERT_TRUE(server.wait_for_output("kind=json syntax"));
  const std::string log = server.out();
  // The length is computed from the sent string, so it stays right when the body is edited.
  EXPECT_NE(log.find("rejecting request status=422 kind=json data body_length=" + std::to_string(secret.size())),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("private-words"), std::string::npos) << log;
}

// With 3 a minute, the probe and the next two requests use up the allowance and the fourth gets
// 429. The headers show how the layers nest: vary is there, so CORS wraps the limiter, while the
// security headers are added further in and are missing.
TEST(ServerRateLimit, RefusesAnAddressOverItsRateWithTheCorsHeadersButNotTheSecurityOnes) {
  ServerProcess server({.env = {{"RATE_LIMIT_PER_MINUTE", "3"}}});
  // The start-up probe takes one of the three.
  ASSERT_TRUE(server.serving());
  EXPECT_EQ(request(server.port(), {.path = "/health"}).status, 200);
  EXPECT_EQ(request(server.port(), {.path = "/health"}).status, 200);
  const Reply refused = request(server.port(), {.path = "/health"});
  EXPECT_EQ(refused.status, 429);
  EXPECT_TRUE(refused.body.starts_with("Too Many Requests! Wait for ")) << refused.body;
  EXPECT_TRUE(refused.has("retry-after"));
  EXPECT_TRUE(refused.has("vary"));
  EXPECT_FALSE(refused.has("x-content-type-options"));
}

// The list has blanks around an item and an empty item in the middle, and the second real origin
// must still be recognised.
TEST(ServerCors, AllowsTheListedOriginsOnly) {
  ServerProcess server({.env = {{"ALLOWED_ORIGINS", " https://a.example , ,https://b.example"}}});
  ASSERT_TRUE(server.serving());
  // The log repeats the variable as it was given. The two blanks after the colon are one from the
  // message and one from the value.
  EXPECT_TRUE(server.out().find("CORS enabled for origins:  https://a.example , ,https://b.example") !=
              std::string::npos)
      << server.out();
  const Reply allowed = request(server.port(), post(fetch_tags, {json, "Origin: https://b.example"}));
  EXPECT_EQ(allowed.header("access-control-allow-origin"), "https://b.example");
  // Origins are compared letter by letter: a capital B is a different origin. The request itself
  // is not refused; the reply just lacks the header that would let a browser's script read it.
  const Reply other = request(server.port(), post(fetch_tags, {json, "Origin: https://B.example"}));
  EXPECT_FALSE(other.has("access-control-allow-origin"));
  // OPTIONS with an Origin is answered 200 although it names no requested method. The missing
  // security header shows that the answer is given before the routes are reached.
  const Reply preflight = request(server.port(), {.method = "OPTIONS", .path = "/", .headers = {"Origin: https://a.example"}});
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET,POST,PUT,DELETE");
  EXPECT_EQ(preflight.header("access-control-allow-headers"), "content-type,authorization");
  EXPECT_FALSE(preflight.has("x-content-type-options"));
}

// A plain C string, so adding to it needs a std::string on one side, as in the table rows that
// append to it.
constexpr const char* token = "s3cret-token";

// The scheme must be spelled "Bearer" and be followed by a blank or tab; further blanks around the
// token are dropped. The token itself has to match in full: one character more or one less is 401,
// so neither a prefix nor an extension will do.
TEST(ServerBearer, AdmitsExactlyTheToken) {
  ServerProcess server({.options = {"--enable-hsts"}, .env = {{"MARBLEWICK_SERVER_TOKEN", token}}});
  ASSERT_TRUE(server.serving());
  struct Case {
    std::optional<std::string> authorization;
    long status;
  };
  const std::string t = token;
  for (const Case& c : std::vector<Case>{{"Bearer " + t, 200},
                                         {"Bearer    " + t + "  ", 200},
                                         {"Bearer \t" + t, 200},
                                         {"bearer " + t, 401},
                                         {"Bearer" + t, 401},
                                         {"Basic " + t, 401},
                                         {"Bearer " + t + "x", 401},
                                         {"Bearer " + t.substr(0, t.size() - 1), 401},
                                         {"Bearer ", 401},
                                         {std::nullopt, 401}}) {
    SCOPED_TRACE(c.authorization.value_or("(none)"));
    // The JSON media type is sent in each case, so a refusal can come only from the Authorization
    // header.
    std::vector<std::string> headers = {json};
    if (c.authorization) headers.push_back("Authorization: " + *c.authorization);
    const Reply reply = request(server.port(), post(fetch_tags, headers));
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 401) {
      EXPECT_EQ(reply.body, "");
      // A refusal is kept bare: no body, no challenge header, and none of the headers that other
      // layers would add. The upper bound catches additions that the checks below don't name.
      EXPECT_TRUE(reply.headers.size() <= 3) << "only content-length and the like";
      EXPECT_FALSE(reply.has("x-content-type-options"));
      EXPECT_FALSE(reply.has("vary"));
      EXPECT_FALSE(reply.has("strict-transport-security"));
      EXPECT_FALSE(reply.has("www-authenticate"));
    } else {
      // Accepted requests carry HSTS because the server was started with --enable-hsts; the 401
      // answers above do not.
      EXPECT_EQ(reply.header("strict-transport-security"), "max-age=31536000; includeSubDomains");
    }
  }
  // Neither request carries a token. A known and an unknown path give the same 401 and not 200 and
  // 404, so the token is checked before routing and callers without it don't learn which paths
  // exist.
  EXPECT_EQ(request(server.port(), {.path = "/health"}).status, 401);
  EXPECT_EQ(request(server.port(), {.path = "/nowhere"}).status, 401);
  // Browsers send a preflight without the Authorization header, so OPTIONS has to pass without a
  // token or no cross-origin call could ever start.
  const Reply preflight = request(server.port(), {.method = "OPTIONS", .path = "/"});
  EXPECT_EQ(preflight.status, 200);
  EXPECT_EQ(preflight.header("strict-transport-security"), "max-age=31536000; includeSubDomains");
  // With a token the Host is not checked: a proxy in front may name any.
  EXPECT_EQ(request(server.port(), {.path = "/health", .headers = {"Host: notes.example", "Authorization: Bearer " + t}})
                .status,
            200);
}

// Start-up: what is logged, and what is refused before anything is served.
struct StartCase {
  std::string name;
  std::string listen;  // "{port}": a free port, or in a line the port bound
  std::vector<std::string> options;
  // Environment given to this case's server, such as the token or the rate limit.
  std::map<std::string, std::string> env;
  // Picks the ending that is checked. True: the server serves until it is interrupted and then
  // exits with 0. False: it exits by itself with 1 and writes "Error: " to its error output.
  bool starts;
  // Each of these must be found somewhere in the output, as a part of a line and not a whole one.
  // "{port}" is filled in first.
  std::vector<std::string> logged;
  // None of these may appear.
  std::vector<std::string> not_logged;
};

std::string with_port(std::string text, std::uint16_t port) {
  const auto at = text.find("{port}");
  if (at != std::string::npos) text.replace(at, 6, std::to_string(port));
  return text;
}

// Whoever reads that the server listens may stop it at once: a Ctrl+C sent
// the moment the line arrives still ends in the clean shutdown.
TEST(ServerStartup, ACtrlCOnTheListeningLineShutsDownCleanly) {
  // The outcome depends on how close the signal falls to the listening line, so one run could pass
  // by luck. Twenty give a server that announces itself too early more chances to be caught.
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    ServerProcess server({.interrupt_when_listening = true});
    EXPECT_EQ(server.wait_exit(20s), 0) << server.out() << server.err();
    EXPECT_NE(server.out().find("shutting down"), std::string::npos) << server.out();
  }
}

// Runs each row as a server of its own and searches its output. The table covers three rules: an
// address other than plain loopback needs a token, an open address with a token warns about TLS
// unless HSTS is on, and a bad setting is refused before the server listens.
TEST(ServerStartup, LogsAndRefusals) {
  // Appears only in lists of what must not be logged: a server that starts has no reason to say
  // it.
  const std::string no_auth = "without authentication";
  const std::string tls = "should use TLS in production";
  const std::string token_line = "authentication token required for proxy requests";
  const std::string hsts_line = "HSTS header enabled (max-age=31536000; includeSubDomains)";
  const std::string refusal = "without an access token; set MARBLEWICK_SERVER_TOKEN or --auth-token";
  // An empty token counts as none, so that row starts on loopback but logs no token line. The TLS
  // warning names the address as asked for, hence port 0 and not "{port}". "refusing to listen on"
  // does not contain "listening on", so both can be checked in one row. "ab\x01" "cd" is split
  // because a hex escape takes in all hex digits that follow, and c and d are such digits.
  const std::vector<StartCase> cases = {
      {"loopback", "127.0.0.1:0", {}, {}, true, {"listening on 127.0.0.1:{port}"}, {no_auth, tls, token_line, "[warn"}},
      {"ipv6 loopback", "[::1]:0", {}, {}, true, {"listening on [::1]:{port}"}, {tls, no_auth}},
      {"mapped loopback", "[::ffff:127.0.0.1]:{port}", {}, {}, false,
       {"refusing to listen on [::ffff:127.0.0.1]:{port} " + refusal}, {"listening on"}},
      {"wildcard without token", "0.0.0.0:{port}", {}, {}, false, {"refusing to listen on 0.0.0.0:{port} " + refusal},
       {"listening on"}},
      {"wildcard with token and hsts", "0.0.0.0:0", {"--enable-hsts"}, {{"MARBLEWICK_SERVER_TOKEN", token}}, true,
       {hsts_line, token_line, "listening on 0.0.0.0:{port}"}, {tls, no_auth}},
      {"wildcard with token", "0.0.0.0:0", {"--auth-token", token}, {}, true,
       {token_line, "proxy server on 0.0.0.0:0 " + tls + "; set --enable-hsts if behind a TLS-terminating proxy"},
       {hsts_line}},
      {"empty token", "127.0.0.1:0", {}, {{"MARBLEWICK_SERVER_TOKEN", ""}}, true, {}, {token_line}},
      {"token with a blank", "127.0.0.1:{port}", {"--auth-token", token + std::string(" ")}, {}, false,
       {"the access token must not be"}, {"listening on"}},
      {"token with a control", "127.0.0.1:{port}", {"--auth-token", "ab\x01" "cd"}, {}, false,
       {"the access token must not be"}, {"listening on"}},
      {"rate limit zero", "127.0.0.1:{port}", {}, {{"RATE_LIMIT_PER_MINUTE", "0"}}, false,
       {"rate limit must be greater than 0"}, {"listening on"}},
      {"rate limit too high", "127.0.0.1:{port}", {}, {{"RATE_LIMIT_PER_MINUTE", "60001"}}, false,
       {"failed to build rate limiter config"}, {"listening on"}},
      {"origin with a control", "127.0.0.1:{port}", {}, {{"ALLOWED_ORIGINS", "https://a.example\x01"}}, false,
       {"failed to parse header value"}, {"listening on"}},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Servers that start bind port 0 (a port picked ahead could be taken
    // before they bind); those refused never bind the one picked here.
    std::uint16_t port = free_port();
    // A listen address that ends in ":0" has no "{port}" and passes through unchanged. For a
    // refused row the picked port goes into the address here and into the expected lines below.
    ServerProcess server({.options = c.options, .env = c.env, .listen = with_port(c.listen, port)});
    std::string all;
    if (c.starts) {
      port = server.port();
      ASSERT_NE(port, 0) << server.out() << server.err();
      // Stops the server before its output is read, so that the log is complete and includes the
      // shutdown line. Reading first would weaken the checks for lines that must be absent.
      EXPECT_EQ(server.interrupt(), 0);
      all = server.out();
      EXPECT_NE(all.find("shutting down"), std::string::npos) << all;
    } else {
      EXPECT_EQ(server.wait_exit(20s), 1);
      // The two outputs are joined because the reason for a refusal may be in either; the "Error:
      // " line has to be in the error output.
      all = server.out() + server.err();
      EXPECT_NE(server.err().find("Error: "), std::string::npos) << all;
    }
    for (const auto& line : c.logged) EXPECT_NE(all.find(with_port(line, port)), std::string::npos) << line << "\n" << all;
    for (const auto& line : c.not_logged) EXPECT_EQ(all.find(with_port(line, port)), std::string::npos) << line << "\n" << all;
  }
}

// The printed port is the only way for a user to find a server started on port 0. The test
// therefore reads it from the log, as a user would, and connects to it.
TEST(ServerStartup, AskedForAnyPortItNamesThePortItListensOn) {
  ServerProcess server({.listen = "127.0.0.1:0"});
  const std::string prefix = "listening on 127.0.0.1:";
  ASSERT_TRUE(server.wait_for_output(prefix)) << server.out() << server.err();
  // The whole line, not only its start.
  std::string out = server.out();
  // The prefix may arrive before the digits, and half a number would parse as a wrong port. The
  // loop takes a fresh copy of the output every 10 ms until a line break follows the prefix, or
  // until 30 seconds are over.
  for (const auto end = std::chrono::steady_clock::now() + 30s;
       out.find('\n', out.find(prefix)) == std::string::npos && std::chrono::steady_clock::now() < end;
       out = server.out()) {
    std::this_thread::sleep_for(10ms);
  }
  const int port = std::atoi(out.c_str() + out.find(prefix) + prefix.size());
  ASSERT_GT(port, 0) << out;
  RawConnection probe(static_cast<std::uint16_t>(port));
  // Connection: close makes the server end the connection after its answer, so read_to_close has
  // an end to reach.
  ASSERT_TRUE(probe.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
  EXPECT_TRUE(probe.read_to_close(5s).starts_with("HTTP/1.1 200")) << out;
  EXPECT_EQ(server.interrupt(), 0);
}

// Opening a single-file store creates a missing file, so the file's absence after the exit shows
// that the address was judged first.
TEST(ServerStartup, RefusesAnOpenAddressWithoutATokenBeforeOpeningTheStore) {
  TempDir dir;
  const auto file = dir / "notes.redb";
  ServerProcess server({.storage = {"single-file", file.string()}, .listen = "0.0.0.0:" + std::to_string(free_port())});
  EXPECT_EQ(server.wait_exit(20s), 1);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The lock belongs to the first process as long as it runs. The second must give up with an error
// that mentions the lock, and the first must go on answering, as the last request checks.
TEST(ServerStartup, ASecondServerOnOneFileIsRefusedTheLock) {
  TempDir dir;
  const std::string file = (dir / "notes.redb").string();
  ServerProcess first({.storage = {"single-file", file}});
  ASSERT_TRUE(first.serving()) << first.out() << first.err();
  ServerProcess second({.storage = {"single-file", file}});
  EXPECT_EQ(second.wait_exit(20s), 1);
  EXPECT_NE(second.err().find("Error: "), std::string::npos) << second.err();
  EXPECT_NE((second.out() + second.err()).find("lock"), std::string::npos) << second.out() << second.err();
  EXPECT_EQ(request(first.port(), post(fetch_tags)).status, 200);
}

// The first server is stopped by an interrupt and exits with 0, so the tag is gone because the
// store keeps nothing and not because the process was cut off. The inner block ends it before the
// second one starts.
TEST(ServerStartup, AMemoryStoreStartsEmptyAgain) {
  const std::string create = R"({"method":"AddTag","data":{"name":"kept"}})";
  {
    ServerProcess server({});
    ASSERT_TRUE(server.serving());
    EXPECT_EQ(request(server.port(), post(create)).status, 200);
    EXPECT_NE(request(server.port(), post(fetch_tags)).body.find("kept"), std::string::npos);
    EXPECT_EQ(server.interrupt(), 0);
  }
  ServerProcess again({});
  ASSERT_TRUE(again.serving());
  EXPECT_EQ(request(again.port(), post(fetch_tags)).body, R"({"status":"Ok","data":{"type":"Tags","value":[]}})");
}

// The first server chooses its own port, which makes it certain that the address given to the
// second is taken. The error has to name that address.
TEST(ServerStartup, AnAddressInUseIsRefused) {
  ServerProcess first({});
  ASSERT_TRUE(first.serving());
  ServerProcess second({.listen = "127.0.0.1:" + std::to_string(first.port())});
  EXPECT_EQ(second.wait_exit(20s), 1);
  EXPECT_NE(second.err().find("cannot listen on 127.0.0.1:" + std::to_string(first.port())), std::string::npos)
      << second.err();
}

// A server that cannot listen has done nothing to the notebook it was to
// serve: a git branch stays as it was, a single-file notebook is not made.
TEST(ServerStartup, AnAddressInUseLeavesTheNotebookAsItWas) {
  ServerProcess first({});
  ASSERT_TRUE(first.serving());
  const std::string taken = "127.0.0.1:" + std::to_string(first.port());
  TempDir dir;
  const auto repo = dir / "repo";
  // Cuts git off from the settings of whoever runs the tests: no system configuration, and a home
  // folder that is empty. That is also why the commit below has to bring its own name and address.
  const std::string git = "GIT_CONFIG_NOSYSTEM=1 HOME='" + dir.path().string() + "' git -C '" + repo.string() + "' ";
  std::filesystem::create_directories(repo);
  // The shell joins the two commands with &&, so a result of 0 means that both the repository and
  // its first commit were made.
  ASSERT_EQ(std::system((git + "init -q -b main && " + git +
                         "-c user.name=T -c user.email=t@example.com commit -q --allow-empty -m start")
                            .c_str()),
            0);
  // Asks git for the commit that main points to. Comparing the text before and after the refused
  // start shows whether the server added a commit.
  const auto head = [&] {
    std::string out;
    FILE* pipe = ::popen((git + "rev-parse main").c_str(), "r");
    char buffer[128];
    while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (pipe != nullptr) ::pclose(pipe);
    return out;
  };
  const std::string before = head();
  ServerProcess on_git({.storage = {"git", repo.string(), "origin", "main"},
                        .env = {{"GIT_CONFIG_NOSYSTEM", "1"}},
                        .listen = taken});
  EXPECT_EQ(on_git.wait_exit(20s), 1);
  EXPECT_NE(on_git.err().find("cannot listen on " + taken), std::string::npos) << on_git.err();
  EXPECT_EQ(head(), before);

  ServerProcess on_file({.storage = {"single-file", (dir / "nb" / "data.redb").string()}, .listen = taken});
  EXPECT_EQ(on_file.wait_exit(20s), 1);
  // Looks for the folder and not just the file, since making the parent folder would already be a
  // change left behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "nb"));
}

// A mistyped path serves a new, empty notebook: the user hears of it.
TEST(ServerStartup, ASingleFileNotebookThatIsNotThereIsSaidToBeMade) {
  // Neither the folder nor the file exists at first, so the server has to make both.
  TempDir dir;
  const auto path = dir / "nb" / "data.redb";
  {
    ServerProcess server({.storage = {"single-file", path.string()}});
    ASSERT_TRUE(server.serving());
    // The notice goes to the error output and not to the log, and it holds the full path, which is
    // where a typing mistake would be seen.
    EXPECT_NE(server.err().find("No notebook at " + path.string() + ": creating a new one there\n"),
              std::string::npos)
        << server.err();
    // The clean stop gives up the file's lock, so the next server can open the notebook. That one
    // finds the file and must say nothing.
    EXPECT_EQ(server.interrupt(), 0);
  }
  ServerProcess again({.storage = {"single-file", path.string()}});
  ASSERT_TRUE(again.serving());
  EXPECT_EQ(again.err().find("No notebook"), std::string::npos) << again.err();
}

TEST_F(SlowSync, HealthAnswersWhileASyncHoldsTheStoreAndAnInterruptLetsTheSyncFinish) {
  // The fixture's own folder comes first in the search path, so programs placed there are found
  // before the system's.
  ServerProcess server({.storage = {"git", repo.string(), "origin", "main"},
                        .env = {{"GIT_CONFIG_NOSYSTEM", "1"}},
                        .path = bin.string() + ":/usr/bin:/bin"});
  ASSERT_TRUE(server.serving()) << server.out() << server.err();
  // The sync stays unanswered until the test lets it go, so it needs a thread of its own.
  auto sync = std::async(std::launch::async, [&] { return request(server.port(), post(R"({"method":"Sync"})")); });
  // The marker file shows that the sync is under way. Asking for health before that could succeed
  // without proving anything.
  ASSERT_TRUE(wait_for(dir / "merge-began")) << server.out();

  const Reply health = request(server.port(), {.path = "/health"});
  EXPECT_EQ(health.status, 200);
  EXPECT_TRUE(health.has("x-frame-options"));

  ::kill(server.pid(), SIGINT);
  // The release below must come after this line: only then is it certain that the sync was still
  // running when the shutdown began.
  ASSERT_TRUE(server.wait_for_output("shutting down"));
  // Creates an empty file, closed at the end of the statement; its mere existence is the signal.
  std::ofstream(dir / "release") << "";
  const Reply synced = sync.get();
  EXPECT_EQ(synced.status, 200);
  // The sync itself fails, but its caller still gets a full answer through the shutdown, and the
  // server then exits with 0.
  EXPECT_TRUE(synced.body.starts_with(R"({"status":"Err")")) << synced.body;
  EXPECT_EQ(server.wait_exit(20s), 0) << server.out() << server.err();
}

// A listening socket that takes git's connection and never answers. It
// goes away when the test ends, however it ends, and before the test's
// server is killed: git's http helper, which a server killed outright
// leaves running, then has no remote to wait on and ends too.
class SilentHttpRemote {
 public:
  // SOCK_CLOEXEC keeps the listener out of the server and the gits it starts. If a child inherited
  // it, closing it here would not close the socket, and the remote could not go away.
  SilentHttpRemote() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // The port is left at 0, so the system picks a free one; getsockname then fills in which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The calls run in this order and stop at the first failure. port_ then stays 0, which callers
    // take as failure, and the destructor still closes whatever was opened.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentHttpRemote() { go_away(); }
  // Two copies would hold the same descriptors and both close them.
  SilentHttpRemote(const SilentHttpRemote&) = delete;
  SilentHttpRemote& operator=(const SilentHttpRemote&) = delete;

  // 0 when it could not listen.
  int port() const { return port_; }
  // Takes the first connection, waiting up to `limit`; whether one came.
  bool hold_one(std::chrono::milliseconds limit) {
    // poll puts a limit on the wait, which a plain accept would not. It returns 1 when a
    // connection is waiting, 0 on timeout and -1 on error, so anything but 1 means that none came.
    // There is room for one held connection, so this is called once.
    pollfd waiting{.fd = listener_, .events = POLLIN, .revents = 0};
    if (::poll(&waiting, 1, static_cast<int>(limit.count())) != 1) return false;
    held_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return held_ >= 0;
  }
  void go_away() {
    // Drops the held connection and then the listener, so that git's request breaks off and a new
    // attempt finds nobody listening. Each descriptor is set to -1 afterwards, which makes the
    // destructor's call harmless when a test has already called this.
    for (int* fd : {&held_, &listener_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

 private:
  // -1 stands for no descriptor.
  int listener_ = -1;
  int held_ = -1;
  int port_ = 0;
};

// A git notebook served with a remote that takes a connection and never
// answers, and a Sync sent that waits on it. Ended in this order on every
// way out: the remote, the sync it holds, the server.
struct SyncOnASilentRemote {
  // Members are destroyed from the last to the first, so their order here is what sets the ending
  // described above. repo is built from sandbox and has to come after it. The tests unpack this
  // struct by position, so a change of order must be carried over to their bindings.
  GitSandbox sandbox;
  // Optional because the repository must exist before a server can be started on it.
  std::optional<ServerProcess> server;
  // A future from std::async waits in its destructor until its thread is done. The thread uses
  // server, so it must end while server still exists.
  std::future<Reply> sync;
  // Declared after sync and so destroyed before it: the request that sync waits for returns only
  // once the remote is gone.
  SilentHttpRemote silent;
  std::string remote;
  std::filesystem::path repo = sandbox / "repo";

  // Returns void because the fatal assertions need that. A failure only leaves this function, so
  // callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  void start() {
    ASSERT_NE(silent.port(), 0);
    remote = "http://127.0.0.1:" + std::to_string(silent.port()) + "/notes.git";
    sandbox.git(sandbox.path(), {"init", "-q", "-b", "main", repo.string()});
    sandbox.git(repo, {"commit", "-q", "--allow-empty", "-m", "start"});
    sandbox.git(repo, {"remote", "add", "origin", remote});
    server.emplace(ServerOptions{.storage = {"git", repo.string(), "origin", "main"},
                                 .env = {{"GIT_CONFIG_NOSYSTEM", "1"}}});
    ASSERT_TRUE(server->serving()) << server->out() << server->err();
    sync = std::async(std::launch::async, [this] { return request(server->port(), post(R"({"method":"Sync"})")); });
    // On success git is connected and waiting, so tests start from a sync that is known to be
    // stuck.
    ASSERT_TRUE(silent.hold_one(30s)) << "git never reached the remote";
  }
};

// A remote that takes the connection and never answers held every request
// of every client until git gave up, ten minutes on: the whole sync ran on
// the store thread. Its fetch now waits on a thread of its own, so reads
// and writes are answered meanwhile, and the sync answers once the remote
// goes away.
TEST(ServerGitSync, ASilentRemoteHoldsUpNoOtherRequest) {
  SyncOnASilentRemote held;
  ASSERT_NO_FATAL_FAILURE(held.start());
  auto& [sandbox, server, sync, silent, remote, repo] = held;

  // Two reads and a write, since the store has to be free for both while the fetch waits.
  for (const std::string& body : {std::string(R"({"method":"RootId"})"), fetch_tags,
                                  std::string(R"({"method":"AddTag","data":{"name":"meanwhile"}})")}) {
    const Reply answered = request(server->port(), post(body));
    EXPECT_EQ(answered.status, 200) << body;
    EXPECT_TRUE(answered.body.starts_with(R"({"status":"Ok")")) << body << ": " << answered.body;
  }
  // A wait of zero only asks for the state. If the sync had already ended, the three answers above
  // would say nothing about being served alongside it.
  EXPECT_EQ(sync.wait_for(0s), std::future_status::timeout) << "the sync ended before the remote did";

  // Breaks the connection that the fetch waits on. The sync then fails, which is an "Err" inside
  // an answer with status 200.
  silent.go_away();
  const Reply synced = sync.get();
  EXPECT_EQ(synced.status, 200);
  EXPECT_TRUE(synced.body.starts_with(R"({"status":"Err")")) << synced.body;
  // The tag written during the sync must survive the sync's failure.
  const Reply tags = request(server->port(), post(fetch_tags));
  EXPECT_NE(tags.body.find(R"("name":"meanwhile")"), std::string::npos) << tags.body;
  EXPECT_EQ(server->interrupt(), 0);
}

// The processes whose working folder is `folder` or in it, or whose
// command line names `url`: a git and its helpers.
std::vector<std::string> processes_at(const std::filesystem::path& folder, const std::string& url) {
  std::vector<std::string> found;
  std::error_code error;
  // The links in /proc give resolved paths, so the folder has to be resolved too, or a temporary
  // folder reached through a symbolic link would match nothing.
  const std::string inside = std::filesystem::weakly_canonical(folder).string();
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename().string();
    // /proc also holds entries such as "meminfo" and "self"; only names made of digits are
    // processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // Read by hand: a process that ends meanwhile fails the read, which
    // a stream would throw for.
    std::string line;
    if (const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
      ::close(fd);
    }
    // The kernel separates the arguments with null characters; blanks make the line searchable and
    // printable.
    std::ranges::replace(line, '\0', ' ');
    // The link can't be read when the process has ended or belongs to another user. Only the URL
    // can then give a match.
    std::error_code unreadable;
    const std::string cwd = std::filesystem::read_symlink(entry.path() / "cwd", unreadable).string();
    // The slash keeps neighbours out: for "/tmp/repo", "/tmp/repo/.git" counts and "/tmp/repo2"
    // does not.
    const bool in_folder = !unreadable && (cwd == inside || cwd.starts_with(inside + "/"));
    // A process that has ended but has not been collected by its parent has an empty command line.
    // It is left out, as it no longer waits on anything.
    if (!line.empty() && (in_folder || line.find(url) != std::string::npos)) found.push_back(pid + " " + line);
  }
  return found;
}

// A server killed outright in a Sync that waits on a remote that never
// answers: its git is ended with it, and git's http helper, which nothing
// ends, gives the silent remote up by itself instead of waiting for it as
// long as the connection lasts.
TEST(ServerGitSync, AServerKilledWhileASyncWaitsLeavesNoGitWaitingOnTheRemote) {
  SyncOnASilentRemote held;
  ASSERT_NO_FATAL_FAILURE(held.start());
  auto& [sandbox, server, sync, silent, remote, repo] = held;
  // Proves that the search finds the waiting git. Otherwise an empty result after the kill could
  // just mean that the search doesn't work.
  ASSERT_FALSE(processes_at(repo, remote).empty());

  ::kill(server->pid(), SIGKILL);
  // Makes sure that the server is gone before the clock starts; the exit status of a killed
  // process is of no interest here.
  server->wait_exit(20s);
  // The connection broke without an answer, which the client reports as status 0.
  EXPECT_EQ(sync.get().status, 0);
  // The remote stays open and silent throughout. The helper's own bound
  // is half a minute without data; the ceiling only keeps a hang from
  // holding the run.
  const auto gone = [&] { return processes_at(repo, remote).empty(); };
  const auto started = std::chrono::steady_clock::now();
  // Two limits: waiting stops after 150 seconds, and the last check demands less than 120. A slow
  // ending is thus reported apart from none at all.
  const bool ended = eventually(gone, 150s);
  std::string left;
  // Searches again after the wait, so that the message lists what is left by then.
  for (const std::string& process : processes_at(repo, remote)) left += "\n" + process;
  EXPECT_TRUE(ended) << "still running:" << left;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 120s);
}

// An address with its limit of connections open has the next ones closed
// at their accept, and the log says so once for the run, not once a
// refusal.
TEST(ServerConnections, LogsOnceWhenAnAddressRunsOutOfConnections) {
  ServerProcess server({});
  ASSERT_TRUE(server.serving());
  // Keeps the clients alive until the end of the test; a client destroyed early would free a place
  // and let the next connection in.
  std::vector<std::unique_ptr<H2Client>> open;
  // Each with a request in flight, so that no newcomer takes its place.
  for (int i = 0; i < 64; ++i) {
    auto& client = *open.emplace_back(std::make_unique<H2Client>(server.port(), "127.0.0.2"));
    client.open({.method = "POST", .path = "/", .headers = {{"content-type", "application/json"}}, .body = "{"}, true);
    ASSERT_TRUE(client.settle()) << i;
  }
  for (int i = 0; i < 3; ++i) {
    // With 64 open, these three are over the limit. Each gets no byte at all, not even an error
    // status, just the close.
    RawConnection refused(server.port(), "127.0.0.2");
    EXPECT_EQ(refused.read_to_close(), "");
    EXPECT_TRUE(refused.closed());
  }
  // Waits for the line to arrive before counting; a count taken too early could be 0. Three
  // refusals must have left exactly one line.
  ASSERT_TRUE(server.wait_for_output("peer=127.0.0.2"));
  EXPECT_EQ(count_of(server.out(), "refusing connections from an address with too many open"), 1) << server.out();
  EXPECT_NE(server.out().find("peer=127.0.0.2 limit=64"), std::string::npos) << server.out();
}

// A client that keeps its connection open must not hold up the shutdown: the server has to close
// it and exit with 0 while the client still holds its end.
TEST(ServerShutdown, ClosesIdleConnectionsAndStops) {
  ServerProcess server({});
  ASSERT_TRUE(server.serving());
  RawConnection idle(server.port());
  ASSERT_TRUE(idle.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  // Reading the answer first makes sure that the connection is really idle, kept alive after a
  // finished request, when the interrupt comes.
  EXPECT_TRUE(idle.read_until(holds_answer).starts_with("HTTP/1.1 200 "));
  EXPECT_EQ(server.interrupt(), 0);
  // Reads up to the server's close, so that the check below sees it.
  idle.read_to_close();
  EXPECT_TRUE(idle.closed());
}

}  // namespace
}  // namespace mw::test
