#include "core/encryption/password.hpp"

#include <openssl/crypto.h>
#include <unicode/ubrk.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace mw::encryption {
namespace {

struct BreakIteratorClose {
  void operator()(UBreakIterator* iterator) const noexcept { ubrk_close(iterator); }
};

// A UTF-16 copy of a secret, wiped when it goes.
struct WipedUtf16 {
  std::vector<UChar> units;
  ~WipedUtf16() {
    if (!units.empty()) OPENSSL_cleanse(units.data(), units.size() * sizeof(UChar));
  }
};

}  // namespace

std::size_t count_grapheme_clusters(std::string_view text) {
  // ICU counts in 32-bit lengths; a longer text is not counted at all.
  if (text.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) return 0;
  // Converted into a buffer of our own (ill-formed bytes become U+FFFD),
  // so that ICU reads the text in place and keeps no copy of it.
  WipedUtf16 utf16;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return 0;
  utf16.units.resize(static_cast<std::size_t>(length));
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.units.data(), length, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
  if (U_FAILURE(status)) return 0;

  status = U_ZERO_ERROR;
  std::unique_ptr<UBreakIterator, BreakIteratorClose> iterator(
      ubrk_open(UBRK_CHARACTER, "", utf16.units.data(), length, &status));
  if (U_FAILURE(status) || !iterator) return 0;
  std::size_t count = 0;
  ubrk_first(iterator.get());
  while (ubrk_next(iterator.get()) != UBRK_DONE) ++count;
  return count;
}

Result<void> validate_encryption_password(std::string_view password) {
  if (password.empty()) return std::unexpected(Error::validation("Password cannot be empty"));
  if (count_grapheme_clusters(password) < min_encryption_password_characters) {
    return std::unexpected(Error::validation("Password must be at least 12 characters"));
  }
  return {};
}

}  // namespace mw::encryption
