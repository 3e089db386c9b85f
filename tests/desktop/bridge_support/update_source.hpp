#pragma once

// A real core's update checks pointed at a test's own server. In a source
// of its own: reaching the core's object names the whole core.

#include "core/update/update_source.hpp"
#include "desktop/bridge/core.hpp"

namespace mw::test {

void set_update_source(const bridge::MarblewickCore& core, update::UpdateSource source);

}  // namespace mw::test
