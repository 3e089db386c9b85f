#pragma once

// The two proofs a downloaded build must pass before it is stored or
// installed: its SHA-256 digest, and its Ed25519 signature (RFC 8032) over
// the whole file under the publisher's public key. Both are pure functions
// of their arguments, safe on any thread.

#include <string_view>

#include "core/error/error.hpp"

namespace mw::update {

// Success when the lower-case hexadecimal SHA-256 of `data` is `expected`
// exactly (no trimming, case counts); otherwise ChecksumMismatch with
// `expected` as given and `actual` the digest computed.
[[nodiscard]] Result<void> verify_checksum(std::string_view data, std::string_view expected);

// Success when `signature_hex` (128 hexadecimal digits, either case) is an
// Ed25519 signature of `data` under `public_key_hex` (64 digits). Failures,
// all InvalidSignature:
//   "Invalid public key format: {}", "Public key must be 32 bytes",
//   "Invalid public key: {}"         (the key itself is damaged);
//   "Invalid signature format: {}", "Signature must be 64 bytes";
//   "Signature verification failed" (the verifier's reason is not given).
[[nodiscard]] Result<void> verify_signature(std::string_view data, std::string_view signature_hex,
                                            std::string_view public_key_hex);

}  // namespace mw::update
