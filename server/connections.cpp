#include "server/connections.hpp"

#include <utility>
#include <vector>

namespace mw::server {

Registration::~Registration() {
  if (registry_) registry_->leave(id_);
}

void Registration::bind(const std::shared_ptr<Connection>& connection) {
  if (registry_) registry_->bind(id_, connection);
}

std::expected<Registration, Refusal> ConnectionRegistry::admit(std::string_view address) {
  const std::scoped_lock lock(mutex_);
  if (draining_) return std::unexpected(Refusal::draining);
  if (open_.size() >= connection_limit) return std::unexpected(Refusal::full);
  auto from = addresses_.find(address);
  if (from == addresses_.end()) from = addresses_.emplace(std::string(address), Address{}).first;
  if (from->second.open >= address_connection_limit) {
    const bool first = !std::exchange(from->second.refusing, true);
    return std::unexpected(first ? Refusal::address_newly_full : Refusal::address_full);
  }
  ++from->second.open;
  const std::uint64_t id = next_id_++;
  open_.emplace(id, Open{.connection = {}, .address = std::string(address)});
  return Registration(*this, id);
}

void ConnectionRegistry::drain_all() {
  std::vector<std::shared_ptr<Connection>> open;
  {
    const std::scoped_lock lock(mutex_);
    draining_ = true;
    for (const auto& [id, place] : open_) {
      if (auto alive = place.connection.lock()) open.push_back(std::move(alive));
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
    if (const auto it = open_.find(id); it != open_.end()) it->second.connection = connection;
    drain_now = draining_;
  }
  // Bound after the drain went by: it would otherwise never be asked.
  if (drain_now) connection->drain();
}

void ConnectionRegistry::leave(std::uint64_t id) {
  const std::scoped_lock lock(mutex_);
  const auto it = open_.find(id);
  if (it == open_.end()) return;
  const auto from = addresses_.find(it->second.address);
  if (--from->second.open == 0) {
    addresses_.erase(from);
  } else {
    from->second.refusing = false;
  }
  open_.erase(it);
}

}  // namespace mw::server
