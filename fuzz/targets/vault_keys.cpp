// The vault's key file (`keys.enc`) and the recovery key a user types or
// pastes; the first byte chooses which the rest is ("k" the key file, "r"
// the recovery key).

#include "fuzz/targets/fuzz_target.hpp"

#include "core/encryption/key_file.hpp"

#include <algorithm>
#include <span>
#include <string>

namespace {

using namespace mw;

void key_file(std::string_view text) {
  auto read = encryption::parse_key_file(text);
  if (!read) return;
  // What reads writes back to a file that reads the same and writes the
  // same again.
  auto written = encryption::serialize_key_file(*read);
  if (!written) return;
  auto again = encryption::parse_key_file(*written);
  MW_FUZZ_CHECK(again.has_value() && *again == *read);
  auto rewritten = encryption::serialize_key_file(*again);
  MW_FUZZ_CHECK(rewritten.has_value() && *rewritten == *written);
}

void recovery_key(std::string_view text) {
  auto bytes = encryption::parse_recovery_key(text);
  if (!bytes) return;
  MW_FUZZ_CHECK(bytes->size() == 32);
  const SecretString formatted = encryption::format_recovery_key(std::span(bytes->data(), bytes->size()));
  MW_FUZZ_CHECK(formatted.expose().size() == 49);
  auto back = encryption::parse_recovery_key(formatted.expose());
  MW_FUZZ_CHECK(back.has_value() && back->size() == 32 &&
                std::equal(back->data(), back->data() + 32, bytes->data()));
}

}  // namespace

MW_FUZZ_TARGET(vault_keys) {
  if (size == 0) return 0;
  const std::string_view rest = mw::fuzz::as_text(data + 1, size - 1);
  if (data[0] == 'r' || (data[0] != 'k' && data[0] % 2 == 1)) {
    recovery_key(rest);
  } else {
    key_file(rest);
  }
  return 0;
}
