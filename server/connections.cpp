/*
 * Counts open connections in total and per client address, and makes room for a newcomer by
 * retiring an idle one. `admit` hands out a Registration, through which the connection binds
 * itself, reports idle or busy, and leaves on destruction. A place that gave way stops counting at
 * once but stays in the map until its Registration goes. The maps and counts change under one
 * mutex, while idle times are atomics written without it. `drain` is called after the mutex is
 * released, because closing can lead back into `leave`, which locks it.
 */
#include "server/connections.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace mw::server {

namespace {

// A steady clock, so that setting the system time cannot change which connection has been idle
// longest.
std::int64_t now_ticks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

Registration::~Registration() {
  // Null after a move, so a place is left once, by the last holder.
  if (registry_) registry_->leave(id_);
}

void Registration::bind(const std::shared_ptr<Connection>& connection) {
  if (registry_) registry_->bind(id_, connection);
}

bool Registration::idle() {
  if (!registry_) return false;
  // A connection is idle from its accept until its first request, however
  // late its serving thread first gets to it.
  if (idle_since_->load(std::memory_order_relaxed) == ConnectionRegistry::Open::busy) {
    idle_since_->store(now_ticks(), std::memory_order_relaxed);
  }
  return registry_->crowded(id_);
}

void Registration::busy() {
  if (idle_since_) idle_since_->store(ConnectionRegistry::Open::busy, std::memory_order_relaxed);
}

std::expected<Registration, Refusal> ConnectionRegistry::admit(std::string_view address) {
  std::vector<std::shared_ptr<Connection>> giving_way;
  std::optional<Registration> admitted;
  {
    const std::scoped_lock lock(mutex_);
    if (draining_) return std::unexpected(Refusal::draining);
    auto from = addresses_.find(address);
    if (from != addresses_.end() && from->second.open >= address_connection_limit) {
      std::shared_ptr<Connection> idlest;
      if (!give_way(&from->first, idlest)) {
        // The first refusal sets the flag and reports `address_newly_full`; later ones report
        // `address_full` until `leave` clears it.
        const bool first = !std::exchange(from->second.refusing, true);
        return std::unexpected(first ? Refusal::address_newly_full : Refusal::address_full);
      }
      if (idlest) giving_way.push_back(std::move(idlest));
    }
    // At most one connection gives way per call: with 1024 counted, a place freed for the address
    // above leaves 1023, and this test fails.
    if (counted_ >= connection_limit) {
      std::shared_ptr<Connection> idlest;
      if (!give_way(nullptr, idlest)) return std::unexpected(Refusal::full);
      if (idlest) giving_way.push_back(std::move(idlest));
    }
    // Looked up again because `give_way` erases an address whose last counted connection it takes,
    // which may be this one.
    from = addresses_.find(address);
    if (from == addresses_.end()) from = addresses_.emplace(std::string(address), Address{}).first;
    ++from->second.open;
    ++counted_;
    const std::uint64_t id = next_id_++;
    // Built in place, as an atomic cannot be moved. Map nodes stay put, so the Registration's
    // pointer to `idle_since` holds until `leave` erases the entry.
    Open& place = open_.try_emplace(id).first->second;
    place.address = std::string(address);
    place.idle_since.store(now_ticks(), std::memory_order_relaxed);
    admitted.emplace(*this, id, place.idle_since);
  }
  // Outside the lock: a connection may leave the registry as it closes.
  for (const auto& connection : giving_way) connection->drain();
  return std::move(*admitted);
}

bool ConnectionRegistry::give_way(const std::string* address, std::shared_ptr<Connection>& drain) {
  std::map<std::uint64_t, Open>::iterator taken = open_.end();
  std::shared_ptr<Connection> connection;
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    Open& place = it->second;
    if (!place.counted || (address && place.address != *address)) continue;
    // A connection already gone is the best choice, ending the search: its place is freed without
    // asking a live one to finish.
    if (place.bound && place.connection.expired()) {
      taken = it;
      connection = nullptr;
      break;
    }
    const std::int64_t since = place.idle_since.load(std::memory_order_relaxed);
    if (since == Open::busy) continue;
    // Smaller ticks mean idle for longer, and a tie keeps the earlier id: of 50, 30 and 30, the
    // second is taken.
    if (taken != open_.end() && taken->second.idle_since.load(std::memory_order_relaxed) <= since) continue;
    // Not yet handed to its connection: nothing could be asked to finish.
    auto alive = place.connection.lock();
    if (!alive) continue;
    taken = it;
    connection = std::move(alive);
  }
  if (taken == open_.end()) return false;
  // Tells the later `leave` that this place has already been subtracted from both counts.
  taken->second.counted = false;
  --counted_;
  const auto from = addresses_.find(taken->second.address);
  if (--from->second.open == 0) addresses_.erase(from);
  drain = std::move(connection);
  return true;
}

void ConnectionRegistry::drain_all() {
  std::vector<std::shared_ptr<Connection>> open;
  {
    const std::scoped_lock lock(mutex_);
    // Set under the same lock as the walk, so a connection not yet bound here sees the flag in
    // `bind`.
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
    const auto it = open_.find(id);
    if (it != open_.end()) {
      it->second.connection = connection;
      it->second.bound = true;
    }
    // Bound after the drain went by, or handed on after its place was given
    // away: it would otherwise never be asked.
    drain_now = draining_ || (it != open_.end() && !it->second.counted);
  }
  if (drain_now) connection->drain();
}

bool ConnectionRegistry::crowded(std::uint64_t id) const {
  const std::scoped_lock lock(mutex_);
  if (counted_ >= connection_limit) return true;
  const auto it = open_.find(id);
  // A place given away no longer adds to its address, so that limit does not concern it.
  if (it == open_.end() || !it->second.counted) return false;
  const auto from = addresses_.find(it->second.address);
  return from != addresses_.end() && from->second.open >= address_connection_limit;
}

void ConnectionRegistry::leave(std::uint64_t id) {
  const std::scoped_lock lock(mutex_);
  const auto it = open_.find(id);
  if (it == open_.end()) return;
  if (it->second.counted) {
    --counted_;
    const auto from = addresses_.find(it->second.address);
    if (--from->second.open == 0) {
      addresses_.erase(from);
    } else {
      // A counted place has come free, so the next refusal for this address is again reported as
      // the first.
      from->second.refusing = false;
    }
  }
  open_.erase(it);
}

}  // namespace mw::server
