#pragma once

// The core's error as the application receives it: the twelve cases of
// `ffi::FfiError` in wire order, read from a failed call's error buffer.
//
// Its description is the value's debug form ("FfiError.IoError(message:
// \"…\")"), kept for logs and tests only: it can hold paths and the core's
// own wording, so every text a person sees comes from the application's
// error model, into which the notebook models convert it.

#include <string>
#include <string_view>

#include "core/ffi/ffi_error.hpp"
#include "desktop/bridge/values.hpp"

namespace mw::bridge {

using FfiConverterTypeFFIError = Converter<ffi::FfiError>;

[[nodiscard]] std::string description(const ffi::FfiError& error);

// Its wire index less one, then its message when it carries one.
template <>
struct Hashing<ffi::FfiError> {
  static void feed(Hasher& h, const ffi::FfiError& error) {
    h.number(static_cast<std::uint64_t>(error.kind));
    if (ffi::carries_message(error.kind)) feed_value(h, error.message);
  }
};

template <>
struct Debugging<ffi::FfiError> {
  static void append(std::string& out, const ffi::FfiError& error) { out += description(error); }
};

}  // namespace mw::bridge

template <>
struct std::hash<mw::ffi::FfiError> {
  std::size_t operator()(const mw::ffi::FfiError& error) const { return mw::bridge::hash_of(error); }
};
