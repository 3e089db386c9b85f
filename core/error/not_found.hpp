#pragma once

// Whether a failure says that the record asked for is not there. A proxy
// server tells its clients only the short text of its error's kind, so its
// refusal in NotFound's words says the same as a NotFound of our own: a
// note gone from a server restarted without it is gone, not a fault of the
// connection.

#include "core/error/error.hpp"

namespace mw {

[[nodiscard]] inline bool is_not_found(const Error& error) noexcept {
  if (error.kind() == ErrorKind::NotFound) return true;
  const std::string* text = error.text();
  return error.kind() == ErrorKind::Proxy && text != nullptr &&
         *text == Error::not_found({}).user_message();
}

}  // namespace mw
