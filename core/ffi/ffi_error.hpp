#pragma once

// The one error the desktop application receives from the core, in its
// wire order, and the conversion of every core error into it. The message is
// the core error's whole display text, prefix included; three variants
// carry none and show only their fixed text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/ffi/wire_types.hpp"

namespace mw::ffi {

// FFI_ERROR(Name, carries_message, display): in wire order, from 1. A
// variant with a message displays as its text followed by the message;
// NotFound, whose message is empty where none was given, adds ": " and the
// message only when there is one.
#define MW_FFI_ERRORS(FFI_ERROR)                                              \
  FFI_ERROR(NotFound, true, "Resource not found")                             \
  FFI_ERROR(IoError, true, "I/O error: ")                                     \
  FFI_ERROR(DatabaseError, true, "Database error: ")                          \
  FFI_ERROR(DatabaseLocked, true, "Database locked: ")                        \
  FFI_ERROR(EncryptionError, true, "Encryption error: ")                      \
  FFI_ERROR(NetworkError, true, "Network error: ")                            \
  FFI_ERROR(InvalidInput, true, "Invalid input: ")                            \
  FFI_ERROR(NotInitialized, false, "Backend not initialized")                 \
  FFI_ERROR(PermissionDenied, true, "Permission denied: ")                    \
  FFI_ERROR(VaultLocked, false, "Vault is locked - unlock required")          \
  FFI_ERROR(DaemonError, true, "Daemon error: ")                              \
  FFI_ERROR(DaemonAlreadyRunning, false, "Daemon already running")

enum class FfiErrorKind : std::int32_t {
#define MW_FFI_ERROR_KIND(Name, carries_message, display) Name,
  MW_FFI_ERRORS(MW_FFI_ERROR_KIND)
#undef MW_FFI_ERROR_KIND
};

inline constexpr std::int32_t ffi_error_kind_count = 0
#define MW_FFI_ERROR_COUNT(Name, carries_message, display) +1
    MW_FFI_ERRORS(MW_FFI_ERROR_COUNT)
#undef MW_FFI_ERROR_COUNT
    ;

// The message of the EncryptionError that refuses a set-up (and the seal of
// the account) while the cloud holds notes sealed under a key this device
// has not got; the desktop shows it as it stands.
inline constexpr std::string_view another_key_refusal_text =
    "This account's notes are already encrypted with another key. Import its recovery key instead "
    "(Settings → Security → Import Recovery Key).";

// What a device whose key is not the account's is told (at sign-in, and by
// each sync that sends nothing under that key); its own notes stay here.
inline constexpr std::string_view other_key_text =
    "This device's encryption key is not the account's: nothing is sent under it. Reset encryption here and "
    "import the account's recovery key (Settings → Security → Import Recovery Key).";

// What a sync tells once of the user's notes that a team's shared
// workspace holds and the account's seal left readable to the team; the
// desktop shows it as it stands, never as a failed note.
inline constexpr std::string_view team_readable_words = "readable to the team";
[[nodiscard]] inline std::string team_readable_text(std::size_t count) {
  const bool one = count == 1;
  return (one ? std::string("1 note") : std::to_string(count) + " notes") + " shared with a team " +
         (one ? "stays " : "stay ") + std::string(team_readable_words) + "; take " + (one ? "it" : "them") +
         " out of the team's shared workspaces to seal " + (one ? "it" : "them") + ".";
}
[[nodiscard]] inline bool is_team_readable_text(std::string_view message) noexcept {
  return message.find(team_readable_words) != std::string_view::npos;
}

// The EncryptionError that refuses a recovery key the account's recorded
// key is not.
inline constexpr std::string_view not_the_account_key_text =
    "This recovery key is not the key of this account's notes.";

// The variant a core error kind becomes; the kinds not listed in the table
// behind it are database errors.
[[nodiscard]] FfiErrorKind ffi_error_kind_of(ErrorKind kind) noexcept;
[[nodiscard]] bool carries_message(FfiErrorKind kind) noexcept;
[[nodiscard]] std::string_view variant_name(FfiErrorKind kind) noexcept;

struct FfiError {
  FfiErrorKind kind = FfiErrorKind::DatabaseError;
  std::string message;  // empty for the variants that carry none

  [[nodiscard]] static FfiError from(const Error& error);
  [[nodiscard]] static FfiError not_initialized() { return {FfiErrorKind::NotInitialized, {}}; }

  [[nodiscard]] std::string display() const;
  // The variant's name, and its message as a field: IoError { message: "…" }.
  [[nodiscard]] std::string debug() const;

  // Its case index counted from 1, then its message when it carries one.
  [[nodiscard]] WireResult write(WireWriter& writer) const;
  [[nodiscard]] static WireRead<FfiError> read(WireReader& reader);

  friend bool operator==(const FfiError&, const FfiError&) = default;
};

template <>
struct Wire<FfiError> {
  static WireResult write(WireWriter& w, const FfiError& v) { return v.write(w); }
  static WireRead<FfiError> read(WireReader& r) { return FfiError::read(r); }
};

}  // namespace mw::ffi
