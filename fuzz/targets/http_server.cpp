// The HTTP proxy server, run once per process in this process on a memory
// store with its home in a scratch directory, takes one loopback
// connection's bytes per input (HTTP/1.1, or HTTP/2 after its preface).
// Asserted: the server ends the connection within its bounds, having sent
// nothing but HTTP/1.1 answers (or, after the preface, HTTP/2 frames that
// open with its SETTINGS); a fresh connection then still gets 200 from
// `GET /health` and the store's answer to a proxy request; and no thread
// or connection outlives the input.
//
// Input: one control byte, then the bytes sent. Its low two bits are the
// number of cuts, evenly spaced, at which the bytes go out in separate
// writes; bit 2 leaves the connection open after the last write (the
// server's bounds end it), else the client half-closes it. So '0' sends
// all at once and half-closes, '4' sends all at once and waits, '6' sends
// in three writes and waits.

#include "fuzz/targets/fuzz_target.hpp"

#include "core/platform/user_paths.hpp"
#include "server/connection_bounds.hpp"
#include "server/http_server.hpp"
#include "server/server_args.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace mw;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Short, so that an input which leaves its connection waiting costs little.
// A bound that fires early on a busy machine only ends a connection sooner,
// which every check below allows.
constexpr server::ConnectionBounds bounds{.header = 5ms, .body = 5ms, .idle = 5ms};
// How long the client waits for the server to end a connection (and for
// its sockets to close). The server keeps no bound while the store runs a
// request, and pipelined requests each get their own bounds, so on a loaded
// machine a whole input can take far longer than its bounds add up to. A
// passing input ends within milliseconds; this only decides that a server
// never closes, which while fuzzing the engine's own -timeout reports first.
constexpr std::chrono::milliseconds close_bound = 30s;

constexpr std::string_view http2_preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr std::string_view root_id_request = R"({"method":"RootId"})";

std::size_t entries_of(const char* folder, std::string_view prefix = {}) {
  std::size_t count = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (prefix.empty()) {
      ++count;
      continue;
    }
    char target[64];
    const ssize_t length = ::readlink(it->path().c_str(), target, sizeof target);
    if (length > 0 && std::string_view(target, static_cast<std::size_t>(length)).starts_with(prefix)) ++count;
  }
  return count;
}

std::size_t open_sockets() { return entries_of("/proc/self/fd", "socket:"); }
std::size_t running_threads() { return entries_of("/proc/self/task"); }

// A connection to the server from `source` (any loopback address), or -1.
// poll(), again after the engine's timer signal interrupts it.
int poll_for(pollfd& ready, const std::function<int()>& left) {
  for (;;) {
    const int n = ::poll(&ready, 1, left());
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool connected_after_interruption(int fd) {
  pollfd ready{fd, POLLOUT, 0};
  if (poll_for(ready, [] { return -1; }) <= 0) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

int connect_to(std::uint16_t port, const char* source) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  if (source) {
    // The port is chosen at connect, where a loopback port in TIME_WAIT may
    // be taken again, so that thousands of inputs a second do not run out.
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &yes, sizeof yes);
    ::inet_pton(AF_INET, source, &address.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
  }
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The engine's timer signal may cut a connect short; it goes on in the
  // background and is waited for.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      (errno != EINTR || !connected_after_interruption(fd))) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

struct Exchange {
  std::string received;
  bool closed = false;  // by the server, within the bound
};

// Sends `pieces` one write after another while reading what comes back,
// half-closes unless `wait`, then reads until the server ends the
// connection or `close_bound` passes after the last byte went out.
Exchange exchange(int fd, const std::vector<std::string_view>& pieces, bool wait) {
  Exchange result;
  char buffer[65536];
  // False once the server has ended the connection.
  auto read_some = [&]() {
    for (;;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        result.received.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
      result.closed = true;
      return false;
    }
  };
  auto until = Clock::now() + close_bound;
  auto left = [&until] {
    return static_cast<int>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count() + 1));
  };
  bool sending = true;
  for (std::string_view piece : pieces) {
    while (sending && !piece.empty()) {
      const ssize_t n = ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
      if (n > 0) {
        piece.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        sending = false;  // the server closed early, as a bound lets it
        break;
      }
      pollfd ready{fd, POLLIN | POLLOUT, 0};
      if (poll_for(ready, left) <= 0) return result;
      if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !read_some()) return result;
    }
  }
  if (!wait) ::shutdown(fd, SHUT_WR);
  until = Clock::now() + close_bound;
  while (read_some()) {
    pollfd ready{fd, POLLIN, 0};
    if (poll_for(ready, left) <= 0) break;
  }
  return result;
}

// What the server sends first: an HTTP/1.1 status line, or after the
// preface the frame header of its SETTINGS (type 4, no flags, stream 0).
bool opens_as_it_should(std::string_view sent, std::string_view received) {
  if (received.empty()) return true;
  if (!sent.starts_with(http2_preface)) return received.starts_with("HTTP/1.1 ");
  return received.size() >= 9 && received[3] == '\x04' && received[4] == '\0' &&
         received.substr(5, 4) == std::string_view("\0\0\0\0", 4);
}

struct Served {
  fs::path scratch;
  platform::UserPaths paths;
  server::ServerControl control;
  std::thread thread;
  Result<void> outcome;
  std::uint16_t port = 0;
  std::size_t sockets = 0;
  std::size_t threads = 0;
  unsigned checks = 0;
};

