#include "desktop/models/teams.hpp"

namespace mw::models {

// At the model's precision: its fallback, the year 1, lies outside the
// clock's nanoseconds.
bool TeamInvitation::is_expired_at(platform::Clock::Time now) const { return expires_at < to_date(now); }

bool TeamInvitation::is_expiring_soon_at(platform::Clock::Time now) const {
  const platform::Clock::Time expiry(expires_at);
  return !(expiry < now) && expiry - now < std::chrono::hours(24);
}

bool TeamInvitation::is_expired(const platform::Clock& clock) const { return is_expired_at(clock.wall_now()); }

bool TeamInvitation::is_expiring_soon(const platform::Clock& clock) const {
  return is_expiring_soon_at(clock.wall_now());
}

}  // namespace mw::models
