// `marblewick server` over cleartext HTTP/2 (prior knowledge), driven by
// libcurl and by libnghttp2's client: the same pipeline as HTTP/1.1, stream
// by stream, and what one connection may hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/server/h2_client.hpp"
#include "tests/server/server_process.hpp"
#include "tests/server/slow_sync.hpp"

namespace mw::test {
namespace {

const std::string no_tags = R"({"status":"Ok","data":{"type":"Tags","value":[]}})";

Call h2_post(std::string body, std::vector<std::string> headers = {"Content-Type: application/json"}) {
  return Call{.method = "POST", .path = "/", .headers = std::move(headers), .body = std::move(body), .http2 = true};
}

TEST(Http2Server, AnswersRequestsHealthAndRefusals) {
  ServerProcess server({});
  ASSERT_TRUE(server.serving());
  const Reply answer = request(server.port(), h2_post(fetch_tags));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, no_tags);
  EXPECT_EQ(answer.header("content-type"), "application/json");
  EXPECT_EQ(answer.header("x-frame-options"), "DENY");

  const Reply health = request(server.port(), {.path = "/health", .http2 = true});
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "");
  EXPECT_EQ(request(server.port(), {.method = "HEAD", .path = "/health", .http2 = true}).status, 200);
  const Reply wrong_method = request(server.port(), {.path = "/", .http2 = true});
  EXPECT_EQ(wrong_method.status, 405);
  EXPECT_EQ(wrong_method.header("allow"), "POST");
  EXPECT_EQ(request(server.port(), {.path = "/elsewhere", .http2 = true}).status, 404);
  EXPECT_EQ(request(server.port(), h2_post(fetch_tags, {"Content-Type: text/plain"})).status, 415);

  const Reply bad = request(server.port(), h2_post(R"({"method":"NoSuchOperation"})"));
  EXPECT_EQ(bad.status, 422);
  EXPECT_TRUE(bad.body.starts_with("Failed to deserialize the JSON body into the target type: method")) << bad.body;
  EXPECT_EQ(request(server.port(), h2_post("")).status, 400);
  EXPECT_EQ(request(server.port(), {.path = "/health", .headers = {"Host: rebound.example"}, .http2 = true}).status,
            403);
}

TEST(Http2Server, BodyLimitAppliesToDataFrames) {
  ServerProcess server({});
  ASSERT_TRUE(server.serving());
  std::string exact = fetch_tags;
  exact.resize(1'048'576, ' ');
  const Reply taken = request(server.port(), h2_post(exact));
  EXPECT_EQ(taken.status, 200);
  EXPECT_EQ(taken.body, no_tags);

  // Without a declared length the limit falls on the DATA frames.
  std::string over = fetch_tags;
  over.resize(1'048'577, ' ');
  Call streamed = h2_post(over);
  streamed.chunked = true;
  const Reply refused = request(server.port(), streamed);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, "Failed to buffer the request body: length limit exceeded");
  // Declared, it is refused from the headers.
  EXPECT_EQ(request(server.port(), h2_post(over)).status, 413);
}

TEST(Http2Server, ChecksTheToken) {
  ServerProcess server({.env = {{"MARBLEWICK_SERVER_TOKEN", "h2-token"}}});
  ASSERT_TRUE(server.serving());
  const Reply refused = request(server.port(), h2_post(fetch_tags));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, "");
  EXPECT_FALSE(refused.has("x-content-type-options"));
  const Reply admitted =
      request(server.port(), h2_post(fetch_tags, {"Content-Type: application/json", "Authorization: Bearer h2-token"}));
  EXPECT_EQ(admitted.status, 200);
  EXPECT_EQ(admitted.body, no_tags);
}

