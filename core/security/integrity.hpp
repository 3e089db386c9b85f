#pragma once

// Content hashes: SHA-256 as 64 lower-case hexadecimal digits.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace mw::security {

// SHA-256 of `bytes`, lower-case hex. Never fails: should the crypto
// library itself fail (out of memory), the process aborts rather than hand
// out a wrong hash. Safe to call from any thread.
[[nodiscard]] std::string sha256_hex(std::span<const std::byte> bytes);

// The content hash stored with notes and versions: SHA-256 of the text's
// bytes exactly as they are (line endings, a trailing newline and a byte
// order mark all count). Never fails; safe to call from any thread.
[[nodiscard]] std::string compute_content_hash(std::string_view text);

}  // namespace mw::security
