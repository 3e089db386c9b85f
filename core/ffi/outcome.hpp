#pragma once

// How a finished call's value becomes what its future hands on: a whole
// text as its bytes, any other value in its byte form, a flag or a number
// as itself, an error as its FfiError's bytes.

#include <concepts>
#include <cstdint>
#include <expected>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "core/error/error.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/ffi/futures.hpp"
#include "core/ffi/wire_types.hpp"

namespace mw::ffi {

template <class T>
std::string whole_bytes(const T& value) {
  if constexpr (std::same_as<T, std::string>) {
    return value;  // a text that is the whole value travels without its length
  } else {
    auto written = write_whole(value);
    if (!written) throw std::runtime_error(written.error());  // a value too large for the wire
    return std::move(*written);
  }
}

template <class T>
CallOutcome outcome_of(std::expected<T, FfiError> value) {
  if (!value) return CallOutcome::failed(value.error());
  if constexpr (std::is_void_v<T>) {
    return CallOutcome{};
  } else if constexpr (std::is_integral_v<T>) {
    return {CallCode::success, {}, static_cast<std::int64_t>(*value)};
  } else {
    return {CallCode::success, whole_bytes(*value), 0};
  }
}

// A core result as the boundary answers it: the error converted.
template <class T>
CallOutcome outcome_of_result(Result<T> result) {
  if (!result) return CallOutcome::failed(FfiError::from(result.error()));
  if constexpr (std::is_void_v<T>) {
    return outcome_of(std::expected<void, FfiError>());
  } else {
    return outcome_of(std::expected<T, FfiError>(std::move(*result)));
  }
}

}  // namespace mw::ffi
