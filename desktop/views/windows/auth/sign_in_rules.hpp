#pragma once

// What the sign-in screen checks of what is typed: an e-mail address worth
// sending a code to, the one review address that always signs in by
// password, the six digits of an e-mailed code, and a new password's length
// and its confirmation.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace mw::views::auth {

struct EmailRule {
  // The longest address taken, in characters.
  static constexpr qsizetype max_length = 320;

  // At most `max_length` characters, every one printable ASCII other than
  // the space, and one "@" between a name and a domain with a dot; the text
  // is judged as typed, nothing trimmed.
  [[nodiscard]] static bool accepts(const QString& email);
};

// Whether `email`, lower-cased and then trimmed of spaces and tabs at both
// ends (line breaks stay), is the review address exactly. An empty review
// address (the default) matches nothing.
[[nodiscard]] bool is_review_address(const QString& email, const QString& review_address);

struct CodeFilter {
  static constexpr qsizetype code_length = 6;

  // The decimal digits of `typed`, of any script, as ASCII 0–9, at most the
  // first six; everything else (letters, separators, fractions, Roman
  // numerals) dropped.
  [[nodiscard]] static QString filtered(const QString& typed);
  // A code is sent for verification once it holds all six.
  [[nodiscard]] static bool is_complete(const QString& code) { return code.size() == code_length; }
};

struct PasswordRule {
  // In characters as a person counts them (grapheme clusters), as the
  // account service counts them; nothing trimmed, spaces count.
  static constexpr std::size_t minimum_length = 12;

  // What the hint under a new password's field says of it.
  enum class Length : std::uint8_t { empty, too_short, long_enough };

  [[nodiscard]] static std::size_t length(const QString& password);
  [[nodiscard]] static Length judge(const QString& password);
  [[nodiscard]] static bool is_long_enough(const QString& password) { return judge(password) == Length::long_enough; }
  // An empty confirmation matches nothing; otherwise the two are equal
  // under canonical equivalence (NFC both), letter case counting.
  [[nodiscard]] static bool matches(const QString& password, const QString& confirmation);
};

}  // namespace mw::views::auth
