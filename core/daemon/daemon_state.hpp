#pragma once

// The sync loop's process-wide marks, beside the shutdown flags of
// daemon_files.hpp. No code holds two of the guarded instants at once, and
// none across a cloud call.

#include <atomic>
#include <optional>

#include "core/daemon/guarded.hpp"
#include "core/platform/clock.hpp"

namespace mw::daemon {

inline std::atomic<bool> reconnection_sync_in_progress{false};
inline std::atomic<bool> fallback_poll_in_progress{false};

using OptionalInstant = std::optional<platform::Clock::Instant>;

// When the last realtime health check started; empty at process start.
inline Guarded<OptionalInstant> last_health_check;
inline constexpr const char* last_health_check_name = "LAST_HEALTH_CHECK";
// When the last fallback poll finished.
inline Guarded<OptionalInstant> last_fallback_poll;
inline constexpr const char* last_fallback_poll_name = "LAST_FALLBACK_POLL";

}  // namespace mw::daemon
