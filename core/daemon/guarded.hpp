#pragma once

// The daemon's shared statics use the guarded value of core/platform, which
// the sync room below the daemon shares.

#include "core/platform/guarded.hpp"

namespace mw::daemon {

using platform::Guarded;

}  // namespace mw::daemon
