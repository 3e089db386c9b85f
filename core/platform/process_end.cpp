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

void announce_process_end() noexcept { ending_source().request_stop(); }

}  // namespace mw::platform
