/*
 * Renders a connection state as log text, showing the attempt number only while reconnecting.
 */
#include "core/supabase/realtime/connection_state.hpp"

namespace mw::supabase::realtime {

std::string debug_text(const ConnectionState& state) {
  switch (state.kind) {
    case ConnectionState::Kind::Disconnected: return "Disconnected";
    case ConnectionState::Kind::Connecting: return "Connecting";
    case ConnectionState::Kind::Connected: return "Connected";
    case ConnectionState::Kind::Reconnecting:
      return "Reconnecting { attempt: " + std::to_string(state.attempt) + " }";
  }
  // Reached only if the kind holds a value outside the four enumerators, as a cast can produce.
  return "Disconnected";
}

}  // namespace mw::supabase::realtime
