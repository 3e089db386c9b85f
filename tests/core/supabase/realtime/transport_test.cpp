// The realtime websocket's endpoint and socket: the URL as the client builds
// it, what may be opened at all, the words of the channel's refusals, and
// the Beast socket itself against the emulator, in its ws and wss modes.

#include <gtest/gtest.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <future>
#include <limits>

#include "core/supabase/realtime/config.hpp"
#include "core/supabase/realtime/events.hpp"
#include "core/supabase/realtime/io_thread.hpp"
#include "core/supabase/realtime/timings.hpp"
#include "core/supabase/realtime/websocket.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace mw::supabase::realtime {
namespace {

using test::cloud::CloudEmulator;
using test::cloud::RealtimeAction;
using test::cloud::RealtimeBehaviour;

TEST(RealtimeUrl, BaseUrlBecomesTheWebsocketEndpoint) {
  const struct {
    std::string base;
    std::string key;
    std::string url;
  } cases[] = {
      {"https://db.example.com//", "k", "wss://db.example.com/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
      {"http://127.0.0.1:9", "k", "ws://127.0.0.1:9/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
      {"db.example.com", "k", "wss://db.example.com/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
      {"HTTPS://db.example.com", "k", "wss://HTTPS://db.example.com/realtime/v1/websocket?apikey=k&vsn=1.0.0"},
      {"", "k", "wss:///realtime/v1/websocket?apikey=k&vsn=1.0.0"},
      {"https://a.example", "x&vsn=2=", "wss://a.example/realtime/v1/websocket?apikey=x&vsn=2=&vsn=1.0.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RealtimeConfig::make(c.base, c.key).websocket_url().expose(), c.url) << c.base;
  }
}

TEST(RealtimeUrl, OnlySoundEndpointsAreOpened) {
  const struct {
    std::string base;
    std::string key;
    bool opens;
    bool tls;
    std::string host;
    std::uint16_t port;
  } cases[] = {
      {"https://db.example.com", "key", true, true, "db.example.com", 443},
      {"https://db.example.com:8443/", "key", true, true, "db.example.com", 8443},
      {"http://127.0.0.1:5400", "key", true, false, "127.0.0.1", 5400},
      {"http://localhost", "key", true, false, "localhost", 80},
      {"http://[::1]:7000", "key", true, false, "::1", 7000},
      // The joins carry the access token: never in clear beyond this machine.
      {"http://db.example.com", "key", false, false, "", 0},
      {"http://10.0.0.5:80", "key", false, false, "", 0},
      // Line breaks, spaces or "#" would change the request or cut the key off.
      {"https://db.example.com\r\nX: y", "key", false, false, "", 0},
      {"https://db.example.com/a b", "key", false, false, "", 0},
      {"https://db.example.com", "key\nHost: evil", false, false, "", 0},
      {"https://db.example.com", "key#frag", false, false, "", 0},
      {"https://db.example.com", "k y", false, false, "", 0},
      {"", "key", false, false, "", 0},
  };
  for (const auto& c : cases) {
    const auto endpoint = endpoint_of(RealtimeConfig::make(c.base, c.key).websocket_url());
    // An ASSERT, because the lines below either read the error or dereference the endpoint, and a
    // wrong guess about which one is there must end the test.
    ASSERT_EQ(endpoint.has_value(), c.opens) << c.base << " / " << c.key;
    if (!endpoint) {
      // The key is part of the URL's query, so a refusal that quoted the URL would carry the key
      // into logs. This is a plain substring search: with the key "key", the message may not
      // contain even that word.
      EXPECT_EQ(endpoint.error().display().find(c.key), std::string::npos) << "the refusal quotes the key";
      continue;
    }
    EXPECT_EQ(endpoint->tls, c.tls) << c.base;
    EXPECT_EQ(endpoint->host, c.host) << c.base;
    EXPECT_EQ(endpoint->port, c.port) << c.base;
    // The target keeps the path and the whole query, key included, which is why it too has to be
    // exposed before it can be compared.
    EXPECT_EQ(endpoint->target.expose(), "/realtime/v1/websocket?apikey=" + c.key + "&vsn=1.0.0");
  }
}

// The wait for attempt n is 2^(n-1) seconds, held at 300: attempt 9 waits 256, attempt 10 would
// wait 512 and gets 300.
TEST(RealtimeTimingsTest, BackOffDoublesToItsCapAndJoinsTimeOutOnWholeSeconds) {
  const RealtimeTimings t;
  std::vector<std::int64_t> seconds;
  for (std::uint32_t n = 1; n <= 11; ++n) {
    seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(t.backoff(n)).count());
  }
  EXPECT_EQ(seconds, (std::vector<std::int64_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300}));
  // The largest attempt number must still land on the cap; a doubling or shift done without a
  // bound would overflow long before it.
  EXPECT_EQ(t.backoff(std::numeric_limits<std::uint32_t>::max()), std::chrono::seconds(300));

  const auto sent = std::chrono::steady_clock::time_point(std::chrono::hours(1));
  // Elapsed time is cut to whole seconds and must exceed 10. So 10.9 s counts as 10 and is still
  // in time, while 11.0 s is the first moment that times out.
  EXPECT_FALSE(t.join_timed_out(sent, sent + std::chrono::milliseconds(10'900)));
  EXPECT_TRUE(t.join_timed_out(sent, sent + std::chrono::milliseconds(11'000)));
  // A send time later than now gives a negative age, which must not read as a timeout.
  EXPECT_FALSE(t.join_timed_out(sent, sent - std::chrono::seconds(20)));
  // Scaling by 100 shrinks the counting step as well as the limit: one "second" lasts 10 ms, so
  // 109 ms counts as 10 steps and 110 ms as 11.
  const auto fast = RealtimeTimings::scaled(100);
  EXPECT_FALSE(fast.join_timed_out(sent, sent + std::chrono::microseconds(109'000)));
  EXPECT_TRUE(fast.join_timed_out(sent, sent + std::chrono::microseconds(110'000)));
}

// Kept trying, the devices one outage cut off come back spread over the
// upper half of each wait, never later than the wait itself.
TEST(RealtimeTimingsTest, KeptTryingAWaitIsSpreadOverItsUpperHalf) {
  using std::chrono::milliseconds;
  // The probe wait is 3 s, and the spread is half of it plus the draw times the other half: a draw
  // of 0.5 gives 1500 + 750 = 2250 ms. Draws outside 0 to 1 are clamped, and NaN, which compares
  // false with everything, must come out as the lowest wait.
  RealtimeTimings kept;
  kept.keep_trying = true;
  const struct {
    double draw;
    milliseconds wait;
  } cases[] = {{0.0, milliseconds(1500)},
               {0.5, milliseconds(2250)},
               {1.0, milliseconds(3000)},
               {-0.25, milliseconds(1500)},
               {7.0, milliseconds(3000)},
               {std::numeric_limits<double>::quiet_NaN(), milliseconds(1500)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.draw);
    EXPECT_EQ(kept.spread(kept.probe(), c.draw), c.wait);
  }
  // Without keep_trying the draw is ignored and the wait comes back whole; a spread wait would
  // have been 1.5 s here.
  EXPECT_EQ(RealtimeTimings{}.spread(std::chrono::seconds(3), 0.0), std::chrono::seconds(3)) << "given up in time";
}

TEST(RealtimeEventChannel, WarningsNameTheRefusal) {
  EXPECT_STREQ(refusal_text(platform::SendError::Full), "\"Full(..)\"");
  EXPECT_STREQ(refusal_text(platform::SendError::Closed), "\"Closed(..)\"");
}

// One socket driven from the test thread through its strand.
class Driven {
 public:
  // The socket is made on the strand that each later call posts to, so its operations and their
  // callbacks do not overlap.
  explicit Driven(std::shared_ptr<Transport> transport)
      : strand_(boost::asio::make_strand(realtime_io())), socket_(transport->make(strand_)) {}
  // Closing goes through the strand too, and the destructor waits for it, so no close runs beside
  // another handler of this socket.
  ~Driven() {
    run([&](auto finished) {
      socket_->close();
      finished(true);
    });
  }

  // Gives nullopt on success, else the failure's text. A URL that endpoint_of refuses returns
  // early in the same form, without the socket being touched. The lambdas hold the locals by
  // reference, which works only because get() keeps this frame alive until the callback has run.
  std::optional<std::string> connect(const std::string& base, const std::string& key) {
    auto endpoint = endpoint_of(RealtimeConfig::make(base, key).websocket_url());
    if (!endpoint) return endpoint.error().display();
    std::promise<std::optional<std::string>> done;
    boost::asio::post(strand_, [&] { socket_->connect(*endpoint, [&](auto failure) { done.set_value(failure); }); });
    return done.get_future().get();
  }
  bool write(std::string text) {
    // The inner callback copies finished, since the posted handler's own copy is gone by the time
    // the write completes. What it refers to, the promise inside run, lives until the result is
    // set.
    return run([&](auto finished) { socket_->write(text, [finished](Sent sent) { finished(sent == Sent::ok); }); });
  }
  Incoming read(std::size_t limit = max_frame_bytes) {
    std::promise<Incoming> done;
    boost::asio::post(strand_, [&] { socket_->read(limit, [&](Incoming in) { done.set_value(std::move(in)); }); });
    return done.get_future().get();
  }

 private:
  // Posts the work to the strand and blocks until it calls the function it was handed. The work
  // must call it exactly once: never would hang the test, and twice would throw from the promise.
  // Called on the strand itself it would wait for a handler that cannot start.
  template <class Work>
  bool run(Work work) {
    std::promise<bool> done;
    boost::asio::post(strand_, [&] { work([&](bool ok) { done.set_value(ok); }); });
    return done.get_future().get();
  }
  // Declared before socket_ because members are initialised in this order and the socket's
  // construction uses the strand.
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  std::shared_ptr<WebSocket> socket_;
};

const std::string heartbeat_frame = R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})";

TEST(RealtimeSocket, SpeaksToTheEmulatorInClearAndOverVerifiedTls) {
  for (const bool tls : {false, true}) {
    CloudEmulator emulator(test::cloud::EmulatorOptions{.tls = tls});
    Driven socket(beast_transport({.ca_file = emulator.certificate_file()}));
    ASSERT_EQ(socket.connect(emulator.base_url(), emulator.anon_key()), std::nullopt) << tls;
    ASSERT_TRUE(socket.write(heartbeat_frame));
    const auto reply = socket.read();
    ASSERT_EQ(reply.kind, Incoming::Kind::text) << reply.error;
    // The reply must carry the ref of the frame just sent, which ties it to this heartbeat and not
    // to some other message.
    EXPECT_NE(reply.text.find(R"("ref":"7")"), std::string::npos) << reply.text;
    emulator.realtime_act({.kind = RealtimeAction::Kind::close});
    EXPECT_EQ(socket.read().kind, Incoming::Kind::closed);
  }
}

TEST(RealtimeSocket, RefusesPeersItCannotVerify) {
  CloudEmulator emulator(test::cloud::EmulatorOptions{.tls = true});
  const std::string port = std::to_string(emulator.port());
  {
    // The certificate names localhost and 127.0.0.1, not this name.
    Driven socket(beast_transport(
        {.ca_file = emulator.certificate_file(), .resolve = {{"realtime.example.com", "127.0.0.1"}}}));
    const auto failure = socket.connect("https://realtime.example.com:" + port, emulator.anon_key());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->find(emulator.anon_key()), std::string::npos);
  }
  {
    // Self-signed: unknown to the system's trust store.
    Driven socket(beast_transport());
    EXPECT_TRUE(socket.connect(emulator.base_url(), emulator.anon_key()));
  }
  {
    // With the certificate trusted and the address named in it, TLS succeeds, and the wrong key is
    // what makes the connection fail.
    Driven socket(beast_transport({.ca_file = emulator.certificate_file()}));
    EXPECT_TRUE(socket.connect(emulator.base_url(), "wrong key")) << "a refused upgrade";
  }
}

// One socket serves all the rounds, so each oversized message must be consumed to its end:
// leftovers would spoil the next read.
TEST(RealtimeSocket, CountsTheLimitAsFramesArrive) {
  CloudEmulator emulator;
  Driven socket(beast_transport());
  ASSERT_EQ(socket.connect(emulator.base_url(), emulator.anon_key()), std::nullopt);
  for (const std::size_t pieces : {std::size_t{1}, std::size_t{5}}) {
    // The limit itself still passes and one byte more does not. In five pieces no single frame is
    // over the limit, so the size has to be summed across frames.
    for (const std::size_t size : {max_frame_bytes, max_frame_bytes + 1}) {
      // A JSON string of `size` bytes, in `pieces` frames.
      std::string text = "\"" + std::string(size - 2, 'x') + "\"";
      emulator.realtime_act({.kind = RealtimeAction::Kind::fragmented, .payload = text, .pieces = pieces});
      const auto got = socket.read();
      if (size <= max_frame_bytes) {
        ASSERT_EQ(got.kind, Incoming::Kind::text);
        EXPECT_EQ(got.text.size(), size);
      } else {
        ASSERT_EQ(got.kind, Incoming::Kind::too_large);
        // The full size is reported although the text was dropped, so counting goes on after the
        // limit is passed.
        EXPECT_EQ(got.size, size);
        EXPECT_TRUE(got.text.empty());
      }
    }
  }
  // A binary message is told apart by its kind and ends nothing: the text sent after it is still
  // read from the same connection.
  emulator.realtime_act({.kind = RealtimeAction::Kind::binary, .payload = "abc"});
  EXPECT_EQ(socket.read().kind, Incoming::Kind::binary);
  emulator.realtime_act({.kind = RealtimeAction::Kind::text, .payload = "after"});
  EXPECT_EQ(socket.read().text, "after");
}

}  // namespace
}  // namespace mw::supabase::realtime
