#pragma once

// The open connections of a proxy server: at most `connection_limit` at
// once and `address_connection_limit` from one client address, and asked to
// finish when the server drains. A connection that finds a limit reached
// takes the place of the one idle longest (no request in flight) under
// that limit, which is asked to finish; only when none is idle is it
// refused. So idle connections, which any local process can open, never
// lock a client out.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace mw::server {

inline constexpr std::size_t connection_limit = 1024;
// So that one client cannot take every place.
inline constexpr std::size_t address_connection_limit = 64;

class Connection {
 public:
  virtual ~Connection() = default;
  // Finish the request in progress and answer it, then close; close at once
  // when idle. Called from any thread: when the server drains, and when a
  // newcomer takes the connection's place.
  virtual void drain() = 0;
};

class ConnectionRegistry;

// A connection's place in the registry, given up when it is destroyed.
class Registration {
 public:
  Registration() = default;
  Registration(ConnectionRegistry& registry, std::uint64_t id, std::atomic<std::int64_t>& idle_since)
      : registry_(&registry), id_(id), idle_since_(&idle_since) {}
  Registration(Registration&& other) noexcept
      : registry_(other.registry_), id_(other.id_), idle_since_(other.idle_since_) {
    other.registry_ = nullptr;
    other.idle_since_ = nullptr;
  }
  Registration& operator=(Registration&&) = delete;
  ~Registration();

  // Points the place at the connection that now owns it (an HTTP/1.1
  // connection that turned out to speak HTTP/2 hands its place on).
  void bind(const std::shared_ptr<Connection>& connection);

  // The connection has no request in flight from now on (as it has none
  // when admitted); whether a limit it counts under is reached, when it
  // should not stay idle long.
  [[nodiscard]] bool idle();
  // A request is in flight: the connection keeps its place.
  void busy();

 private:
  ConnectionRegistry* registry_ = nullptr;
  std::uint64_t id_ = 0;
  std::atomic<std::int64_t>* idle_since_ = nullptr;
};

// Why a connection found no place.
enum class Refusal {
  draining,
  full,                // `connection_limit` are open
  address_full,        // its address has `address_connection_limit` open
  address_newly_full,  // as `address_full`, and the first refusal since that address had room
};

class ConnectionRegistry {
 public:
  // A place for a new connection from `address` (the peer's IP address),
  // if need be the place of the connection idle longest from that address,
  // or from any when all places are taken.
  [[nodiscard]] std::expected<Registration, Refusal> admit(std::string_view address);

  // Asks every open connection to finish, and every later one is refused.
  void drain_all();

  [[nodiscard]] bool draining() const;

 private:
  friend class Registration;
  struct Open {
    std::weak_ptr<Connection> connection;
    std::string address;
    // Since when it is idle, in steady-clock ticks; `busy` while a request
    // is in flight. Written by its connection without the lock.
    std::atomic<std::int64_t> idle_since{busy};
    // False once it gave its place to a newcomer: it no longer counts.
    bool counted = true;
    // Once bound, a connection that has gone is one being destroyed: its
    // client may already have seen it close, before it leaves.
    bool bound = false;

    static constexpr std::int64_t busy = -1;
  };
  struct Address {
    std::size_t open = 0;
    bool refusing = false;  // refused one since it last had room
  };

  void bind(std::uint64_t id, const std::shared_ptr<Connection>& connection);
  void leave(std::uint64_t id);
  bool crowded(std::uint64_t id) const;
  // Takes the place of a counted connection that is gone, or else of the
  // bound one idle longest, among those from `address` or, when none is
  // given, all. False when there is none; the connection to drain (none
  // for one that is gone) in `drain`. Under the lock.
  bool give_way(const std::string* address, std::shared_ptr<Connection>& drain);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Open> open_;                     // guarded by mutex_
  std::size_t counted_ = 0;                                // guarded by mutex_; those of open_ counted
  std::map<std::string, Address, std::less<>> addresses_;  // guarded by mutex_; those with a connection counted
  std::uint64_t next_id_ = 0;                              // guarded by mutex_
  bool draining_ = false;                                  // guarded by mutex_
};

}  // namespace mw::server
