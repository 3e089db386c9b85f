/*
 * Turns events and channel refusals into text for log lines. The event's variant is visited and
 * the branch is picked at compile time by the type it holds, so a newly added event type needs
 * either a record description or a branch of its own here.
 */
#include "core/supabase/realtime/events.hpp"

#include <type_traits>

namespace mw::supabase::realtime {

const char* refusal_text(platform::SendError refusal) {
  return refusal == platform::SendError::Full ? "\"Full(..)\"" : "\"Closed(..)\"";
}

std::string debug_text(const RealtimeEvent& event) {
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::remove_cvref_t<decltype(value)>;
        // Connected and Unknown have no MW_RECORD description, so the generic codec branch below
        // cannot print them.
        if constexpr (std::is_same_v<T, events::Connected>) {
          return "Connected";
        } else if constexpr (std::is_same_v<T, events::Unknown>) {
          // The payload may hold whole rows, tokens among them.
          std::string out = "Unknown { table: ";
          json::Codec<std::optional<std::string>>::debug(value.table, out);
          out += ", event_type: ";
          json::Codec<std::optional<std::string>>::debug(value.event_type, out);
          out += ", payload: <";
          out += value.payload.type_name();
          out += "> }";
          return out;
        } else {
          std::string out;
          json::Codec<T>::debug(value, out);
          return out;
        }
      },
      event.variant());
}

}  // namespace mw::supabase::realtime
