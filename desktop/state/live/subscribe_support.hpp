#pragma once

// What the ten subscriptions share: a failed one is logged with its table's
// text and absorbed, so that the next table is still subscribed.

#include <fmt/format.h>

#include "desktop/services/cloud_failure.hpp"
#include "desktop/state/log.hpp"

namespace mw::state::live {

// True when the feed joined; `failure_text` takes the failure's text.
inline bool joined_or_logged(const services::CloudResult<void>& joined, const char* failure_text) {
  if (joined) return true;
  app_state_log().info(fmt::runtime(failure_text), joined.error().to_error().description());
  return false;
}

}  // namespace mw::state::live
