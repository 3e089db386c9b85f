/*
 * Carries the mechanics of calls into the core: it checks that core and bindings agree, moves
 * bytes into and out of core buffers, and turns a call's status into a result. The buffer and
 * handle functions that enter the core run the binding check first, and its outcome is computed
 * once and shared. After a call, check_status reads the status and takes over any error buffer,
 * which it frees after reading.
 */
#include "desktop/bridge/core_call.hpp"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <mutex>

#include "desktop/bridge/checksums.hpp"

namespace mw::bridge {
namespace {

constexpr std::string_view panic_without_text = "The core stopped a call with an unexpected failure and no message";

// The defaults describe success, which is why run_binding_check can return {} at its end.
struct CheckOutcome {
  BindingCheck result = BindingCheck::ok;
  std::string detail;
};

// The contract version is compared before any checksum, and the first difference ends the check,
// so detail names one mismatch even if there are several.
CheckOutcome run_binding_check() {
  const std::uint32_t version = mw_contract_version();
  if (version != carried_contract_version) {
    return {BindingCheck::contract_version_mismatch,
            "the core speaks contract version " + std::to_string(version) + ", these bindings version " +
                std::to_string(carried_contract_version)};
  }
  for (const CarriedChecksum& row : carried_checksums()) {
    if (row.core() != row.carried) {
      return {BindingCheck::checksum_mismatch, "the interface checksum of " + std::string(row.name) + " differs"};
    }
  }
  return {};
}

const CheckOutcome& binding_outcome() {
  static std::once_flag once;
  static CheckOutcome outcome;
  // Concurrent first callers wait here until the check is done. Afterwards outcome is not written
  // again, so the returned reference can be read without a lock.
  std::call_once(once, [] { outcome = run_binding_check(); });
  return outcome;
}

}  // namespace

BindingCheck binding_check() { return binding_outcome().result; }

void ensure_bindings_initialized() {
  const CheckOutcome& outcome = binding_outcome();
  if (outcome.result == BindingCheck::ok) return;
  const std::string kind = outcome.result == BindingCheck::contract_version_mismatch
                               ? "The core's contract version does not match these bindings"
                               : "An interface checksum of the core does not match these bindings";
  const std::string message =
      kind + " (" + outcome.detail + "). The core and the application were built from different interfaces: "
      "clean the build and rebuild the project.";
  // The text is written to stderr and flushed before the logger and fatal run, so it is out
  // whatever those two do.
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  spdlog::critical("{}", message);
  fatal(message);
}

MwBuffer buffer_from_bytes(std::string_view bytes) {
  ensure_bindings_initialized();
  // Must precede the cast to int32_t below: a length of 2147483648 would turn into -2147483648.
  if (bytes.size() > ffi::wire_length_limit) {
    fatal("An argument too long for the core reached the buffer allocation");
  }
  MwCallStatus status{};
  const MwBuffer buffer = mw_buffer_from_bytes(
      MwForeignBytes{static_cast<std::int32_t>(bytes.size()), reinterpret_cast<const std::uint8_t*>(bytes.data())},
      &status);
  must(check_status(status, ErrorChannel::none), "mw_buffer_from_bytes");
  return buffer;
}

void buffer_free(MwBuffer buffer) {
  ensure_bindings_initialized();
  MwCallStatus status{};
  mw_buffer_free(buffer, &status);
  // Not through check_status: its error paths free buffers themselves.
  if (status.code != 0) fatal("mw_buffer_free failed with status " + std::to_string(status.code));
}

CoreResult<ArgumentBuffer> ArgumentBuffer::text(std::string_view text) {
  // Checked before allocating, so refused text leaves no buffer behind.
  auto checked = check_whole_text(text);
  if (!checked) return std::unexpected(CallError(std::move(checked.error())));
  ArgumentBuffer argument;
  argument.buffer_ = buffer_from_bytes(text);
  argument.held_ = true;
  return argument;
}

// Code 0 is success, 1 an error the call declares and 2 a panic. With ErrorChannel::none a code 1
// is itself a binding fault, because that call declares no error.
CoreResult<void> check_status(MwCallStatus& status, ErrorChannel channel) {
  switch (status.code) {
    case 0:
      return {};
    case 1: {
      // The exchange empties the caller's status, so the buffer has one owner and is freed once.
      const MwBuffer error = std::exchange(status.error_buf, {});
      if (channel == ErrorChannel::none) {
        buffer_free(error);
        return std::unexpected(CallError(BindingInternalError(BindingFault::unexpectedCallError)));
      }
      // Lifting reads the buffer's bytes, so it must come before the free. A buffer that does not
      // lift yields the lifting fault instead of a core error.
      auto lifted = FfiConverterTypeFFIError::lift(buffer_bytes(error));
      buffer_free(error);
      if (!lifted) return std::unexpected(CallError(std::move(lifted.error())));
      return std::unexpected(CallError(std::move(*lifted)));
    }
    case 2: {
      const MwBuffer error = std::exchange(status.error_buf, {});
      // An empty buffer gets the fixed text, so the log line for a panic is never blank.
      std::string message = error.len == 0 ? std::string(panic_without_text) : lift_text(buffer_bytes(error));
      buffer_free(error);
      return std::unexpected(CallError(BindingInternalError::core_panic(std::move(message))));
    }
    default:
      // 3 included: the application never cancels a call.
      return std::unexpected(CallError(BindingInternalError(BindingFault::unexpectedCallStatusCode)));
  }
}

// Takes over the buffer: the text is copied out, then the buffer is freed, so the caller must not
// use or free it again.
std::string lift_text_result(MwBuffer buffer) {
  std::string text = lift_text(buffer_bytes(buffer));
  buffer_free(buffer);
  return text;
}

// Returns a bare pointer, not a CoreResult, so a failure goes to must and not to the caller. The
// clone is a handle of its own, to be given back through free_handle.
MwCore* clone_handle(MwCore* core) {
  ensure_bindings_initialized();
  return must(call_with_status(ErrorChannel::none, [core](MwCallStatus* status) { return mw_core_clone(core, status); }),
              "mw_core_clone");
}

void free_handle(MwCore* core) {
  ensure_bindings_initialized();
  must(call_with_status(ErrorChannel::none, [core](MwCallStatus* status) { mw_core_free(core, status); }),
       "mw_core_free");
}

}  // namespace mw::bridge