TEST(Http2Server, RunsStreamsSideBySideOnOneConnection) {
  ServerProcess server({});
  ASSERT_TRUE(server.serving());
  const std::vector<std::pair<std::string, std::string>> json = {{"content-type", "application/json"}};
  const auto replies = h2_together(server.port(), {{"POST", "/", json, R"({"method":"AddTag","data":{"name":"first"}})"},
                                                   {"GET", "/health", {}, ""},
                                                   {"POST", "/", json, R"({"method":"AddTag","data":{"name":"second"}})"},
                                                   {"POST", "/", {{"content-type", "text/plain"}}, fetch_tags}});
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0].status, 200);
  EXPECT_NE(replies[0].body.find("\"first\""), std::string::npos) << replies[0].body;
  EXPECT_EQ(replies[1].status, 200);
  EXPECT_EQ(replies[2].status, 200);
  EXPECT_NE(replies[2].body.find("\"second\""), std::string::npos) << replies[2].body;
  EXPECT_EQ(replies[3].status, 415);
  const Reply tags = request(server.port(), h2_post(fetch_tags));
  EXPECT_NE(tags.body.find("first"), std::string::npos);
  EXPECT_NE(tags.body.find("second"), std::string::npos);
}

TEST(Http2Server, StopsOnInterruptWithAnIdleConnectionOpen) {
  ServerProcess server({});
  ASSERT_TRUE(server.serving());
  RawConnection raw(server.port());
  // The preface and an empty SETTINGS frame: an HTTP/2 connection that asks
  // nothing.
  ASSERT_TRUE(raw.send(std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + std::string("\0\0\0\4\0\0\0\0\0", 9)));
  raw.read_until([](const std::string& text) { return text.size() >= 9; });
  EXPECT_EQ(server.interrupt(), 0);
  raw.read_to_close();
  EXPECT_TRUE(raw.closed());
}

const H2Fields json_type = {{"content-type", "application/json"}};

// A body whose end comes with trailers rather than with its last DATA frame.
struct Trailed {
  std::string name;
  std::vector<std::string> pieces;  // the body's DATA frames
  H2Fields trailers;
  long status;
  std::string body;  // the start of the answer's body
};

void PrintTo(const Trailed& trailed, std::ostream* out) { *out << trailed.name; }

class BodyEndedByTrailers : public testing::TestWithParam<Trailed> {};

// Trailers end the stream and are dropped: what they say changes nothing.
TEST_P(BodyEndedByTrailers, IsAnswered) {
  ServerProcess server({});
  ASSERT_TRUE(server.serving());
  H2Client client(server.port());
  const std::int32_t id = client.open({.method = "POST", .path = "/", .headers = json_type}, true);
  for (const std::string& piece : GetParam().pieces) {
    client.send(id, piece, false);
    ASSERT_TRUE(client.settle());
  }
  client.end_with_trailers(id, GetParam().trailers);
  ASSERT_TRUE(client.exchange_until([&] { return client.is_closed(id); }));
  EXPECT_EQ(client.reply(id).status, GetParam().status);
  EXPECT_TRUE(client.reply(id).body.starts_with(GetParam().body)) << client.reply(id).body;
  EXPECT_EQ(client.reset_code(id), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Http2Server, BodyEndedByTrailers,
    testing::Values(Trailed{"OneFrame", {fetch_tags}, {{"x-checksum", "7d1f"}}, 200, no_tags},
                    Trailed{"TwoFrames", {R"({"method":)", R"("FetchTags"})"}, {{"x-checksum", "7d1f"}}, 200, no_tags},
                    Trailed{"TrailersNamingAnotherType", {fetch_tags}, {{"content-type", "text/plain"}}, 200, no_tags},
                    Trailed{"NoBody", {}, {{"x-checksum", "7d1f"}}, 400, "Failed to parse the request body as JSON: "}),
    [](const auto& info) { return info.param.name; });

// Bodies still arriving on one connection, and the stream that finds the
// connection's 8 MiB of them taken.
struct Held {
  std::string name;
  std::size_t each;    // of the eight streams held open
  std::string latest;  // the body of the stream opened then
};

void PrintTo(const Held& held, std::ostream* out) { *out << held.name; }

class HeldBodies : public testing::TestWithParam<Held> {};

// The stream past the budget is refused, so that its client may send it
// again; the streams held are answered once they end, and with them gone
// there is room again.
TEST_P(HeldBodies, PastTheBudgetAStreamIsRefusedAndTheOthersAnswered) {
  ServerProcess server({});
  ASSERT_TRUE(server.serving());
  H2Client client(server.port());
  std::vector<std::int32_t> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(client.open({.method = "POST", .path = "/", .headers = json_type,
                                .body = padded_request(GetParam().each)}, true));
  }
  ASSERT_TRUE(client.exchange_until([&] {
    return std::ranges::all_of(held, [&](std::int32_t id) { return client.body_sent(id); });
  }));
  ASSERT_TRUE(client.settle());

  const std::int32_t latest =
      client.open({.method = "POST", .path = "/", .headers = json_type, .body = GetParam().latest});
  ASSERT_TRUE(client.exchange_until([&] { return client.is_closed(latest); }));
  EXPECT_EQ(client.reset_code(latest), NGHTTP2_REFUSED_STREAM);
  EXPECT_EQ(client.reply(latest).status, 0);

  for (const std::int32_t id : held) client.send(id, "", true);
  ASSERT_TRUE(client.exchange_until([&] {
    return std::ranges::all_of(held, [&](std::int32_t id) { return client.is_closed(id); });
  }));
  for (const std::int32_t id : held) {
    EXPECT_EQ(client.reply(id).status, 200) << id;
    EXPECT_EQ(client.reply(id).body, no_tags) << id;
  }
  const std::int32_t after = client.open({.method = "POST", .path = "/", .headers = json_type, .body = fetch_tags});
  ASSERT_TRUE(client.exchange_until([&] { return client.is_closed(after); }));
  EXPECT_EQ(client.reply(after).body, no_tags);
}

