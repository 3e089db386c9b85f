#include "desktop/models/agent_notifications.hpp"


#include "desktop/models/text_form.hpp"

namespace mw::models {

std::optional<AgentInputType> AgentNotification::input_kind() const {
  if (!input_type) return std::nullopt;
  return from_text<AgentInputType>(*input_type);
}

bool AgentNotification::is_expired(const platform::Clock& clock) const {
  // Compared at the model's precision: its fallback, the year 1, lies
  // outside the clock's nanoseconds.
  return expires_at < to_date(clock.wall_now());
}

}  // namespace mw::models
