#pragma once

// The encryption password rule, applied by the front ends
// before set-up and by the recovery-key import.

#include <string_view>

#include "core/error/error.hpp"
#include "core/security/validation.hpp"

namespace mw::encryption {

// The fewest user-perceived characters a password may have.
inline constexpr std::size_t min_encryption_password_characters = 12;

// Accepts any text of at least 12 user-perceived characters: extended
// grapheme clusters (Unicode Standard Annex 29, through ICU's character
// break iterator), so a letter with combining marks or an emoji sequence
// joined by zero-width joiners counts once; bytes and code points are not
// what is counted. Ill-formed UTF-8 counts one character per ill-formed
// sequence. Fails with Validation:
//   "Password cannot be empty"
//   "Password must be at least 12 characters"
// The password never appears in an error; the copies made for counting are
// wiped. Pure; safe from any thread.
[[nodiscard]] Result<void> validate_encryption_password(std::string_view password);

// The number of extended grapheme clusters of `text`.
using security::count_grapheme_clusters;

}  // namespace mw::encryption
