/*
 * Judges and cleans typed text with functions that keep nothing between calls but one compiled
 * pattern. A code is rewritten to plain digits, while the other checks only answer about the text.
 * Comparing and counting happen on a converted copy: lower case for the review address, UTF-8 for
 * a password's length, NFC for its confirmation.
 */
#include "desktop/views/windows/auth/sign_in_rules.hpp"

#include <QByteArray>
#include <QChar>
#include <QRegularExpression>

#include <string_view>

#include "core/security/validation.hpp"

namespace mw::views::auth {
namespace sign_in_rules {

bool is_blank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Text of blanks alone leaves `begin` equal to `end` and gives an empty string.
QString trimmed_of_blanks(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace sign_in_rules

bool EmailRule::accepts(const QString& email) {
  if (email.size() > max_length) return false;
  for (const QChar c : email) {
    if (c.unicode() < 33 || c.unicode() > 126) return false;
  }
  static const QRegularExpression pattern(QStringLiteral("\\A[^\\s@]+@[^\\s@]+\\.[^\\s@]+\\z"));
  return pattern.match(email).hasMatch();
}

bool is_review_address(const QString& email, const QString& review_address) {
  if (review_address.isEmpty()) return false;
  // Only `email` is normalized, so `review_address` must already be lower case without outer
  // blanks to match.
  return sign_in_rules::trimmed_of_blanks(email.toLower()) == review_address;
}

QString CodeFilter::filtered(const QString& typed) {
  QString code;
  // Walks code points, since some scripts' digits take two QChars. `12-34 567` gives `123456`:
  // dash and space are skipped, and the loop stops before the 7.
  for (const char32_t point : typed.toUcs4()) {
    if (code.size() == code_length) break;
    if (QChar::category(point) != QChar::Number_DecimalDigit) continue;
    const int value = QChar::digitValue(point);
    if (value < 0 || value > 9) continue;
    code.append(QLatin1Char(static_cast<char>('0' + value)));
  }
  return code;
}

}  // namespace mw::views::auth

namespace mw::views::auth {

std::size_t PasswordRule::length(const QString& password) {
  // An `e` with a combining accent is three bytes here but counts as one character.
  const QByteArray utf8 = password.toUtf8();
  return security::count_grapheme_clusters(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

PasswordRule::Length PasswordRule::judge(const QString& password) {
  if (password.isEmpty()) return Length::empty;
  return length(password) < minimum_length ? Length::too_short : Length::long_enough;
}

bool PasswordRule::matches(const QString& password, const QString& confirmation) {
  if (confirmation.isEmpty()) return false;
  return password.normalized(QString::NormalizationForm_C) == confirmation.normalized(QString::NormalizationForm_C);
}

}  // namespace mw::views::auth
