#pragma once

// The password-derived key: Argon2id, version 0x13 (RFC
// 9106), through libargon2.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/encryption/content_encryption.hpp"
#include "core/error/error.hpp"
#include "core/security/secret_string.hpp"

namespace mw::encryption {

// The Argon2 costs. The defaults are the ones this system writes.
struct KeyDerivationParams {
  std::uint32_t memory_cost = 65536;  // KiB (64 MiB)
  std::uint32_t time_cost = 4;        // passes
  std::uint32_t parallelism = 4;      // lanes

  bool operator==(const KeyDerivationParams&) const = default;
};

inline constexpr std::size_t salt_length = 22;

// Upper bounds beside Argon2's own lower ones: the costs travel in the key
// file and are used as read, so a crafted file must not be able to make one
// unlock take all the memory or all the time of the machine.
// Sixteen times the written memory, eight times the passes.
inline constexpr std::uint32_t max_memory_cost = 1'048'576;  // KiB (1 GiB)
inline constexpr std::uint32_t max_time_cost = 32;
inline constexpr std::uint32_t max_parallelism = 64;

// Checks `params`, first against Argon2's lower bounds in this order, then
// against the upper bounds above. Fails with Encryption "invalid argon2
// params: " and one of
//   "memory cost is too small"        under 8, or under 8 × parallelism
//   "time cost is too small"          0
//   "not enough threads"              parallelism 0
//   "too many threads"                parallelism over 16,777,215
//   "memory cost is too large (at most 1048576 KiB)"
//   "time cost is too large (at most 32)"
//   "too many lanes (at most 64)"
[[nodiscard]] Result<void> check_params(const KeyDerivationParams& params);

// Derives 32 bytes from the password's UTF-8 bytes and the 22-byte salt with
// Argon2id v0x13, `params.memory_cost` KiB, `time_cost` passes and
// `parallelism` lanes, no secret value and no associated data; the lanes run
// on at most as many threads as the machine has cores (the result does not
// depend on the thread count). Returns them as a key with count 0. The
// password is taken by value and wiped when the call returns, and so is
// every buffer that held key bytes. Failures, all Encryption:
//   "invalid argon2 params: ..."       see check_params
//   "invalid salt: ..."                a salt not of 22 bytes
//   "key derivation failed: ..."       libargon2's text (out of memory, a
//                                      password over 4 GiB)
// Runs on the calling thread (and the threads it starts) and takes time:
// about a quarter of a second at the written costs.
[[nodiscard]] Result<EncryptionKey> derive_key(SecretString password, std::span<const std::uint8_t> salt,
                                               const KeyDerivationParams& params);

}  // namespace mw::encryption
