#pragma once

// The theme's log ("Theme"), on the default logger's sinks.

#include <spdlog/logger.h>

namespace mw::kit {

[[nodiscard]] spdlog::logger& theme_log();

}  // namespace mw::kit
