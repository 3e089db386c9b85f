// The time bounds of a connection, shortened so that each one is seen to
// close a connection: the server runs in this process on a memory store,
// and raw sockets play the slow clients. Each test shortens one bound and
// leaves the others far out of reach, so a close can only be that bound's.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/http_server.hpp"
#include "tests/server/h2_client.hpp"
#include "tests/server/server_process.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::server {
namespace {

using namespace std::chrono_literals;
using test::count_of;
using test::RawConnection;

constexpr std::chrono::milliseconds short_bound = 300ms;
constexpr std::chrono::milliseconds out_of_reach = std::chrono::hours(1);
// Far beyond any short bound: only a bound that never fires runs into it.
constexpr std::chrono::milliseconds generous = 10s;

constexpr std::string_view health_request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

ConnectionBounds only_header_short() { return {.header = short_bound, .body = out_of_reach, .idle = out_of_reach}; }
ConnectionBounds only_body_short() { return {.header = out_of_reach, .body = short_bound, .idle = out_of_reach}; }
ConnectionBounds only_idle_short() { return {.header = out_of_reach, .body = out_of_reach, .idle = short_bound}; }

// `marblewick server memory` on 127.0.0.1 and a port of the system's
// choosing, stopped through its control when the test ends.
class InProcessServer {
 public:
  explicit InProcessServer(ConnectionBounds bounds)
      : thread_([this, bounds] {
          ServerArgs args;
          args.listen = {.ip = "127.0.0.1", .port = 0};
          result_ = run(std::move(args), test::user_paths(home_ / "home", home_ / "config"), bounds, &control_);
        }) {
    port_ = control_.wait_listening(generous).value_or(0);
  }
  InProcessServer(const InProcessServer&) = delete;
  InProcessServer& operator=(const InProcessServer&) = delete;
  ~InProcessServer() {
    control_.stop();
    thread_.join();
    EXPECT_TRUE(result_.has_value()) << result_.error().display();
  }

  std::uint16_t port() const { return port_; }

 private:
  test::TempDir home_;
  ServerControl control_;
  Result<void> result_;
  std::uint16_t port_ = 0;
  std::jthread thread_;  // last, so that it starts once the rest is made
};

TEST(ServerControl, AStopAskedBeforeTheServerListensEndsItOnceItDoes) {
  const test::TempDir home;
  ServerControl control;
  control.stop();
  ServerArgs args;
  args.listen = {.ip = "127.0.0.1", .port = 0};
  const auto served = run(std::move(args), test::user_paths(home / "home", home / "config"), {}, &control);
  EXPECT_TRUE(served.has_value()) << served.error().display();
  EXPECT_EQ(control.wait_listening(0ms), std::nullopt);
}

// A server and one raw connection to it; unconnected when the server did
// not start.
struct Served {
  explicit Served(ConnectionBounds bounds) : server(bounds), connection(server.port()) {}
  InProcessServer server;
  RawConnection connection;
};

// Waits up to `span` for the server to close; false when it has not.
bool closes_within(RawConnection& connection, std::chrono::milliseconds span) {
  connection.read_until([](const std::string&) { return false; }, span);
  return connection.closed();
}

// A request that stops coming, with the one bound that is short.
struct Stall {
  std::string_view name;
  ConnectionBounds bounds;
  std::string_view sent;
  std::string_view answered;  // what the server sends before it closes
};

void PrintTo(const Stall& stall, std::ostream* out) { *out << stall.name; }

class StalledRequest : public testing::TestWithParam<Stall> {};

// A stalled header or body is dropped without an answer: whatever the
// client sends later could no longer be told apart from what it stalled in.
TEST_P(StalledRequest, IsClosedByItsBound) {
  Served served(GetParam().bounds);
  RawConnection& connection = served.connection;
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.send(GetParam().sent));
  EXPECT_TRUE(closes_within(connection, generous));
  EXPECT_EQ(connection.received(), GetParam().answered);
}

std::string stall_name(const testing::TestParamInfo<Stall>& info) { return std::string(info.param.name); }

// A new connection owes its first header from its accept: one that sends
// nothing at all is closed by the header bound too.
INSTANTIATE_TEST_SUITE_P(Header, StalledRequest,
                         testing::Values(Stall{"BeforeAnyByte", only_header_short(), "", ""},
                                         Stall{"InTheRequestLine", only_header_short(), "GET /health HTT", ""},
                                         Stall{"BeforeTheBlankLine", only_header_short(),
                                               "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n", ""}),
                         stall_name);

