/*
 * Turns a device-flow failure into one line of text and wraps that line as the core's AuthFailed
 * error.
 */
#include "core/supabase/device_flow_error.hpp"

#include <string_view>
#include <utility>

namespace mw::supabase {

std::string DeviceFlowError::display() const {
  std::string_view prefix;
  switch (kind_) {
    case Kind::UserDenied:
      return "user denied authorization";
    case Kind::CodeExpired:
      return "device code expired";
    case Kind::StartFailed:
      prefix = "failed to start device flow: ";
      break;
    case Kind::TokenPollingFailed:
      prefix = "token polling failed: ";
      break;
    case Kind::InvalidGitHubResponse:
      prefix = "invalid GitHub response: ";
      break;
  }
  // Only the kinds that carry a detail get this far; the two with a fixed text have already
  // returned.
  std::string out;
  out.reserve(prefix.size() + detail_.size());
  out += prefix;
  out += detail_;
  return out;
}

Error to_error(const DeviceFlowError& error) { return Error::auth_failed(error.display()); }

}  // namespace mw::supabase
