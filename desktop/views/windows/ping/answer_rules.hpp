#pragma once

// The rules every answer sheet of a ping shares.

#include <cstddef>

#include "core/platform/clock.hpp"
#include "desktop/models/agent_notifications.hpp"

namespace mw::views::ping {

// The longest typed answer, in grapheme clusters.
inline constexpr std::size_t max_response_length = 10000;

// A ping can no longer be answered from the sheets once its expiry has
// come: at the instant itself too.
[[nodiscard]] bool answer_expired(const models::AgentNotification& notification, const platform::Clock& clock);

}  // namespace mw::views::ping
