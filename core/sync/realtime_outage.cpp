/*
 * Keeps one optional instant for the whole process behind its own lock: the first mark after a
 * clear sets it, further marks leave it, and a clear or reset empties it.
 */
#include "core/sync/realtime_outage.hpp"

#include <spdlog/spdlog.h>

#include "core/platform/guarded.hpp"

namespace mw::sync {

namespace {

using Record = std::optional<platform::Clock::Instant>;

platform::Guarded<Record>& disconnect_time() {
  static platform::Guarded<Record> record;
  return record;
}

constexpr const char* name = "REALTIME_DISCONNECT_TIME";

}  // namespace

void mark_realtime_disconnected(const platform::Clock& clock) {
  auto held = disconnect_time().lock_logged(name);
  if (held->has_value()) return;
  *held = clock.monotonic_now();
  if (!held.poisoned()) spdlog::debug("Marked realtime disconnected for fallback polling");
}

void clear_realtime_disconnect_time() {
  auto held = disconnect_time().lock_logged(name);
  if (!held->has_value()) return;
  held->reset();
  if (!held.poisoned()) spdlog::debug("Cleared realtime disconnect time - realtime working");
}

// The temporary lock holder lives to the end of the full expression, so the copy is made while the
// lock is held.
Record realtime_disconnect_time() { return *disconnect_time().lock_logged(name); }

void reset_realtime_disconnect_time() {
  disconnect_time().lock_logged(name, " mutex poisoned during reset, recovering")->reset();
}

}  // namespace mw::sync