INSTANTIATE_TEST_SUITE_P(
    Body, StalledRequest,
    testing::Values(Stall{"ByLength", only_body_short(),
                          "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Content-Length: 100\r\n\r\n{\"method\":",
                          ""},
                    Stall{"InAChunk", only_body_short(),
                          "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n20\r\n{\"method\":",
                          ""},
                    Stall{"BetweenChunks", only_body_short(),
                          "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Transfer-Encoding: chunked\r\n\r\n9\r\n{\"method\"\r\n",
                          ""},
                    Stall{"AfterContinue", only_body_short(),
                          "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                          "Content-Length: 100\r\nExpect: 100-continue\r\n\r\n",
                          "HTTP/1.1 100 Continue\r\n\r\n"}),
    stall_name);

TEST(HeaderBoundTrickle, ATrickleIsClosedToo) {
  Served served(only_header_short());
  RawConnection& connection = served.connection;
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.send("GET /health HTTP/1.1\r\n"));
  // One header byte at a time, each well inside the bound, for as long as
  // the server takes them.
  const auto give_up = std::chrono::steady_clock::now() + generous;
  bool refused = false;
  while (!refused && !connection.closed() && std::chrono::steady_clock::now() < give_up) {
    refused = !connection.send("x");
    closes_within(connection, short_bound / 6);
  }
  EXPECT_TRUE(refused || connection.closed()) << "still open while the header kept coming";
  EXPECT_EQ(connection.received(), "");
}

// After an answer the next request is only awaited: the header bound starts
// with its first byte, and the idle bound holds until then.
TEST(HeaderBound, AKeptAliveConnectionAwaitsItsNextRequestPastTheHeaderBound) {
  // Longer than the other short bounds: the first request must beat it.
  constexpr std::chrono::milliseconds header = 1s;
  Served served({.header = header, .body = out_of_reach, .idle = out_of_reach});
  RawConnection& connection = served.connection;
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.send(health_request));
  const std::string answer = connection.read_until(test::holds_answer, generous);
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_FALSE(closes_within(connection, 2 * header));
  ASSERT_TRUE(connection.send(health_request));
  connection.read_until([](const std::string& text) { return count_of(text, "HTTP/1.1 200 OK\r\n") == 2; },
                        generous);
  EXPECT_EQ(count_of(connection.received(), "HTTP/1.1 200 OK\r\n"), 2);
}

TEST(IdleBound, ClosesAKeptAliveConnectionAfterItsAnswer) {
  Served served(only_idle_short());
  RawConnection& connection = served.connection;
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.send(health_request));
  const std::string answer = connection.read_until(test::holds_answer, generous);
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
  EXPECT_FALSE(connection.closed());
  EXPECT_TRUE(closes_within(connection, generous));
  EXPECT_EQ(connection.received(), answer);
}

// HTTP/2 frames by hand: a frame header is length (3 bytes), type, flags
// and stream id (4 bytes).
std::string frame(std::uint8_t type, std::uint8_t flags, std::string_view payload) {
  std::string bytes{'\0',
                    static_cast<char>(payload.size() >> 8),
                    static_cast<char>(payload.size()),
                    static_cast<char>(type),
                    static_cast<char>(flags),
                    '\0',
                    '\0',
                    '\0',
                    '\0'};
  return bytes.append(payload);
}

constexpr std::uint8_t settings_type = 0x4;
constexpr std::uint8_t ping_type = 0x6;
constexpr std::uint8_t ack_flag = 0x1;

std::string h2c_opening() {
  return std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n") + frame(settings_type, 0, "") +
         frame(settings_type, ack_flag, "");
}

TEST(Http2IdleBound, ClosesAConnectionWithNoStreams) {
  Served served(only_idle_short());
  RawConnection& connection = served.connection;
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.send(h2c_opening()));
  EXPECT_TRUE(closes_within(connection, generous));
  // The server's own settings came first: the connection was HTTP/2.
  ASSERT_GE(connection.received().size(), 9u);
  EXPECT_EQ(connection.received()[3], static_cast<char>(settings_type));
}

