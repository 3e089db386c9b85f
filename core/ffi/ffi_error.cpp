/*
 * Turns core errors into the application's error kinds, words them and carries them over the wire.
 * Two constant tables drive it: one maps each core kind to an application kind, the other holds a
 * row per application kind, expanded from the `MW_FFI_ERRORS` list. The row's message flag steers
 * conversion, debug text, writing and reading alike, so both ends of the wire agree on whether a
 * text follows.
 */
#include "core/ffi/ffi_error.hpp"

#include <array>

#include <fmt/format.h>

#include "core/error/debug_text.hpp"

namespace mw::ffi {
namespace {

// The views point at string literals, which last as long as the program, so `variant_name` can
// hand one out.
struct Variant {
  std::string_view name;
  bool carries_message;
  std::string_view display;
};

// Indexed by the kind's number. The enum expands from the same list, so rows and kinds cannot
// drift apart; reordering the list, however, changes the wire numbers.
constexpr std::array<Variant, ffi_error_kind_count> variants = {{
#define MW_FFI_ERROR_ROW(Name, carries, display) {#Name, carries, display},
    MW_FFI_ERRORS(MW_FFI_ERROR_ROW)
#undef MW_FFI_ERROR_ROW
}};

// Unchecked index: the kind must be one of the named ones.
const Variant& variant(FfiErrorKind kind) noexcept { return variants[static_cast<std::size_t>(kind)]; }

// Every core kind once, in the order of the kinds; what is not named here
// reaches the application as a database error.
constexpr std::array<FfiErrorKind, error_kind_count> kind_table = [] {
  std::array<FfiErrorKind, error_kind_count> table{};
  // Without this, kinds not set below would keep the value 0, which is `NotFound`.
  table.fill(FfiErrorKind::DatabaseError);
  const auto set = [&table](ErrorKind from, FfiErrorKind to) { table[static_cast<std::size_t>(from)] = to; };
  set(ErrorKind::NotFound, FfiErrorKind::NotFound);
  set(ErrorKind::FileRead, FfiErrorKind::IoError);
  set(ErrorKind::FileWrite, FfiErrorKind::IoError);
  set(ErrorKind::Io, FfiErrorKind::IoError);
  set(ErrorKind::DatabaseLocked, FfiErrorKind::DatabaseLocked);
  set(ErrorKind::Encryption, FfiErrorKind::EncryptionError);
  set(ErrorKind::DecryptionWrongKey, FfiErrorKind::EncryptionError);
  set(ErrorKind::DecryptionCorrupted, FfiErrorKind::EncryptionError);
  set(ErrorKind::Network, FfiErrorKind::NetworkError);
  set(ErrorKind::Proxy, FfiErrorKind::NetworkError);
  set(ErrorKind::Supabase, FfiErrorKind::NetworkError);
  set(ErrorKind::InvalidState, FfiErrorKind::InvalidInput);
  set(ErrorKind::Validation, FfiErrorKind::InvalidInput);
  set(ErrorKind::InvalidPath, FfiErrorKind::InvalidInput);
  set(ErrorKind::PermissionDenied, FfiErrorKind::PermissionDenied);
  set(ErrorKind::VaultLocked, FfiErrorKind::VaultLocked);
  set(ErrorKind::Daemon, FfiErrorKind::DaemonError);
  set(ErrorKind::DaemonAlreadyRunning, FfiErrorKind::DaemonAlreadyRunning);
  return table;
}();

}  // namespace

FfiErrorKind ffi_error_kind_of(ErrorKind kind) noexcept { return kind_table[static_cast<std::size_t>(kind)]; }

bool carries_message(FfiErrorKind kind) noexcept { return variant(kind).carries_message; }

std::string_view variant_name(FfiErrorKind kind) noexcept { return variant(kind).name; }

FfiError FfiError::from(const Error& error) {
  const FfiErrorKind kind = ffi_error_kind_of(error.kind());
  // Text is dropped for kinds that carry none, so that an error equals its copy after `write` and
  // `read`.
  return {kind, carries_message(kind) ? error.display() : std::string()};
}

std::string FfiError::display() const {
  const Variant& v = variant(kind);
  if (kind == FfiErrorKind::NotFound) {
    // "note 7" gives "Resource not found: note 7"; an empty message leaves no dangling colon.
    return message.empty() ? std::string(v.display) : fmt::format("{}: {}", v.display, message);
  }
  return v.carries_message ? std::string(v.display) + message : std::string(v.display);
}

std::string FfiError::debug() const {
  const Variant& v = variant(kind);
  if (!v.carries_message) return std::string(v.name);
  // Doubled braces are fmt's escape for literal ones.
  return fmt::format("{} {{ message: {} }}", v.name, quote_debug(message));
}

WireResult FfiError::write(WireWriter& writer) const {
  // Kinds count from 0 and the wire from 1: `NotFound` goes out as 1, `VaultLocked` (9) as 10.
  writer.case_index(static_cast<std::int32_t>(kind) + 1);
  if (!carries_message(kind)) return {};
  return writer.text(message);
}

WireRead<FfiError> FfiError::read(WireReader& reader) {
  auto index = reader.case_index(ffi_error_kind_count);
  if (!index) return std::unexpected(std::move(index.error()));
  FfiError error{static_cast<FfiErrorKind>(*index - 1), {}};
  // Must mirror `write`: asking for a text that was never written would consume the bytes of the
  // next value.
  if (carries_message(error.kind)) {
    auto message = reader.text();
    if (!message) return std::unexpected(std::move(message.error()));
    error.message = std::move(*message);
  }
  return error;
}

}  // namespace mw::ffi
