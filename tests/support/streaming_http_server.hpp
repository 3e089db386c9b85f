#pragma once

// An HTTP server on 127.0.0.1 whose answers a test writes as they go, for
// bodies no fixed reply can give: one generated as it is sent (far larger
// than a test should hold), one that trickles, one that stops half-way.
//
//   test::StreamingHttpServer server([](std::string_view path, test::StreamingHttpServer::Reply& reply) {
//     reply.write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n");
//     reply.write("a");
//     reply.pause(100ms);
//     reply.write("bc");
//   });
//   ... a request to server.url("/x") ...
//
// Each connection gets its own thread; its request head is read, its path
// recorded, and the answer function called once; the connection closes when
// the function returns. Destroying the server ends every pause and write at
// once, so an answer that never finishes does not hold a test up.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mw::test {

class StreamingHttpServer {
 public:
  class Reply {
   public:
    Reply(int fd, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {}

    // Writes all of `bytes`; false once the client has gone or the server
    // is stopping.
    bool write(std::string_view bytes) {
      while (!bytes.empty()) {
        if (stopping_.load()) return false;
        pollfd ready{fd_, POLLOUT, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
      }
      return true;
    }

    // Waits `duration`; false when the server began stopping meanwhile.
    bool pause(std::chrono::milliseconds duration) {
      const auto until = std::chrono::steady_clock::now() + duration;
      while (std::chrono::steady_clock::now() < until) {
        if (stopping_.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return !stopping_.load();
    }

   private:
    int fd_;
    const std::atomic<bool>& stopping_;
  };

  using Answer = std::function<void(std::string_view path, Reply& reply)>;

  explicit StreamingHttpServer(Answer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
      throw std::runtime_error("cannot listen on the loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  StreamingHttpServer(const StreamingHttpServer&) = delete;
  StreamingHttpServer& operator=(const StreamingHttpServer&) = delete;
  ~StreamingHttpServer() {
    stopping_.store(true);
    acceptor_.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard lock(mutex_);
      connections.swap(connections_);
    }
    for (std::thread& connection : connections) connection.join();
    ::close(listener_);
  }

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = {}) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // The paths requested so far, in order of arrival.
  std::vector<std::string> paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  void accept_loop() {
    while (!stopping_.load()) {
      pollfd ready{listener_, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos && !stopping_.load()) {
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t start = head.find(' ');
    const std::size_t end = start == std::string::npos ? start : head.find(' ', start + 1);
    if (end != std::string::npos) {
      const std::string path = head.substr(start + 1, end - start - 1);
      {
        std::lock_guard lock(mutex_);
        paths_.push_back(path);
      }
      Reply reply(fd, stopping_);
      answer_(path, reply);
    }
    ::close(fd);
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<std::string> paths_;
};

}  // namespace mw::test
