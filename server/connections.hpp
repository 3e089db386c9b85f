#pragma once

// The open connections of a proxy server: at most `connection_limit` at
// once, and asked to finish when the server drains.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace mw::server {

inline constexpr std::size_t connection_limit = 1024;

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

class ConnectionRegistry {
 public:
  // A place for a new connection; none when `connection_limit` are open or
  // the server is draining.
  [[nodiscard]] std::optional<Registration> admit();

  // Asks every open connection to finish, and every later one is refused.
  void drain_all();

  [[nodiscard]] bool draining() const;

 private:
  friend class Registration;
  void bind(std::uint64_t id, const std::shared_ptr<Connection>& connection);
  void leave(std::uint64_t id);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::weak_ptr<Connection>> open_;  // guarded by mutex_
  std::uint64_t next_id_ = 0;                                // guarded by mutex_
  bool draining_ = false;                                    // guarded by mutex_
};

}  // namespace mw::server
