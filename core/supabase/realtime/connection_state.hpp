#pragma once

// The published state of a realtime connection, and the cell that holds it:
// one atomic word, read by any thread without a lock.

#include <atomic>
#include <cstdint>
#include <string>

namespace mw::supabase::realtime {

struct ConnectionState {
  enum class Kind : std::uint8_t { Disconnected, Connecting, Connected, Reconnecting };
  Kind kind = Kind::Disconnected;
  std::uint32_t attempt = 0;  // Reconnecting only

  [[nodiscard]] static ConnectionState reconnecting(std::uint32_t attempt) { return {Kind::Reconnecting, attempt}; }
  bool operator==(const ConnectionState&) const = default;
};

// "Disconnected", "Connecting", "Connected", "Reconnecting { attempt: 2 }".
[[nodiscard]] std::string debug_text(const ConnectionState& state);

class StateCell {
 public:
  [[nodiscard]] ConnectionState load() const noexcept {
    const std::uint64_t word = word_.load();
    return ConnectionState{static_cast<ConnectionState::Kind>(word >> 32), static_cast<std::uint32_t>(word)};
  }
  void store(ConnectionState state) noexcept {
    word_.store((static_cast<std::uint64_t>(state.kind) << 32) | state.attempt);
  }

 private:
  std::atomic<std::uint64_t> word_{0};
};

}  // namespace mw::supabase::realtime
