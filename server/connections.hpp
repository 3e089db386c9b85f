#pragma once

// The open connections of a proxy server: at most `connection_limit` at
// once and `address_connection_limit` from one client address, and asked to
// finish when the server drains.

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
  // when idle. Called from any thread.
  virtual void drain() = 0;
};

class ConnectionRegistry;

// A connection's place in the registry, given up when it is destroyed.
class Registration {
 public:
  Registration() = default;
  Registration(ConnectionRegistry& registry, std::uint64_t id) : registry_(&registry), id_(id) {}
  Registration(Registration&& other) noexcept : registry_(other.registry_), id_(other.id_) { other.registry_ = nullptr; }
  Registration& operator=(Registration&&) = delete;
  ~Registration();

  // Points the place at the connection that now owns it (an HTTP/1.1
  // connection that turned out to speak HTTP/2 hands its place on).
  void bind(const std::shared_ptr<Connection>& connection);

 private:
  ConnectionRegistry* registry_ = nullptr;
  std::uint64_t id_ = 0;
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
  // A place for a new connection from `address` (the peer's IP address).
  [[nodiscard]] std::expected<Registration, Refusal> admit(std::string_view address);

  // Asks every open connection to finish, and every later one is refused.
  void drain_all();

  [[nodiscard]] bool draining() const;

 private:
  friend class Registration;
  struct Open {
    std::weak_ptr<Connection> connection;
    std::string address;
  };
  struct Address {
    std::size_t open = 0;
    bool refusing = false;  // refused one since it last had room
  };

  void bind(std::uint64_t id, const std::shared_ptr<Connection>& connection);
  void leave(std::uint64_t id);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, Open> open_;                     // guarded by mutex_
  std::map<std::string, Address, std::less<>> addresses_;  // guarded by mutex_; those with a connection open
  std::uint64_t next_id_ = 0;                              // guarded by mutex_
  bool draining_ = false;                                  // guarded by mutex_
};

}  // namespace mw::server
