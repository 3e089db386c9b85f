#pragma once

// One call across the core's C ABI, as every method and free function of
// the application makes it: the check that core and bindings were built
// from one interface, arguments copied into core-owned buffers, the call's
// status turned into a value or a `CallError`, and results read in place and
// handed back. Qt-free; the asynchronous path is async_call.hpp.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/ffi/marblewick_core.h"
#include "core/security/secret_string.hpp"
#include "desktop/bridge/call_error.hpp"
#include "desktop/bridge/converters.hpp"
#include "desktop/bridge/fatal.hpp"

namespace mw::bridge {

// ---- the binding check ---------------------------------------------------------

enum class BindingCheck : std::uint8_t { ok, contract_version_mismatch, checksum_mismatch };

// Computed once per process, at the first call of any kind: the contract
// version first, then every function's checksum in the table's order.
[[nodiscard]] BindingCheck binding_check();
// Every entry into the core starts here: a mismatch writes the clean-rebuild
// message to standard error and the log, and stops the application before
// anything runs in the core.
void ensure_bindings_initialized();

// ---- buffers -------------------------------------------------------------------

// The core's copy of `bytes`; the core failing to make it stops the
// application. At most 2,147,483,647 bytes: callers refuse longer first.
[[nodiscard]] MwBuffer buffer_from_bytes(std::string_view bytes);
void buffer_free(MwBuffer buffer);
[[nodiscard]] inline std::string_view buffer_bytes(const MwBuffer& buffer) noexcept {
  if (buffer.data == nullptr) return {};
  return {reinterpret_cast<const char*>(buffer.data), static_cast<std::size_t>(buffer.len)};
}

// An argument on its way to the core: freed here unless handed over, so an
// argument lowered before a later one fails is not lost.
class ArgumentBuffer {
 public:
  ArgumentBuffer() = default;
  ArgumentBuffer(const ArgumentBuffer&) = delete;
  ArgumentBuffer& operator=(const ArgumentBuffer&) = delete;
  ArgumentBuffer(ArgumentBuffer&& other) noexcept : buffer_(std::exchange(other.buffer_, {})), held_(std::exchange(other.held_, false)) {}
  ArgumentBuffer& operator=(ArgumentBuffer&& other) noexcept {
    if (this != &other) {
      reset();
      buffer_ = std::exchange(other.buffer_, {});
      held_ = std::exchange(other.held_, false);
    }
    return *this;
  }
  ~ArgumentBuffer() { reset(); }

  // A whole text: its UTF-8 bytes, no length.
  [[nodiscard]] static CoreResult<ArgumentBuffer> text(std::string_view text);
  [[nodiscard]] static CoreResult<ArgumentBuffer> text(const SecretString& text) { return ArgumentBuffer::text(text.expose()); }
  // Any other value in the boundary's byte form.
  template <class T>
  [[nodiscard]] static CoreResult<ArgumentBuffer> value(const T& value) {
    auto bytes = Converter<T>::lower(value);
    if (!bytes) return std::unexpected(CallError(std::move(bytes.error())));
    return ArgumentBuffer::text(*bytes);
  }

  // The buffer, now the core's.
  [[nodiscard]] MwBuffer release() noexcept {
    held_ = false;
    return std::exchange(buffer_, {});
  }

 private:
  void reset() noexcept {
    if (held_) buffer_free(std::exchange(buffer_, {}));
    held_ = false;
  }
  MwBuffer buffer_{};
  bool held_ = false;
};

// ---- statuses --------------------------------------------------------------------

enum class ErrorChannel : std::uint8_t { none, ffi_error };

// What a finished call's status means: 0 the value stands; 1 the core's
// error (or, without a channel, `unexpectedCallError`); 2 a panic with the
// core's text or a fallback; anything else, 3 (cancelled) included since the
// application never cancels, `unexpectedCallStatusCode`. Error buffers go back.
[[nodiscard]] CoreResult<void> check_status(MwCallStatus& status, ErrorChannel channel);

// Runs `call(&status)` and checks its status.
template <class Call>
auto call_with_status(ErrorChannel channel, Call&& call)
    -> CoreResult<std::invoke_result_t<Call, MwCallStatus*>> {
  using Value = std::invoke_result_t<Call, MwCallStatus*>;
  MwCallStatus status{};
  if constexpr (std::is_void_v<Value>) {
    call(&status);
    return check_status(status, channel);
  } else {
    Value value = call(&status);
    if (auto checked = check_status(status, channel); !checked) return std::unexpected(std::move(checked.error()));
    return value;
  }
}

// A call that has no error channel and failed all the same stops the
// application, naming where.
template <class T>
T must(CoreResult<T> result, std::string_view where) {
  if (!result) fatal(std::string(where) + ": " + result.error().description());
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

// ---- results -----------------------------------------------------------------------

// A whole-text result: any buffer, even without data, is a text.
[[nodiscard]] std::string lift_text_result(MwBuffer buffer);

// Any other buffer result, read in place, then handed back.
template <class T>
[[nodiscard]] CoreResult<T> lift_result(MwBuffer buffer) {
  auto value = Converter<T>::lift(buffer_bytes(buffer));
  buffer_free(buffer);
  if (!value) return std::unexpected(CallError(std::move(value.error())));
  return std::move(*value);
}

// ---- the object handle ----------------------------------------------------------------

// A fresh reference for one call, which the call takes over.
[[nodiscard]] MwCore* clone_handle(MwCore* core);
void free_handle(MwCore* core);

}  // namespace mw::bridge
