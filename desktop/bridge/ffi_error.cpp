/*
 * Builds an error's debug form from its variant name, adding the quoted, escaped message when the
 * kind carries one.
 */
#include "desktop/bridge/ffi_error.hpp"

namespace mw::bridge {

std::string description(const ffi::FfiError& error) {
  std::string out = "FfiError.";
  out += ffi::variant_name(error.kind);
  if (ffi::carries_message(error.kind)) {
    out += "(message: ";
    append_debug(out, error.message);
    out += ')';
  }
  return out;
}

}  // namespace mw::bridge
