/*
 * Gives each binding fault its texts, a sentence and a bare name, which `CallError::description`
 * joins into one line, such as "BindingInternalError.incompleteData: The buffer still has data
 * after lifting its containing value".
 */
#include "desktop/bridge/binding_error.hpp"

namespace mw::bridge {

std::string BindingInternalError::description() const {
  switch (fault_) {
    // Empty when the error was built by the plain constructor, since only `core_panic` fills in
    // the message.
    case BindingFault::corePanic:
      return message_;
    case BindingFault::bufferOverflow:
      return "Reading the requested value would read past the end of the buffer";
    case BindingFault::incompleteData:
      return "The buffer still has data after lifting its containing value";
    case BindingFault::unexpectedOptionalTag:
      return "Unexpected optional tag; should be 0 or 1";
    case BindingFault::unexpectedEnumCase:
      return "Raw enum value doesn't match any cases";
    case BindingFault::unexpectedNullPointer:
      return "Raw pointer value was null";
    case BindingFault::unexpectedCallStatusCode:
      return "Unexpected call status code from the core";
    case BindingFault::unexpectedCallError:
      return "CALL_ERROR but no errorClass specified";
    case BindingFault::unexpectedStaleHandle:
      return "The object in the handle map has been dropped already";
    case BindingFault::argumentTooLong:
      return "An argument is too long to cross to the core";
  }
  // Reached only by a value outside the enumerators. Neither switch has a default, so a compiler
  // that warns of unhandled enumerators points at both when a fault is added.
  return "Unknown binding error";
}

// Names match the enumerators' spelling. The views refer to string literals, so they never dangle
// and nothing is allocated.
std::string_view fault_name(BindingFault fault) noexcept {
  switch (fault) {
    case BindingFault::corePanic: return "corePanic";
    case BindingFault::bufferOverflow: return "bufferOverflow";
    case BindingFault::incompleteData: return "incompleteData";
    case BindingFault::unexpectedOptionalTag: return "unexpectedOptionalTag";
    case BindingFault::unexpectedEnumCase: return "unexpectedEnumCase";
    case BindingFault::unexpectedNullPointer: return "unexpectedNullPointer";
    case BindingFault::unexpectedCallStatusCode: return "unexpectedCallStatusCode";
    case BindingFault::unexpectedCallError: return "unexpectedCallError";
    case BindingFault::unexpectedStaleHandle: return "unexpectedStaleHandle";
    case BindingFault::argumentTooLong: return "argumentTooLong";
  }
  return "unknown";
}

}  // namespace mw::bridge
