#pragma once

// What the sync's parts ask of the state that owns them before they go to
// the cloud, and after the cloud refused them: the one place that knows
// the account, automatic sync's switch and the network.

#include "desktop/bridge/call_error.hpp"

namespace mw::state {

class CloudGate {
 public:
  // Signed in with automatic sync on: pushes may go up.
  [[nodiscard]] virtual bool can_push() const = 0;
  [[nodiscard]] virtual bool is_online() const = 0;
  // The cloud refused this device's session: its own notice says so, not
  // a sync's failure.
  [[nodiscard]] virtual bool cloud_session_ended() const = 0;
  // Whether the failure was the cloud's refusal of the session, which it
  // ends.
  virtual bool end_refused_session(const bridge::CallError& error) = 0;

 protected:
  ~CloudGate() = default;
};

}  // namespace mw::state
