#include "core/platform/process_end.hpp"

namespace mw::platform {
namespace {

// Never destroyed: it is read by threads still running as the process ends.
std::stop_source& ending_source() noexcept {
  static auto* source = new std::stop_source;
  return *source;
}

}  // namespace

std::stop_token process_ending() noexcept { return ending_source().get_token(); }

bool stop_or_end_requested(const std::stop_token& stop) noexcept {
  return stop.stop_requested() || ending_source().stop_requested();
}

void announce_process_end() noexcept { ending_source().request_stop(); }

}  // namespace mw::platform
