#pragma once

// Content hashes: SHA-256 as 64 lower-case hexadecimal digits.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace mw::security {

// SHA-256 of `bytes`, lower-case hex. Never fails: should the crypto
// library itself fail (out of memory), the process aborts rather than hand
// out a wrong hash. Safe to call from any thread.
[[nodiscard]] std::string sha256_hex(std::span<const std::byte> bytes);

// The digests a stream can take: SHA-256, and SHA-1 for files whose
// publisher lists only that (its second preimages are still out of reach).
enum class DigestAlgorithm : std::uint8_t { sha1, sha256 };

// A digest taken piece by piece, for data too large to hold at once (a
// download hashed as it arrives). Like sha256_hex it never fails: a crypto
// library failure aborts the process. One thread at a time.
class DigestStream {
 public:
  explicit DigestStream(DigestAlgorithm algorithm = DigestAlgorithm::sha256);
  DigestStream(const DigestStream&) = delete;
  DigestStream& operator=(const DigestStream&) = delete;
  ~DigestStream();

  void update(std::span<const std::byte> bytes);
  void update(std::string_view bytes) { update(std::as_bytes(std::span(bytes.data(), bytes.size()))); }
  // The digest of everything given so far, lower-case hex; the stream then
  // starts again from nothing.
  [[nodiscard]] std::string finish();

 private:
  DigestAlgorithm algorithm_;
  evp_md_ctx_st* context_;
};

// The content hash stored with notes and versions: SHA-256 of the text's
// bytes exactly as they are (line endings, a trailing newline and a byte
// order mark all count). Never fails; safe to call from any thread.
[[nodiscard]] std::string compute_content_hash(std::string_view text);

}  // namespace mw::security
