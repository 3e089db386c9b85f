#pragma once

// The application's one error, with the text a person sees for each case,
// and one entry of the core's error log.
//
// Both texts are plain text, never markup: the views show them with
// Text.PlainText, so a message that holds "<b>" shows those characters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/json/json.hpp"

namespace mw::models {

// MW_MARBLEWICK_ERROR(case, prefix): the description is the prefix and the
// payload; a case with a fixed text (MW_MARBLEWICK_FIXED) shows that alone.
#define MW_MARBLEWICK_ERRORS(MW_MARBLEWICK_ERROR, MW_MARBLEWICK_FIXED)                           \
  MW_MARBLEWICK_ERROR(database, "Database error: ")                                               \
  MW_MARBLEWICK_ERROR(notFound, "Not found: ")                                                    \
  MW_MARBLEWICK_ERROR(permissionDenied, "Permission denied: ")                                    \
  MW_MARBLEWICK_ERROR(validation, "Validation error: ")                                           \
  MW_MARBLEWICK_ERROR(network, "Network error: ")                                                 \
  MW_MARBLEWICK_ERROR(authentication, "Authentication error: ")                                   \
  MW_MARBLEWICK_ERROR(encryption, "Encryption error: ")                                           \
  MW_MARBLEWICK_ERROR(conflict, "Conflict detected: ")                                            \
  MW_MARBLEWICK_FIXED(conflictDetected, "A conflict was detected. Another device modified this note.") \
  MW_MARBLEWICK_ERROR(internal, "Internal error: ")                                               \
  MW_MARBLEWICK_ERROR(expired, "Expired: ")                                                       \
  MW_MARBLEWICK_ERROR(invalidState, "Invalid state: ")                                            \
  MW_MARBLEWICK_ERROR(decryptionFailed, "Decryption failed: ")                                    \
  MW_MARBLEWICK_ERROR(encryptionFailed, "Encryption failed: ")                                    \
  MW_MARBLEWICK_ERROR(notSupported, "")                                                           \
  MW_MARBLEWICK_ERROR(timeout, "Operation timed out: ")                                           \
  MW_MARBLEWICK_ERROR(unknown, "Unknown error: ")                                                 \
  MW_MARBLEWICK_FIXED(notInitialized, "marblewick has not been initialized")                      \
  MW_MARBLEWICK_FIXED(vaultLocked, "Encryption vault is locked. Unlock with your password to continue.") \
  MW_MARBLEWICK_FIXED(keyNotImported, "Encrypted on another device: import the recovery key to open it.") \
  MW_MARBLEWICK_ERROR(changedOnDisk, "Another program changed the note's file; the edits were kept in ")

enum class MarblewickErrorKind : std::uint8_t {
#define MW_MARBLEWICK_ERROR_KIND(name, text) name,
  MW_MARBLEWICK_ERRORS(MW_MARBLEWICK_ERROR_KIND, MW_MARBLEWICK_ERROR_KIND)
#undef MW_MARBLEWICK_ERROR_KIND
};

struct MarblewickError {
  MarblewickErrorKind kind = MarblewickErrorKind::internal;
  // The message, the timeout's or unknown error's text, conflictDetected's
  // conflict id, or changedOnDisk's copy of the edits; empty for
  // notInitialized, vaultLocked and keyNotImported.
  std::string payload;

  // What a person sees; conflictDetected's id is never in it.
  [[nodiscard]] std::string description() const;

  friend bool operator==(const MarblewickError&, const MarblewickError&) = default;
};

[[nodiscard]] std::string_view case_name(MarblewickErrorKind kind) noexcept;

// The sentence a person sees when a file or the notebook could not be
// written because of the disk itself (full, over its quota, read-only), as
// the system's words in `original` tell it; none for any other text.
[[nodiscard]] std::optional<std::string_view> disk_trouble_sentence(std::string_view original);

struct ErrorLogEntry {
  std::string timestamp;  // as the log wrote it
  std::string error_type;
  std::string message;
  std::optional<std::string> context;

  friend bool operator==(const ErrorLogEntry&, const ErrorLogEntry&) = default;
};

MW_RECORD(ErrorLogEntry,
          MW_FIELD(timestamp),
          ::mw::json::field("errorType", &Self::error_type),
          MW_FIELD(message),
          MW_FIELD(context, ::mw::json::skip_if_none));

}  // namespace mw::models
