/*
 * Runs a one-thread TCP server on the loopback that collects each connection's first request and
 * sends back one fixed reply. The constructor opens the sockets and then starts the thread, whose
 * poll loop accepts, reads and answers. Each finished request is counted and stored under a mutex,
 * and the accessors and waiting methods read those records from the test's thread. The destructor
 * wakes the loop through an eventfd and joins it before closing what the loop uses.
 */
#include "tests/support/raw_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace mw::test {

// `mutex` guards `heads`, `accepted` and `received`. The reply, the descriptors and the port are
// set before the thread starts and stay unchanged while it runs, so they are read without the
// lock.
struct RawHttpServer::State {
  std::string reply;
  int listener = -1;
  int wake = -1;  // an eventfd that ends the loop
  int port = 0;
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::size_t heads = 0;
  std::size_t accepted = 0;
  std::vector<std::string> received;

  // How many bytes the request in `text` takes, head and body, once its
  // head is complete; 0 before.
  static std::size_t request_size(const std::string& text) {
    // For "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello" the blank line is found at 34, so
    // the size is 34 + 4 + 5 = 43. Without a Content-Length the request ends with its head.
    const std::size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    std::string head = text.substr(0, end);
    for (char& c : head) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    std::size_t length = 0;
    if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
      // 17 is the length of the searched text, its leading CR LF included; stoul skips the space
      // before the number.
      length = std::stoul(head.substr(at + 17));
    }
    return end + 4 + length;
  }

  struct Connection {
    int fd;
    std::string head;
    bool answered = false;
  };

  void loop() {
    std::vector<Connection> connections;
    for (;;) {
      std::vector<pollfd> fds{{wake, POLLIN, 0}, {listener, POLLIN, 0}};
      // An answered connection is left alone (a negative descriptor is
      // skipped), so its hang-up cannot make the loop spin.
      for (const auto& c : connections) fds.push_back({c.answered ? -1 : c.fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents != 0) break;
      if (fds[1].revents & POLLIN) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) {
          connections.push_back({fd, {}});
          std::lock_guard lock(mutex);
          ++accepted;
          arrived.notify_all();
        }
      }
      // `fds[i + 2]` belongs to `connections[i]`, after the two fixed entries. A connection
      // accepted in this turn has no entry yet: with one older connection `fds` holds 3, so index
      // 1 fails 1 + 2 < 3 and waits for the next poll.
      for (std::size_t i = 0; i < connections.size() && i + 2 < fds.size(); ++i) {
        Connection& c = connections[i];
        if (c.answered || fds[i + 2].revents == 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(c.fd, buffer, sizeof buffer);
        if (n <= 0) {
          c.answered = true;  // closed by the client: nothing more to do
          continue;
        }
        c.head.append(buffer, static_cast<std::size_t>(n));
        const std::size_t size = request_size(c.head);
        // A request may come in several pieces; until it is whole, the connection goes back to
        // polling.
        if (size == 0 || c.head.size() < size) continue;
        c.answered = true;
        {
          // Recorded before the reply, so a client that has its answer
          // finds its request here.
          std::lock_guard lock(mutex);
          ++heads;
          received.push_back(c.head);
          arrived.notify_all();
        }
        if (!reply.empty()) (void)!::write(c.fd, reply.data(), reply.size());
      }
    }
    for (const auto& c : connections) ::close(c.fd);
  }
};

RawHttpServer::RawHttpServer(std::string reply) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.reply = std::move(reply);
  s.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  s.wake = ::eventfd(0, EFD_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s.listener < 0 || s.wake < 0 ||
      ::bind(s.listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 16) != 0) {
    throw std::runtime_error("cannot listen on the loopback");
  }
  // The port was left 0 for the bind, so the kernel picked a free one; getsockname tells which.
  socklen_t length = sizeof address;
  ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length);
  s.port = ntohs(address.sin_port);
  s.thread = std::thread([&s] { s.loop(); });
}

RawHttpServer::~RawHttpServer() {
  const std::uint64_t one = 1;
  (void)!::write(state_->wake, &one, sizeof one);
  // The loop polls without a timeout, so the join relies on the eventfd write above.
  state_->thread.join();
  ::close(state_->listener);
  ::close(state_->wake);
}

int RawHttpServer::port() const noexcept { return state_->port; }

std::string RawHttpServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + std::string(path);
}

std::size_t RawHttpServer::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->heads;
}

std::vector<std::string> RawHttpServer::received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

// Counts from the server's start, not from this call: if `count` requests are already in, it
// returns true at once.
bool RawHttpServer::wait_for_requests(std::size_t count) const {
  std::unique_lock lock(state_->mutex);
  return state_->arrived.wait_for(lock, std::chrono::seconds(10), [&] { return state_->heads >= count; });
}

// Connections closed since still count, as `accepted` never goes down.
bool RawHttpServer::wait_for_connections(std::size_t count, int seconds) const {
  std::unique_lock lock(state_->mutex);
  return state_->arrived.wait_for(lock, std::chrono::seconds(seconds), [&] { return state_->accepted >= count; });
}

}  // namespace mw::test
