#pragma once

// Dictation's log ("dictation"), on the default logger's sinks. What the
// user dictates never goes into it: lengths and states only.
//
// Routine steps and notable ones alike log at info; what went wrong at
// error.

#include <spdlog/logger.h>

namespace mw::services {

[[nodiscard]] spdlog::logger& dictation_log();

}  // namespace mw::services
