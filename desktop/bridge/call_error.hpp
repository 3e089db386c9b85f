#pragma once

// What a failing core call gives the application: the core's own error, or
// the binding layer's. Neither text is for a person; the notebook models
// turn both into the application's error.

#include <expected>
#include <string>
#include <utility>
#include <variant>

#include "desktop/bridge/binding_error.hpp"
#include "desktop/bridge/ffi_error.hpp"

namespace mw::bridge {

class CallError {
 public:
  CallError(ffi::FfiError error) : value_(std::move(error)) {}            // NOLINT: either error is a call error
  CallError(BindingInternalError error) : value_(std::move(error)) {}    // NOLINT

  [[nodiscard]] const ffi::FfiError* core_error() const noexcept { return std::get_if<ffi::FfiError>(&value_); }
  [[nodiscard]] const BindingInternalError* binding_error() const noexcept {
    return std::get_if<BindingInternalError>(&value_);
  }
  // For logs and tests.
  [[nodiscard]] std::string description() const {
    if (const auto* core = core_error()) return bridge::description(*core);
    return "BindingInternalError." + std::string(fault_name(binding_error()->fault())) + ": " +
           binding_error()->description();
  }

  friend bool operator==(const CallError&, const CallError&) = default;

 private:
  std::variant<ffi::FfiError, BindingInternalError> value_;
};

template <class T>
using CoreResult = std::expected<T, CallError>;

}  // namespace mw::bridge
