/*
 * Hands out the one "Theme" logger, cloned from the default logger on first use.
 */
#include "desktop/views/kit/theme_log.hpp"

#include <spdlog/spdlog.h>

#include <memory>

namespace mw::kit {

spdlog::logger& theme_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("Theme");
  return *logger;
}

}  // namespace mw::kit
