#pragma once

// The application state's log ("AppState"), on the default logger's sinks.
// Note text and tokens never go into it.

#include <spdlog/logger.h>

namespace mw::state {

[[nodiscard]] spdlog::logger& app_state_log();

}  // namespace mw::state
