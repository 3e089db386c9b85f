/*
 * Gives dictation a named logger whose single sink passes messages on to whatever sinks the
 * default logger has at that moment, so replacing the default logger redirects dictation too.
 */
#include "desktop/app/dictation/log.hpp"

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

namespace mw::shell {
namespace {

class DefaultLoggerSinks final : public spdlog::sinks::sink {
 public:
  void log(const spdlog::details::log_msg& message) override {
    spdlog::logger* const target = spdlog::default_logger_raw();
    // Calling the sinks directly skips the default logger's own level check, so it is made here:
    // at info, a debug message ends on this line.
    if (target == nullptr || !target->should_log(message.level)) return;
    for (const auto& sink : target->sinks()) {
      if (sink->should_log(message.level)) sink->log(message);
    }
  }
  void flush() override {
    if (spdlog::logger* const target = spdlog::default_logger_raw()) target->flush();
  }
  // The target sinks format with their own patterns.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
};

}  // namespace

spdlog::logger& dictation_log() {
  static const auto logger = [] {
    auto made = std::make_shared<spdlog::logger>("dictation", std::make_shared<DefaultLoggerSinks>());
    // Lets every level through, leaving the choice to the default logger's level.
    made->set_level(spdlog::level::trace);
    return made;
  }();
  return *logger;
}

}  // namespace mw::shell
