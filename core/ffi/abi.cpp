/*
 * Moves bytes, core handles, errors and futures across the C boundary. Buffers come from malloc
 * and go back through free, a core handle carries an atomic reference count, and a future is
 * polled, completed or cancelled, then freed by its holder. Failures are written to the caller's
 * status as a code and a text buffer. The macro at the end defines the same four future functions
 * for each C result type, which differ in how the outcome is lowered.
 */
#include "core/ffi/abi.hpp"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <fmt/format.h>
#include <openssl/crypto.h>

#include "core/security/validation.hpp"

namespace mw::ffi::abi {

ArgumentError::ArgumentError(std::string_view name, std::string_view reason)
    : std::runtime_error(fmt::format("Failed to convert arg '{}': {}", name, reason)) {}

MwBuffer buffer_of(std::string_view bytes) {
  // An empty buffer owns no memory. Its null data is fine for the other helpers: release() passes
  // it to free, which ignores null, and bytes_of() gives an empty view.
  if (bytes.empty()) return MwBuffer{0, 0, nullptr};
  auto* data = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
  if (data == nullptr) throw std::bad_alloc();
  std::memcpy(data, bytes.data(), bytes.size());
  return MwBuffer{bytes.size(), bytes.size(), data};
}

void release(MwBuffer buffer) noexcept { std::free(buffer.data); }

std::string_view bytes_of(const MwBuffer& buffer) noexcept {
  if (buffer.data == nullptr) return {};
  return {reinterpret_cast<const char*>(buffer.data), static_cast<std::size_t>(buffer.len)};
}

void wipe(MwBuffer& buffer) noexcept {
  // Unlike a plain memset just before free, this call is not optimised away. It covers the
  // capacity, not just len, so bytes past the text go too.
  if (buffer.data != nullptr) OPENSSL_cleanse(buffer.data, buffer.capacity);
}

OwnedBuffer::~OwnedBuffer() {
  // Wiping has to come before release, after which the memory is no longer ours. A buffer already
  // wiped by lift_secret is simply zeroed again.
  if (secret_ == Secret::yes) abi::wipe(buffer_);
  release(buffer_);
}

std::string lift_text(std::string_view name, const OwnedBuffer& buffer) {
  if (!security::is_well_formed_utf8(buffer.bytes())) throw ArgumentError(name, "string is not valid UTF-8");
  return std::string(buffer.bytes());
}

SecretBytes lift_secret(std::string_view name, OwnedBuffer& buffer) {
  const auto bytes = buffer.bytes();
  if (!security::is_well_formed_utf8(bytes)) throw ArgumentError(name, "string is not valid UTF-8");
  // `bytes` is a view into the buffer, so the copy must be made before the wipe. When the check
  // above throws, wiping is left to the buffer's destructor, which does it for Secret::yes.
  auto secret = SecretBytes::copy_of({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  buffer.wipe();
  return secret;
}

bool lift_flag(std::string_view name, std::int8_t value) {
  // Only 0 and 1 are accepted; 2 or -1 throws rather than counting as true.
  if (value != 0 && value != 1) throw ArgumentError(name, "unexpected byte for Boolean");
  return value == 1;
}

std::shared_ptr<MarblewickCore> take_core(MwCore* handle) {
  if (handle == nullptr) throw std::invalid_argument("the core object handle is null");
  // The hold is copied before the reference goes: with a count of 1, release_handle deletes the
  // handle and its own hold with it, and this copy keeps the core alive.
  auto core = handle->core;
  release_handle(handle);
  return core;
}

MwCore* new_handle(std::shared_ptr<MarblewickCore> core) {
  // The count starts at 1, and that reference belongs to whoever receives the handle.
  auto* handle = new MwCore;
  handle->core = std::move(core);
  return handle;
}

void release_handle(MwCore* handle) noexcept {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // Acquire-release ordering makes the other holders' earlier writes visible to the thread that
  // deletes.
  if (handle->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete handle;
}

namespace {

void set_status(MwCallStatus* status, CallCode code, std::string_view bytes) noexcept {
  if (status == nullptr) return;
  status->code = static_cast<std::int8_t>(code);
  try {
    status->error_buf = buffer_of(bytes);
  } catch (...) {
    status->error_buf = MwBuffer{0, 0, nullptr};  // the code still tells what happened
  }
}

}  // namespace

void set_error(MwCallStatus* status, const FfiError& error) noexcept {
  WireWriter writer;
  // An error that cannot be encoded is reported as a panic with the encoder's message, so the
  // caller still learns that the call failed.
  if (auto written = error.write(writer); !written) return set_panic(status, written.error());
  set_status(status, CallCode::error, writer.bytes());
}

void set_panic(MwCallStatus* status, std::string_view text) noexcept { set_status(status, CallCode::panic, text); }

void set_panic(MwCallStatus* status) noexcept { set_panic(status, current_exception_text()); }

// Even the null result can be answered: complete() reports a null future as a panic, while poll,
// cancel and free ignore it.
MwFuture* failed_future(std::string text) noexcept {
  try {
    return new MwFuture{ready_future(CallOutcome::panicked(std::move(text)))};
  } catch (...) {
    return nullptr;  // out of memory twice over: nothing left to report with
  }
}

namespace {

// What completing a future hands on: its value to `lower` on success,
// otherwise the status it ended with.
template <class Lower>
auto complete(MwFuture* future, MwCallStatus* status, Lower&& lower) noexcept -> decltype(lower(CallOutcome{})) {
  using CType = decltype(lower(CallOutcome{}));
  try {
    if (future == nullptr) throw std::invalid_argument("the future handle is null");
    auto outcome = future->future->complete();
    if (outcome.code == CallCode::success) return lower(std::move(outcome));
    // Success returns above without touching status, so the caller must pass it in already set to
    // success. A cancelled outcome carries no text.
    set_status(status, outcome.code, outcome.code == CallCode::cancelled ? std::string_view{} : outcome.bytes);
  } catch (...) {
    set_panic(status);
  }
  // A failed call still has to return something: zero for numbers, and for a buffer one with null
  // data, which may be freed.
  if constexpr (!std::is_void_v<CType>) return CType{};
}

void poll(MwFuture* future, MwPollCallback callback, std::uint64_t data) noexcept {
  if (future == nullptr || callback == nullptr) return;
  try {
    future->future->poll(callback, data);
  } catch (...) {
    // Only running out of memory gets here; tell the caller to come back.
    callback(data, 1);
  }
}

void cancel(MwFuture* future) noexcept {
  if (future != nullptr) future->future->cancel();
}

void free_future(MwFuture* future) noexcept {
  if (future == nullptr) return;
  // A future given up before it was completed is cancelled: its queued body
  // never runs, a running one's answer is dropped.
  future->future->cancel();
  // Drops this handle's share only; the future object lives on while another holder remains.
  delete future;
}

}  // namespace

}  // namespace mw::ffi::abi

extern "C" MwBuffer mw_buffer_from_bytes(MwForeignBytes bytes, MwCallStatus* status) {
  // A negative length would become a huge size_t in the cast below. Length 0 with null data is
  // valid and gives an empty buffer.
  if (bytes.len < 0 || (bytes.len > 0 && bytes.data == nullptr)) {
    mw::ffi::abi::set_panic(status, "foreign bytes with a negative length or no data");
    return MwBuffer{0, 0, nullptr};
  }
  try {
    return mw::ffi::abi::buffer_of(
        {reinterpret_cast<const char*>(bytes.data), static_cast<std::size_t>(bytes.len)});
  } catch (...) {
    mw::ffi::abi::set_panic(status);
    return MwBuffer{0, 0, nullptr};
  }
}

extern "C" void mw_buffer_free(MwBuffer buffer, MwCallStatus* /*status*/) { mw::ffi::abi::release(buffer); }

// Returns the same pointer with one more reference. A fresh handle cloned once has a count of 2
// and is deleted after two releases, each through mw_core_free or a call that takes the handle
// over. Relaxed ordering is enough because the caller already holds a reference.
extern "C" MwCore* mw_core_clone(MwCore* core, MwCallStatus* status) {
  if (core == nullptr) {
    mw::ffi::abi::set_panic(status, "the core object handle is null");
    return nullptr;
  }
  // Past this many references the count is corrupt or leaking: stop rather
  // than let it wrap and free the object under its holders.
  if (core->references.fetch_add(1, std::memory_order_relaxed) >=
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    std::abort();
  }
  return core;
}

extern "C" void mw_core_free(MwCore* core, MwCallStatus* status) {
  if (core == nullptr) return mw::ffi::abi::set_panic(status, "the core object handle is null");
  mw::ffi::abi::release_handle(core);
}

// With kind = buffer this defines mw_future_poll_buffer, mw_future_complete_buffer,
// mw_future_cancel_buffer and mw_future_free_buffer. Only the complete function depends on CType
// and lower.
#define MW_FFI_FUTURE_FUNCTIONS(kind, CType, lower)                                                   \
  extern "C" void mw_future_poll_##kind(MwFuture* future, MwPollCallback callback, uint64_t data) {  \
    mw::ffi::abi::poll(future, callback, data);                                                       \
  }                                                                                                   \
  extern "C" CType mw_future_complete_##kind(MwFuture* future, MwCallStatus* status) {                \
    return mw::ffi::abi::complete(future, status, lower);                                             \
  }                                                                                                   \
  extern "C" void mw_future_cancel_##kind(MwFuture* future) { mw::ffi::abi::cancel(future); }          \
  extern "C" void mw_future_free_##kind(MwFuture* future) { mw::ffi::abi::free_future(future); }

// The buffer family reads outcome.bytes and the integer ones outcome.number, so a future must be
// completed through the family that matches its body's result. The i8 form folds any non-zero
// number to 1.
MW_FFI_FUTURE_FUNCTIONS(buffer, MwBuffer,
                        [](mw::ffi::CallOutcome outcome) { return mw::ffi::abi::buffer_of(outcome.bytes); })
MW_FFI_FUTURE_FUNCTIONS(void, void, [](mw::ffi::CallOutcome) {})
MW_FFI_FUTURE_FUNCTIONS(i8, int8_t,
                        [](mw::ffi::CallOutcome outcome) { return static_cast<std::int8_t>(outcome.number != 0); })
MW_FFI_FUTURE_FUNCTIONS(i64, int64_t, [](mw::ffi::CallOutcome outcome) { return outcome.number; })
#undef MW_FFI_FUTURE_FUNCTIONS
