#include "server/connections.hpp"

#include <vector>

namespace mw::server {

Registration::~Registration() {
  if (registry_) registry_->leave(id_);
}

void Registration::bind(const std::shared_ptr<Connection>& connection) {
  if (registry_) registry_->bind(id_, connection);
}

std::optional<Registration> ConnectionRegistry::admit() {
  const std::scoped_lock lock(mutex_);
  if (draining_ || open_.size() >= connection_limit) return std::nullopt;
  const std::uint64_t id = next_id_++;
  open_.emplace(id, std::weak_ptr<Connection>());
  return Registration(*this, id);
}

void ConnectionRegistry::drain_all() {
  std::vector<std::shared_ptr<Connection>> open;
  {
    const std::scoped_lock lock(mutex_);
    draining_ = true;
    for (const auto& [id, connection] : open_) {
      if (auto alive = connection.lock()) open.push_back(std::move(alive));
    }
  }
  for (const auto& connection : open) connection->drain();
}

bool ConnectionRegistry::draining() const {
  const std::scoped_lock lock(mutex_);
  return draining_;
}

void ConnectionRegistry::bind(std::uint64_t id, const std::shared_ptr<Connection>& connection) {
  bool drain_now = false;
  {
    const std::scoped_lock lock(mutex_);
    if (const auto it = open_.find(id); it != open_.end()) it->second = connection;
    drain_now = draining_;
  }
  // Bound after the drain went by: it would otherwise never be asked.
  if (drain_now) connection->drain();
}

void ConnectionRegistry::leave(std::uint64_t id) {
  const std::scoped_lock lock(mutex_);
  open_.erase(id);
}

}  // namespace mw::server
