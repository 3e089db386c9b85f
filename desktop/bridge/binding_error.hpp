#pragma once

// The binding layer's own error: a core answer that does not read, a call
// status the layer does not know, a panic inside the core, a continuation
// no longer waited for. Each case has a fixed description; only `corePanic`
// carries the core's text, and that text can hold paths or note text, so it
// is for the application log alone: what a person sees for a core failure
// is the application error's fixed text, never this one.

#include <cstdint>
#include <string>
#include <string_view>

namespace mw::bridge {

enum class BindingFault : std::uint8_t {
  corePanic,
  bufferOverflow,
  incompleteData,
  unexpectedOptionalTag,
  unexpectedEnumCase,
  unexpectedNullPointer,
  unexpectedCallStatusCode,
  unexpectedCallError,
  unexpectedStaleHandle,
  // An argument whose text or sequence is too long for the boundary's
  // int32 length; refused before it reaches the core, never cut.
  argumentTooLong,
};

class BindingInternalError {
 public:
  explicit BindingInternalError(BindingFault fault) noexcept : fault_(fault) {}
  [[nodiscard]] static BindingInternalError core_panic(std::string message) {
    BindingInternalError error(BindingFault::corePanic);
    error.message_ = std::move(message);
    return error;
  }

  [[nodiscard]] BindingFault fault() const noexcept { return fault_; }
  // The panic text; empty for every other case.
  [[nodiscard]] const std::string& message() const noexcept { return message_; }
  [[nodiscard]] std::string description() const;

  friend bool operator==(const BindingInternalError&, const BindingInternalError&) = default;

 private:
  BindingFault fault_;
  std::string message_;
};

[[nodiscard]] std::string_view fault_name(BindingFault fault) noexcept;

}  // namespace mw::bridge
