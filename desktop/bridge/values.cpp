/*
 * Holds the parts of value conversion that need no template: reader faults become binding errors,
 * whole texts are repaired or measured, and strings and doubles are written into debug forms.
 */
#include "desktop/bridge/values.hpp"

#include <cstdio>

#include "core/text/utf8.hpp"

namespace mw::bridge {

BindingInternalError refusal_of(const ffi::WireReader& reader) noexcept {
  switch (reader.fault()) {
    case ffi::WireFault::bad_tag:
      return BindingInternalError(BindingFault::unexpectedOptionalTag);
    case ffi::WireFault::bad_case:
      return BindingInternalError(BindingFault::unexpectedEnumCase);
    case ffi::WireFault::left_over:
      return BindingInternalError(BindingFault::incompleteData);
    // The application's rules refuse no flag and no text; a refusal
    // without a kind is a read that ran short all the same.
    case ffi::WireFault::none:
    case ffi::WireFault::short_buffer:
    case ffi::WireFault::bad_flag:
    case ffi::WireFault::bad_text:
      break;
  }
  return BindingInternalError(BindingFault::bufferOverflow);
}

std::string lift_text(std::string_view bytes) { return utf8::replace_ill_formed(bytes); }

Lifted<void> check_whole_text(std::string_view text) {
  // A text of exactly the limit still passes.
  if (text.size() > ffi::wire_length_limit) {
    return std::unexpected(BindingInternalError(BindingFault::argumentTooLong));
  }
  return {};
}

void append_debug(std::string& out, const std::string& value) {
  out += '"';
  for (const char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // unsigned, they pass through and UTF-8 text stays readable. A newline becomes \x0a.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  out += '"';
}

void append_debug(std::string& out, double value) {
  char text[32];
  // Seventeen significant digits are enough to read the same double back, so 0.1 appears as
  // 0.10000000000000001. The longest results, such as -1.7976931348623157e+308, take 24 characters
  // and fit the array.
  std::snprintf(text, sizeof text, "%.17g", value);
  out += text;
}

}  // namespace mw::bridge
