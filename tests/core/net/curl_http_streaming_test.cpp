// Bodies given to a sink as they arrive instead of held: what the sink and
// the progress see, what a refusing sink, a redirect and a stalled transfer
// do to the exchange.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/net/curl_http_client.hpp"
#include "core/security/integrity.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/recording_http_client.hpp"
#include "tests/support/streaming_http_server.hpp"

namespace mw::net {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::StreamingHttpServer;

// Returns the CURLcode held in an error's HttpError source, or -1 when the error has no source or
// one of another kind. No CURLcode is negative, so a comparison with an expected code then fails
// instead of matching by chance.
int streaming_curl_code(const Error& error) {
  const auto* source = error.source();
  const auto* http = source ? std::get_if<HttpError>(source) : nullptr;
  return http ? http->code : -1;
}

// What a sink and a progress callback were given.
struct StreamRecord {
  // Stays 0 when attach is called without a sink, as does chunks; progress is recorded either way.
  std::uint64_t sunk = 0;
  std::size_t chunks = 0;
  security::DigestStream digest;
  std::vector<std::uint64_t> progress;
  // Whether each progress report equalled the bytes sunk up to then.
  bool progress_in_step = true;

  // Both callbacks capture this, so the record has to stay alive and in place while the request is
  // being sent.
  void attach(HttpRequest& request, bool with_sink) {
    if (with_sink) {
      request.body_sink = [this](std::string_view chunk) {
        sunk += chunk.size();
        ++chunks;
        digest.update(chunk);
        return true;
      };
    }
    request.on_progress = [this, with_sink](std::uint64_t received) {
      // With a sink, a report has to come after the sink took the bytes it counts: a report of
      // 65,536 while sunk is still 0 clears the flag. Without a sink, sunk never moves and the
      // comparison is skipped.
      if (with_sink && received != sunk) progress_in_step = false;
      // Totals must strictly grow, so a repeated total is out of step too. Nothing sets the flag
      // back, and one bad report is enough to fail the check after the transfer.
      if (!progress.empty() && received <= progress.back()) progress_in_step = false;
      progress.push_back(received);
    };
  }
};

TEST(DictationCurlStreaming, AHugeBodyGoesToTheSinkAndIsNeverHeld) {
  constexpr std::size_t chunk_size = 64 * 1024;
  // 300,000,000 / 65,536 rounds down to 4577; the added one makes 4578 chunks, or 300,023,808
  // bytes.
  constexpr std::size_t chunk_count = 300'000'000 / chunk_size + 1;  // just over 300 MB
  constexpr std::uint64_t total = std::uint64_t{chunk_size} * chunk_count;
  // Each chunk differs, so a chunk lost, doubled or reordered changes the
  // digest.
  const auto fill_chunk = [](std::string& chunk, std::size_t index) {
    // The fill byte repeats every 251 chunks while the 'x' moves with the index: chunks 0 and 251
    // are both filled with zero bytes, but one has its 'x' at offset 0 and the other at 251.
    chunk.assign(chunk_size, static_cast<char>(index % 251));
    chunk[index % chunk_size] = 'x';
  };
  std::string expected_digest;
  {
    // The expected digest is built through the same fill_chunk and one reused buffer, so the test
    // doesn't hold the whole body either.
    security::DigestStream digest;
    std::string chunk;
    for (std::size_t i = 0; i < chunk_count; ++i) {
      fill_chunk(chunk, i);
      digest.update(chunk);
    }
    expected_digest = digest.finish();
  }
  StreamingHttpServer server([&](std::string_view, StreamingHttpServer::Reply& reply) {
    if (!reply.write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                     std::to_string(total) + "\r\n\r\n")) {
      return;
    }
    std::string chunk;
    for (std::size_t i = 0; i < chunk_count; ++i) {
      fill_chunk(chunk, i);
      // A failed write ends the handler, since the rest of the body has nowhere to go.
      if (!reply.write(chunk)) return;
    }
  });
  CurlHttpClient http;
  HttpRequest request{.url = server.url("/model.bin"), .url_source = security::UrlSource::UserConfigured};
  // 419,430,400 bytes, above the total sent, so the size limit can't be what ends this transfer.
  request.limits.max_body_bytes = std::size_t{400} << 20;
  request.limits.timeout = 0ms;
  StreamRecord record;
  record.attach(request, true);

  auto response = http.send(request);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body.expose().empty());
  EXPECT_EQ(record.sunk, total);
  EXPECT_EQ(record.digest.finish(), expected_digest);
  // More than one call shows that the body came in pieces and was not gathered first and handed
  // over whole.
  EXPECT_GT(record.chunks, 1u);
  EXPECT_TRUE(record.progress_in_step);
  ASSERT_FALSE(record.progress.empty());
  EXPECT_EQ(record.progress.back(), total);
}