INSTANTIATE_TEST_SUITE_P(
    Http2Server, HeldBodies,
    testing::Values(Held{"AtItsHeaders", 1'048'576, fetch_tags},
                    // 64 bytes left, and a body of 100.
                    Held{"AtItsBody", 1'048'576 - 8, padded_request(100)}),
    [](const auto& info) { return info.param.name; });

// Requests whose streams were reset while the store was busy leave nothing
// on its queue: a request not started is dropped, one in progress finishes
// and its answer goes nowhere, and the connection is served on.
TEST_F(SlowSync, Http2RequestsResetWhileTheStoreIsBusyLeaveNothingQueued) {
  ServerProcess server({.storage = {"git", repo.string(), "origin", "main"},
                        .env = {{"GIT_CONFIG_NOSYSTEM", "1"}},
                        .path = bin.string() + ":/usr/bin:/bin"});
  ASSERT_TRUE(server.serving()) << server.out() << server.err();
  H2Client client(server.port());
  const std::int32_t sync =
      client.open({.method = "POST", .path = "/", .headers = json_type, .body = R"({"method":"Sync"})"});
  ASSERT_TRUE(client.exchange_until([&] { return std::filesystem::exists(dir / "merge-began"); })) << server.out();

  // 300 in all, in batches that fit beside the sync on one connection.
  for (int batch = 0; batch < 4; ++batch) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 75; ++i) {
      const std::string name = "reset-" + std::to_string(batch) + "-" + std::to_string(i);
      ids.push_back(client.open({.method = "POST", .path = "/", .headers = json_type,
                                 .body = R"({"method":"AddTag","data":{"name":")" + name + R"("}})"}));
    }
    // On the queue behind the sync, then reset.
    ASSERT_TRUE(client.settle());
    for (const std::int32_t id : ids) client.reset(id);
    ASSERT_TRUE(client.exchange_until([&] {
      return std::ranges::all_of(ids, [&](std::int32_t id) { return client.is_closed(id); });
    }));
    ASSERT_TRUE(client.settle());
  }
  client.reset(sync);
  ASSERT_TRUE(client.settle());
  std::ofstream(dir / "release") << "";

  const std::int32_t tags = client.open({.method = "POST", .path = "/", .headers = json_type, .body = fetch_tags});
  ASSERT_TRUE(client.exchange_until([&] { return client.is_closed(tags); })) << server.out();
  EXPECT_EQ(client.reply(tags).status, 200);
  EXPECT_TRUE(client.reply(tags).body.starts_with(R"({"status":"Ok")")) << client.reply(tags).body;
  EXPECT_EQ(count_of(client.reply(tags).body, R"("name":"reset-)"), 0) << "reset requests that ran";
}

}  // namespace
}  // namespace mw::test
