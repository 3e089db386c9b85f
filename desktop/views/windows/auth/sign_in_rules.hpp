#pragma once

// What the sign-in screen checks of what is typed: an e-mail address worth
// sending a code to, the one review address that always signs in by
// password, and the six digits of an e-mailed code.

#include <QString>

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

}  // namespace mw::views::auth