TEST(DictationCurlStreaming, ProgressCountsEachBodyByteOnceAndOnlyASuccessfulBody) {
  const std::string body(1'500'000, 'm');
  // The last three fields say where the 1,500,000 bytes end up. A body goes either to the sink or
  // into the response, and a 500 keeps its body in the response, unreported, even though a sink
  // was given.
  const struct {
    std::string name;
    int status;
    bool with_sink;
    std::uint64_t sunk;
    std::uint64_t last_progress;  // 0: no report at all
    std::size_t held;
  } cases[] = {
      {"success into a sink", 200, true, body.size(), body.size(), 0},
      {"success held", 200, false, 0, body.size(), body.size()},
      {"failure with a sink", 500, true, 0, 0, body.size()},
  };
  LoopbackServer server;
  CurlHttpClient http(server.transport());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.answer("/file", {{.status = c.status, .body = body, .content_type = "application/octet-stream"}});
    HttpRequest request{.url = server.url("/file"), .url_source = security::UrlSource::UserConfigured};
    StreamRecord record;
    record.attach(request, c.with_sink);
    auto response = http.send(request);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(record.sunk, c.sunk);
    EXPECT_EQ(response->body.expose().size(), c.held);
    EXPECT_TRUE(record.progress_in_step);
    // An empty progress list is read as 0, which is how the failure case states that no report
    // came.
    EXPECT_EQ(record.progress.empty() ? 0 : record.progress.back(), c.last_progress);
  }
}

TEST(DictationCurlStreaming, ASinkThatRefusesEndsTheExchange) {
  LoopbackServer server;
  server.answer("/file", {{.status = 200, .body = std::string(200'000, 'r')}});
  CurlHttpClient http(server.transport());
  HttpRequest request{.url = server.url("/file"), .url_source = security::UrlSource::UserConfigured};
  std::size_t calls = 0;
  // The first call raises calls to 1, and 1 < 1 is false, so the very first chunk is refused. A
  // count still at 1 afterwards shows that the sink isn't called again once it has refused.
  request.body_sink = [&](std::string_view) { return ++calls < 1; };
  auto response = http.send(request);
  ASSERT_FALSE(response);
  EXPECT_EQ(response.error().display(), "http: the body's receiver stopped the transfer");
  EXPECT_EQ(calls, 1u);
}

TEST(DictationCurlStreaming, ARedirectIsAnsweredAsItIsAndNeverFollowed) {
  LoopbackServer server;
  server.answer("/old", {{.status = 301, .body = "moved", .headers = {{"Location", "/new"}}}});
  // The target has a good answer, so a client that followed the redirect would show it as status
  // 200 and nine sunk bytes. A 301 is no success, so its own body "moved" must not reach the sink
  // either.
  server.answer("/new", {{.status = 200, .body = "the model"}});
  CurlHttpClient http(server.transport());
  HttpRequest request{.url = server.url("/old"), .url_source = security::UrlSource::UserConfigured};
  StreamRecord record;
  record.attach(request, true);
  auto response = http.send(request);
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ(response->status, 301);
  EXPECT_EQ(response->header("Location"), "/new");
  EXPECT_EQ(record.sunk, 0u);
  EXPECT_TRUE(record.progress.empty());
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_EQ(server.received()[0].path, "/old");
}

// The stall bound is 1 s; the trickle sends a byte every 100 ms for 3 s in
// all, longer than the bound, and must still arrive whole.
TEST(DictationCurlStreaming, AStalledTransferFailsWhileASlowSteadyOneArrives) {
  StreamingHttpServer server([](std::string_view path, StreamingHttpServer::Reply& reply) {
    if (!reply.write("HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n")) return;
    if (path == "/stall") {
      if (!reply.write("0123456789")) return;
      // Ten of the promised 30 bytes are out, and the pause is far longer than the 1 s stall
      // bound, so the client has to give up by itself.
      reply.pause(120s);
      return;
    }
    for (int i = 0; i < 30; ++i) {
      if (!reply.write(std::string(1, static_cast<char>('a' + i % 26))) || !reply.pause(100ms)) return;
    }
  });
  CurlHttpClient http;
  // Held as std::string, so the comparison with "/stall" below is one of text and not of pointers.
  for (const std::string path : {"/stall", "/steady"}) {
    SCOPED_TRACE(path);
    HttpRequest request{.url = server.url(path), .url_source = security::UrlSource::UserConfigured};
    request.limits.timeout = 0ms;
    request.limits.stall_timeout = 1s;
    StreamRecord record;
    record.attach(request, true);
    auto response = http.send(request);
    if (path == "/stall") {
      ASSERT_FALSE(response);
      EXPECT_EQ(streaming_curl_code(response.error()), CURLE_OPERATION_TIMEDOUT);
      // The bytes that came before the stall were already handed over: a sink may hold part of a
      // body when send fails.
      EXPECT_EQ(record.sunk, 10u);
    } else {
      ASSERT_TRUE(response) << response.error();
      EXPECT_EQ(record.sunk, 30u);
    }
  }
}

TEST(DictationCurlStreaming, AFakeClientGivesASuccessfulBodyToTheSinkInOneChunk) {
  test::RecordingHttpClient http;
  // The two answers are queued in the order the loop expects them, 200 first and then 404.
  http.answer({.status = 200, .body = "whole body"});
  http.answer({.status = 404, .body = "not here"});
  for (const long status : {200L, 404L}) {
    SCOPED_TRACE(status);
    HttpRequest request{.url = "https://models.example.test/m.bin"};
    std::string sunk;
    request.body_sink = [&](std::string_view chunk) {
      sunk.append(chunk);
      return true;
    };
    auto response = http.send(request);
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, status);
    EXPECT_EQ(sunk, status == 200 ? "whole body" : "");
    // A body that went to the sink is absent from the response, and the 404's body stays there,
    // the same split the curl client is held to above.
    EXPECT_EQ(std::string(response->body.expose()), status == 200 ? "" : "not here");
  }
}

}  // namespace
}  // namespace mw::net
