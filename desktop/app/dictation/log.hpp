#pragma once

// Dictation's log ("dictation"). It writes to the sinks the default logger
// has at the moment of each line, so a front end or a test that installs
// its own sinks later still gets them. What the user dictates never goes
// into it.
//
// Routine steps and notable ones alike log at info; what went wrong at
// error.

#include <spdlog/logger.h>

namespace mw::shell {

[[nodiscard]] spdlog::logger& dictation_log();

}  // namespace mw::shell
