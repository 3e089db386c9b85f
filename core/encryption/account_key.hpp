#pragma once

// What the account's key leaves readable in the cloud beside the sealed
// texts, and what tells one key from another there:
//   - the content hash of a sealed note is keyed by the master key (an
//     HMAC-SHA256 under a key derived from it), so that two devices holding
//     the key still tell equal texts by their hashes while whoever reads
//     the rows cannot test a guess of a text;
//   - the account's check value is a fixed text sealed under the master key:
//     a device holding another key cannot open it.
// No key, and no text hashed, ever reaches a log line or an error.

#include <string>
#include <string_view>

#include "core/encryption/content_encryption.hpp"
#include "core/error/error.hpp"

namespace mw::encryption {

// The keyed hash of a note's plain body, 64 lower-case hexadecimal digits,
// the form the plain SHA-256 of an unsealed note has. Never fails: should
// the crypto library fail, the process aborts rather than hand out a wrong
// hash. A key of another length than 32 bytes is hashed as it is.
[[nodiscard]] std::string keyed_content_hash(const EncryptionKey& key, std::string_view body);

// A new check value of `key`: its text form of the fixed check text. The
// errors of `encrypt_to_text`.
[[nodiscard]] Result<std::string> seal_key_check(const EncryptionKey& key);

// Whether `check` is a check value sealed under `key`.
[[nodiscard]] bool opens_key_check(const EncryptionKey& key, std::string_view check);

}  // namespace mw::encryption
