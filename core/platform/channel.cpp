/*
 * Gives a refused send's reason as fixed text; values outside the enum read as closed.
 */
#include "core/platform/channel.hpp"

namespace mw::platform {

std::string_view send_error_text(SendError error) noexcept {
  switch (error) {
    case SendError::Full:
      return "no available capacity";
    case SendError::Closed:
      return "channel closed";
  }
  return "channel closed";
}

}  // namespace mw::platform
