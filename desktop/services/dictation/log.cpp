/*
 * Hands out one shared logger, cloned from spdlog's default logger on the first call.
 */
#include "desktop/services/dictation/log.hpp"

#include <spdlog/spdlog.h>

#include <memory>

namespace mw::services {

spdlog::logger& dictation_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("dictation");
  return *logger;
}

}  // namespace mw::services