// A stream's body is due within the body bound of its first byte, however
// busy its connection keeps: a client that holds a stream open while it
// pings has that stream reset, and the connection goes on.
TEST(Http2BodyBound, ResetsAStreamHeldOpenWhilePingsKeepComing) {
  InProcessServer server(only_body_short());
  test::H2Client client(server.port());
  ASSERT_TRUE(client.connected());
  const test::H2Fields json = {{"content-type", "application/json"}};
  const auto opened = std::chrono::steady_clock::now();
  const std::int32_t held = client.open({.method = "POST", .path = "/", .headers = json, .body = "{\"method\":"}, true);
  const auto reset = [&] { return client.reset_code(held).has_value(); };
  while (!reset() && !client.closed() && std::chrono::steady_clock::now() < opened + generous) {
    client.ping();
    client.exchange_until(reset, short_bound / 3);
  }
  EXPECT_EQ(client.reset_code(held), NGHTTP2_CANCEL);
  EXPECT_GE(std::chrono::steady_clock::now() - opened, short_bound);
  ASSERT_FALSE(client.closed());

  const std::int32_t whole = client.open({.method = "POST", .path = "/", .headers = json, .body = test::fetch_tags});
  ASSERT_TRUE(client.exchange_until([&] { return client.is_closed(whole); }, generous));
  EXPECT_EQ(client.reply(whole).status, 200);
}

// A connection that keeps talking, and what the server says each time.
struct Talk {
  std::string name;
  std::string opening;
  std::string message;
  std::string reply;
};

void PrintTo(const Talk& talk, std::ostream* out) { *out << talk.name; }

class BusyConnection : public testing::TestWithParam<Talk> {};

// The idle bound is the quiet time since the client last spoke, not the
// connection's age: messages a third of the bound apart, for four bounds,
// are all answered on the one connection.
TEST_P(BusyConnection, OutlivesTheIdleBound) {
  Served served(only_idle_short());
  RawConnection& connection = served.connection;
  ASSERT_TRUE(connection.connected());
  ASSERT_TRUE(connection.send(GetParam().opening));
  const std::string& reply = GetParam().reply;
  const auto until = std::chrono::steady_clock::now() + 4 * short_bound;
  int sent = 0;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(connection.send(GetParam().message));
    ++sent;
    connection.read_until([&](const std::string& text) { return count_of(text, reply) == sent; }, generous);
    ASSERT_EQ(count_of(connection.received(), reply), sent);
    ASSERT_FALSE(closes_within(connection, short_bound / 3)) << "closed after " << sent << " answers";
  }
  EXPECT_GE(sent, 4);
}

INSTANTIATE_TEST_SUITE_P(Transports, BusyConnection,
                         testing::Values(Talk{"Http1", "", std::string(health_request), "HTTP/1.1 200 OK\r\n"},
                                         Talk{"Http2", h2c_opening(), frame(ping_type, 0, "12345678"),
                                              frame(ping_type, ack_flag, "12345678")}),
                         [](const auto& info) { return info.param.name; });

