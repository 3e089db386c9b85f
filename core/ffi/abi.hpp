#pragma once

// The C side of the boundary, under its generated entries: buffers the core
// owns, the counted handle on the core object, the futures the application
// polls, and how arguments are read and results lowered. Nothing thrown
// leaves an entry: whatever escapes a body is an unexpected failure
// (status 2) with its text.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <expected>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/ffi/core.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/ffi/futures.hpp"
#include "core/ffi/marblewick_core.h"
#include "core/ffi/outcome.hpp"
#include "core/ffi/wire_types.hpp"
#include "core/security/secret_bytes.hpp"

// One counted reference per holder; the last one let go releases the
// object's own hold on the core.
struct MwCore {
  std::atomic<std::uint64_t> references{1};
  std::shared_ptr<mw::ffi::MarblewickCore> core;
};

struct MwFuture {
  std::shared_ptr<mw::ffi::CoreFuture> future;
};

namespace mw::ffi::abi {

// An argument that could not be read; its entry answers status 2 with it.
class ArgumentError : public std::runtime_error {
 public:
  ArgumentError(std::string_view name, std::string_view reason);
};

// A new core-owned buffer holding a copy of `bytes`.
[[nodiscard]] MwBuffer buffer_of(std::string_view bytes);
void release(MwBuffer buffer) noexcept;
// Overwrites every allocated byte with zeros.
void wipe(MwBuffer& buffer) noexcept;
[[nodiscard]] std::string_view bytes_of(const MwBuffer& buffer) noexcept;

enum class Secret : bool { no, yes };

// An argument buffer the entry has taken over: freed when the entry ends,
// whatever way it ends; a secret one is wiped first.
class OwnedBuffer {
 public:
  explicit OwnedBuffer(MwBuffer buffer, Secret secret = Secret::no) noexcept : buffer_(buffer), secret_(secret) {}
  ~OwnedBuffer();
  OwnedBuffer(const OwnedBuffer&) = delete;
  OwnedBuffer& operator=(const OwnedBuffer&) = delete;

  [[nodiscard]] std::string_view bytes() const noexcept { return bytes_of(buffer_); }
  void wipe() noexcept { abi::wipe(buffer_); }

 private:
  MwBuffer buffer_;
  Secret secret_;
};

// A whole argument: a text is the buffer's bytes, which must be UTF-8; any
// other value must fill its buffer exactly.
[[nodiscard]] std::string lift_text(std::string_view name, const OwnedBuffer& buffer);

template <class T>
T lift(std::string_view name, const OwnedBuffer& buffer) {
  if constexpr (std::same_as<T, std::string>) {
    return lift_text(name, buffer);
  } else {
    auto value = read_whole<T>(buffer.bytes());
    if (!value) throw ArgumentError(name, value.error());
    return std::move(*value);
  }
}

// A secret text: copied into key memory, and the buffer wiped at once.
[[nodiscard]] SecretBytes lift_secret(std::string_view name, OwnedBuffer& buffer);
[[nodiscard]] bool lift_flag(std::string_view name, std::int8_t value);

// Takes over the caller's reference: the returned hold keeps the object
// alive for as long as the call needs it.
[[nodiscard]] std::shared_ptr<MarblewickCore> take_core(MwCore* handle);
[[nodiscard]] MwCore* new_handle(std::shared_ptr<MarblewickCore> core);
// Lets one reference go; the last one deletes the handle.
void release_handle(MwCore* handle) noexcept;

void set_error(MwCallStatus* status, const FfiError& error) noexcept;
void set_panic(MwCallStatus* status, std::string_view text) noexcept;
void set_panic(MwCallStatus* status) noexcept;  // from the exception being handled

// How a whole result crosses: a flag as one signed byte, a number as
// itself, a text as its bytes, any other value in its byte form.
template <class T>
struct Lowered {
  using CType = MwBuffer;
  static MwBuffer lower(const T& value) { return buffer_of(whole_bytes(value)); }
};

template <>
struct Lowered<bool> {
  using CType = std::int8_t;
  static std::int8_t lower(bool value) noexcept { return value ? 1 : 0; }
};

template <class T>
  requires std::is_arithmetic_v<T> && (!std::same_as<T, bool>)
struct Lowered<T> {
  using CType = T;
  static T lower(T value) noexcept { return value; }
};

template <class T>
struct IsExpected : std::false_type {};
template <class T>
struct IsExpected<std::expected<T, FfiError>> : std::true_type {};

// A synchronous entry: the body's value lowered, its FfiError as status 1,
// anything thrown as status 2. What is returned with a failed status is
// zero and not read.
template <class Result, class Fn>
auto sync_call(MwCallStatus* status, Fn&& body) noexcept {
  if constexpr (std::is_void_v<Result>) {
    try {
      if constexpr (IsExpected<std::invoke_result_t<Fn>>::value) {
        if (auto done = body(); !done) set_error(status, done.error());
      } else {
        body();
      }
    } catch (...) {
      set_panic(status);
    }
  } else {
    using CType = typename Lowered<Result>::CType;
    try {
      if constexpr (IsExpected<std::invoke_result_t<Fn>>::value) {
        auto value = body();
        if (value) return Lowered<Result>::lower(*value);
        set_error(status, value.error());
      } else {
        return Lowered<Result>::lower(body());
      }
    } catch (...) {
      set_panic(status);
    }
    return CType{};
  }
}

template <class Fn>
MwCore* construct(MwCallStatus* status, Fn&& body) noexcept {
  try {
    return new_handle(body());
  } catch (...) {
    set_panic(status);
    return nullptr;
  }
}

// A future that answers status 2 with `text` once polled and completed.
[[nodiscard]] MwFuture* failed_future(std::string text) noexcept;

// An asynchronous entry: the body's future, or one that fails with what the
// body threw before it made its future (an argument it could not read).
template <class Fn>
MwFuture* async_call(Fn&& body) noexcept {
  try {
    return new MwFuture{body()};
  } catch (...) {
    return failed_future(current_exception_text());
  }
}

}  // namespace mw::ffi::abi
