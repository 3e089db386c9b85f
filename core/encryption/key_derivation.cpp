/*
 * Turns a password and a salt into an EncryptionKey by way of libargon2. The costs are checked
 * first, then the salt and password lengths, and only then does the expensive derivation start.
 * The result is written straight into a SecretBytes buffer, which becomes the key.
 */
#include "core/encryption/key_derivation.hpp"

#include <argon2.h>
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <thread>

namespace mw::encryption {
namespace {

// 2^24 - 1, Argon2's own bound on lanes, kept apart from the lower max_parallelism so that each
// gives its own message.
constexpr std::uint32_t argon2_max_lanes = 16'777'215;

Error invalid_params(std::string_view cause) {
  return Error::encryption("invalid argon2 params: " + std::string(cause));
}

// hardware_concurrency may return 0 when the number is unknown, hence the floor of 1. With 4 lanes
// on 2 cores this gives 2 threads; the lane count, which does affect the result, stays 4.
std::uint32_t thread_count(std::uint32_t lanes) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return std::min<std::uint32_t>(lanes, cores);
}

}  // namespace

// The first fault found decides the message. With 4 lanes, 32 KiB is the least memory accepted and
// 31 fails. Zero lanes pass the memory test, since 8 × 0 is 0, and are caught by their own test
// further down.
Result<void> check_params(const KeyDerivationParams& params) {
  // In 64 bits, so that 8 × parallelism cannot wrap.
  if (params.memory_cost < 8 || std::uint64_t{params.memory_cost} < std::uint64_t{8} * params.parallelism) {
    return std::unexpected(invalid_params("memory cost is too small"));
  }
  if (params.time_cost < 1) return std::unexpected(invalid_params("time cost is too small"));
  if (params.parallelism < 1) return std::unexpected(invalid_params("not enough threads"));
  if (params.parallelism > argon2_max_lanes) return std::unexpected(invalid_params("too many threads"));
  if (params.memory_cost > max_memory_cost) {
    return std::unexpected(invalid_params(fmt::format("memory cost is too large (at most {} KiB)", max_memory_cost)));
  }
  if (params.time_cost > max_time_cost) {
    return std::unexpected(invalid_params(fmt::format("time cost is too large (at most {})", max_time_cost)));
  }
  if (params.parallelism > max_parallelism) {
    return std::unexpected(invalid_params(fmt::format("too many lanes (at most {})", max_parallelism)));
  }
  return {};
}

Result<EncryptionKey> derive_key(SecretString password, std::span<const std::uint8_t> salt,
                                 const KeyDerivationParams& params) {
  if (auto checked = check_params(params); !checked) return std::unexpected(std::move(checked.error()));
  if (salt.size() != salt_length) {
    return std::unexpected(
        Error::encryption(fmt::format("invalid salt: expected {} bytes, got {}", salt_length, salt.size())));
  }
  const std::string_view pwd = password.expose();
  // The context holds the length in 32 bits, so without this test the cast below would silently
  // cut a longer one.
  if (pwd.size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        Error::encryption(std::string("key derivation failed: ") + argon2_error_message(ARGON2_PWD_TOO_LONG)));
  }

  SecretBytes out(key_length);
  // The zeroed fields count too: no secret and no associated data, and null allocation callbacks,
  // with which libargon2 uses its own allocator.
  argon2_context context{};
  context.out = out.data();
  context.outlen = static_cast<std::uint32_t>(out.size());
  // libargon2 only reads the password (ARGON2_FLAG_CLEAR_PASSWORD is not
  // set); the SecretString wipes it when this call returns.
  context.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(pwd.data()));
  context.pwdlen = static_cast<std::uint32_t>(pwd.size());
  context.salt = const_cast<std::uint8_t*>(salt.data());
  context.saltlen = static_cast<std::uint32_t>(salt.size());
  context.t_cost = params.time_cost;
  context.m_cost = params.memory_cost;
  context.lanes = params.parallelism;
  context.threads = thread_count(params.parallelism);
  context.version = ARGON2_VERSION_13;
  // The default flags keep libargon2's wiping of its working memory.
  context.flags = ARGON2_DEFAULT_FLAGS;

  const int result = argon2_ctx(&context, Argon2_id);
  if (result != ARGON2_OK) {
    return std::unexpected(Error::encryption(std::string("key derivation failed: ") + argon2_error_message(result)));
  }
  // The use count is left at its default of 0.
  return EncryptionKey(std::move(out));
}

}  // namespace mw::encryption