// Whether `request`, sent alone on a fresh connection, is answered with a
// text that starts with `head` and holds `part`. A connection closed before
// a byte of its answer is a bound come before the request on a busy
// machine, and is tried again while the bound for closing lasts.
bool answers(Served& s, std::string_view request, std::string_view head, std::string_view part) {
  const auto until = Clock::now() + close_bound;
  while (Clock::now() < until) {
    // Each check from another address, so that the checks never use up
    // the rate limit of one.
    const std::string source = fmt::format("127.0.1.{}", 2 + s.checks++ % 250);
    const int fd = connect_to(s.port, source.c_str());
    if (fd < 0) return false;
    const Exchange answer = exchange(fd, {request}, true);
    ::close(fd);
    if (answer.closed && answer.received.empty()) continue;
    return answer.closed && answer.received.starts_with(head) && answer.received.find(part) != std::string::npos;
  }
  return false;
}

// The health check, then a proxy request. The store runs requests in the
// order they come, so its answer also means that nothing the input queued
// is still running.
bool still_serves(Served& s) {
  static const std::string root_id = fmt::format(
      "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: {}\r\n"
      "Connection: close\r\n\r\n{}",
      root_id_request.size(), root_id_request);
  return answers(s, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", "HTTP/1.1 200 OK\r\n",
                 "\r\n\r\n") &&
         answers(s, root_id, "HTTP/1.1 200 OK\r\n", R"({"status":"Ok","data":{"type":"Id","value":")");
}

// Whether `count()` comes down to `limit` within the close bound: a
// connection's socket, or the thread that served it, may take a moment to
// go.
template <class Count>
bool settles_to(Count count, std::size_t limit) {
  const auto until = Clock::now() + close_bound;
  while (count() > limit) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

// Whatever an input had the server write below its home goes with the
// input. The directory exists only once something is written there: a memory
// store needs none, and making it anew for each input would cost more than
// the input.
void clear_scratch(const Served& s) {
  std::error_code error;
  if (fs::exists(s.scratch, error)) fs::remove_all(s.scratch, error);
}

Served& served() {
  static Served* const shared = [] {
    auto* s = new Served;
    s->scratch = fs::temp_directory_path() / fmt::format("marblewick-fuzz-http-server-{}", ::getpid());
    s->paths = {.home = s->scratch / "home", .config_dir = s->scratch / "config", .xdg_config_home = std::nullopt};
    clear_scratch(*s);
    // The largest rate the server takes, so that inputs rarely meet it;
    // quiet unless whoever reads a finding asks for its log.
    ::setenv("RATE_LIMIT_PER_MINUTE", "60000", 1);
    ::setenv("SPDLOG_LEVEL", "off", 0);
    // The server answers SIGINT by draining; the engine keeps its own.
    struct sigaction engine_interrupt {};
    ::sigaction(SIGINT, nullptr, &engine_interrupt);
    s->thread = std::thread([s] {
      server::ServerArgs args;
      args.listen = {.ip = "127.0.0.1", .port = 0};
      s->outcome = server::run(std::move(args), s->paths, bounds, &s->control);
    });
    const auto port = s->control.wait_listening(10s);
    if (!port) {
      s->thread.join();
      std::fprintf(stderr, "the server did not start: %s\n",
                   s->outcome ? "no port" : s->outcome.error().display().c_str());
      std::abort();
    }
    s->port = *port;
    ::sigaction(SIGINT, &engine_interrupt, nullptr);
    s->sockets = open_sockets();
    // The serving threads start just after the listener: counted once five
    // checks in a row no longer see their number change (on a loaded
    // machine one check can come and go before the last of them starts).
    for (int round = 0, steady = 0; round < 200 && steady < 5; ++round) {
      const std::size_t before = running_threads();
      if (!still_serves(*s)) {
        std::fprintf(stderr, "the server does not answer its health check\n");
        std::abort();
      }
      std::this_thread::sleep_for(2ms);
      steady = running_threads() == before ? steady + 1 : 0;
    }
    s->threads = running_threads();
    std::atexit([] {
      Served& stopping = served();
      stopping.control.stop();
      stopping.thread.join();
      clear_scratch(stopping);
    });
    return s;
  }();
  return *shared;
}

}  // namespace

MW_FUZZ_TARGET(http_server) {
  if (size == 0) return 0;
  Served& s = served();
  const std::string_view sent = fuzz::as_text(data + 1, size - 1);
  const std::size_t writes = (data[0] & 3u) + 1;
  const bool wait = (data[0] & 4u) != 0;
  std::vector<std::string_view> pieces;
  for (std::size_t i = 0; i < writes; ++i) {
    const std::size_t from = sent.size() * i / writes;
    const std::size_t to = sent.size() * (i + 1) / writes;
    pieces.push_back(sent.substr(from, to - from));
  }

  const int fd = connect_to(s.port, nullptr);
  MW_FUZZ_CHECK(fd >= 0);
  const Exchange answer = exchange(fd, pieces, wait);
  ::close(fd);
  MW_FUZZ_CHECK(answer.closed);
  MW_FUZZ_CHECK(opens_as_it_should(sent, answer.received));

  MW_FUZZ_CHECK(still_serves(s));
  clear_scratch(s);
  MW_FUZZ_CHECK(settles_to(open_sockets, s.sockets));
  MW_FUZZ_CHECK(settles_to(running_threads, s.threads));
  return 0;
}
