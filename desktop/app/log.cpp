/*
 * Gives the shell one shared logger, cloned from spdlog's default on first use.
 */
#include "desktop/app/log.hpp"

#include <spdlog/spdlog.h>

#include <memory>

namespace mw::shell {

spdlog::logger& shell_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("App");
  return *logger;
}

}  // namespace mw::shell
