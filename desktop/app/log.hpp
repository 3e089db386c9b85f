#pragma once

// The shell's log ("App"), on the default logger's sinks. Note text,
// transcripts and tokens never go into it.

#include <spdlog/logger.h>

namespace mw::shell {

[[nodiscard]] spdlog::logger& shell_log();

}  // namespace mw::shell
