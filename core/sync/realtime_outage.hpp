#pragma once

// What the realtime event handling tells the sync loop about the
// connection: when the current outage began (`REALTIME_DISCONNECT_TIME`,
// from which the loop decides on its fallback poll) and whether a sync is
// wanted after a reconnection or a loss of events
// (`RECONNECTION_SYNC_PENDING`).
//
// The outage record has a lock of its own, held only for one read or
// update (its log line included) and never together with another of the
// daemon's locks. A holder that failed leaves it poisoned: every later mark
// and clear logs "REALTIME_DISCONNECT_TIME mutex poisoned, recovering" and
// still does its work. Safe from any thread.

#include <atomic>
#include <optional>

#include "core/platform/clock.hpp"

namespace mw::sync {

// Set (release) by the realtime handling on a reconnection or a loss of
// events; the sync loop takes it (exchange to false) for its
// post-reconnection sync.
inline std::atomic<bool> RECONNECTION_SYNC_PENDING{false};

// Records `clock`'s monotonic now as the outage's start unless one is
// recorded already (DEBUG "Marked realtime disconnected for fallback
// polling" when it records), so repeated losses keep the first instant.
void mark_realtime_disconnected(const platform::Clock& clock = platform::machine_clock());

// Ends the recorded outage (DEBUG "Cleared realtime disconnect time -
// realtime working"); with none recorded nothing happens and nothing is
// logged.
void clear_realtime_disconnect_time();

// The recorded start of the current outage; none while realtime is up.
[[nodiscard]] std::optional<platform::Clock::Instant> realtime_disconnect_time();

// Forgets any outage (the daemon's start); logs "REALTIME_DISCONNECT_TIME
// mutex poisoned during reset, recovering" on a poisoned lock.
void reset_realtime_disconnect_time();

}  // namespace mw::sync
