#pragma once

// Dictation's log ("dictation"), on the default logger's sinks. What the
// user dictates never goes into it.
//
// Routine steps and notable ones alike log at info; what went wrong at
// error.

#include <spdlog/logger.h>

namespace mw::shell {

[[nodiscard]] spdlog::logger& dictation_log();

}  // namespace mw::shell