// One address cannot take every place, nor lock itself out: a connection
// past its own limit takes the place of the one idle longest, which is
// closed without a word, while another address is served as ever.
TEST(ConnectionsPerAddress, IdleConnectionsFromOneAddressGiveWayToNewOnes) {
  InProcessServer server({.header = out_of_reach, .body = out_of_reach, .idle = out_of_reach});
  constexpr long flood_size = 100;
  constexpr long address_limit = 64;
  std::vector<std::unique_ptr<RawConnection>> flood;
  for (long i = 0; i < flood_size; ++i) {
    flood.push_back(std::make_unique<RawConnection>(server.port(), "127.0.0.2"));
    ASSERT_TRUE(flood.back()->connected()) << i;
  }
  const auto closed = [&] { return std::ranges::count_if(flood, [](const auto& each) { return each->closed(); }); };
  const auto give_up = std::chrono::steady_clock::now() + generous;
  while (closed() < flood_size - address_limit && std::chrono::steady_clock::now() < give_up) {
    for (auto& connection : flood) connection->read_until([](const std::string&) { return false; }, 5ms);
  }
  EXPECT_EQ(closed(), flood_size - address_limit);
  for (long i = 0; i < flood_size; ++i) {
    EXPECT_EQ(flood[i]->closed(), i < flood_size - address_limit) << i;
    EXPECT_EQ(flood[i]->received(), "") << i;
  }

  const auto health_from = [&](const char* source) {
    RawConnection connection(server.port(), source);
    connection.send(health_request);
    return connection.read_until(test::holds_answer, generous);
  };
  EXPECT_TRUE(health_from("127.0.0.3").starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(health_from("127.0.0.2").starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(closes_within(*flood[flood_size - address_limit], generous));
}

// How a client opens a connection and leaves it idle, and what it then
// hears before the server closes it.
struct Opening {
  std::string name;
  std::string sent;
  bool http2;
};

void PrintTo(const Opening& opening, std::ostream* out) { *out << opening.name; }

class IdleAtTheLimit : public testing::TestWithParam<Opening> {};

// The default loopback server: every local client shares one address, so
// 64 idle connections of one process would otherwise leave every other
// one unanswered.
TEST_P(IdleAtTheLimit, HealthFromTheSameAddressIsAnswered) {
  InProcessServer server({});
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(idle.back()->connected()) << i;
    ASSERT_TRUE(idle.back()->send(GetParam().sent));
  }
  if (GetParam().http2) {
    // Each has its settings: an HTTP/2 connection without a stream.
    for (auto& connection : idle) {
      connection->read_until([](const std::string& text) { return text.size() >= 9; }, generous);
    }
  }
  const test::Reply health = test::request(server.port(), {.path = "/health", .http2 = GetParam().http2});
  EXPECT_EQ(health.status, 200);
}

// A connection that has not finished its header holds no request: 64 of
// them trickling from one address give way to a newcomer as idle ones do,
// the one that came first leaving first, without an answer.
TEST(SlowHeadersAtTheLimit, HealthFromTheSameAddressIsAnsweredAtOnce) {
  InProcessServer server({.header = out_of_reach, .body = out_of_reach, .idle = out_of_reach});
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 64; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server.port()));
    ASSERT_TRUE(slow.back()->connected()) << i;
    ASSERT_TRUE(slow.back()->send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  }
  // One more byte each: every one of them has been read from.
  for (auto& connection : slow) ASSERT_TRUE(connection->send("a"));
  RawConnection health(server.port());
  ASSERT_TRUE(health.send(health_request));
  EXPECT_TRUE(health.read_until(test::holds_answer, generous).starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(closes_within(*slow.front(), generous));
  EXPECT_EQ(slow.front()->received(), "");
}

// While the address has every place taken, a connection that turns idle
// is closed after the shorter bound; the other bounds are out of reach.
// The other places are held by connections with a request in flight,
// which no newcomer takes.
TEST_P(IdleAtTheLimit, AConnectionIdleWhileTheAddressIsFullIsClosedSooner) {
  InProcessServer server({.header = out_of_reach, .body = out_of_reach, .idle = out_of_reach,
                          .idle_when_crowded = short_bound});
  const test::H2Fields json = {{"content-type", "application/json"}};
  std::vector<std::unique_ptr<test::H2Client>> busy;
  std::vector<std::int32_t> streams;
  const auto hold_a_place = [&] {
    auto& client = *busy.emplace_back(std::make_unique<test::H2Client>(server.port(), "127.0.0.2"));
    streams.push_back(client.open({.method = "POST", .path = "/", .headers = json, .body = "{\"method\":"}, true));
    return client.settle() && !client.closed();
  };
  for (int i = 0; i < 63; ++i) ASSERT_TRUE(hold_a_place()) << i;
  RawConnection idle(server.port(), "127.0.0.2");
  ASSERT_TRUE(idle.connected());
  ASSERT_TRUE(idle.send(GetParam().sent));
  EXPECT_TRUE(closes_within(idle, generous));
  if (!GetParam().http2) {
    EXPECT_TRUE(idle.received().starts_with("HTTP/1.1 200 OK\r\n")) << idle.received();
  }

  // With every place held by a request in flight, a newcomer finds none
  // to take.
  ASSERT_TRUE(hold_a_place());
  RawConnection refused(server.port(), "127.0.0.2");
  ASSERT_TRUE(refused.connected());
  EXPECT_TRUE(closes_within(refused, generous));
  EXPECT_EQ(refused.received(), "");
  for (std::size_t i = 0; i < busy.size(); ++i) {
    busy[i]->send(streams[i], R"("FetchTags"})", true);
    ASSERT_TRUE(busy[i]->exchange_until([&] { return busy[i]->is_closed(streams[i]); })) << i;
    EXPECT_EQ(busy[i]->reply(streams[i]).status, 200) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, IdleAtTheLimit,
                         testing::Values(Opening{"Http1", std::string(health_request), false},
                                         Opening{"Http2", h2c_opening(), true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mw::server
