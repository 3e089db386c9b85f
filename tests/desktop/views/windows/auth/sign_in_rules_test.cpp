// The sign-in screen's checks of what is typed: addresses, the review
// address, the code field's filter and a new password's length and
// confirmation.

#include "desktop/views/windows/auth/sign_in_rules.hpp"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace mw::test::sign_in_rules_tests {

using views::auth::CodeFilter;
using views::auth::EmailRule;
using views::auth::is_review_address;
using views::auth::PasswordRule;

// The fixed tail takes six characters, so `length` must be at least 6: for 320 the padding is 314
// letters. Only the part before the at sign grows, which leaves the length as the one thing an
// address from here can be refused for.
QString at_length(qsizetype length) {
  // "a@b.cd" padded in front to `length` characters.
  return QString(length - 6, QLatin1Char('a')) + QStringLiteral("a@b.cd");
}

// Outer spaces are refused here, not trimmed, so a caller that wants to forgive them has to trim
// before it asks. The row ending in a line break matters because `$` in a regular expression can
// also match just before a final line break. The last two rows fix the limit on the whole address:
// 320 characters pass and 321 do not.
TEST(EmailRule, TakesAnAddressWithANameAnAtAndADottedDomain) {
  struct Case {
    const char* name;
    QString email;
    bool accepted;
  } const cases[] = {
      {"plain", QStringLiteral("a@b.cd"), true},
      {"with a plus and dots", QStringLiteral("ann.lee+notes@mail.example.com"), true},
      {"no dot in the domain", QStringLiteral("a@bcd"), false},
      {"two at signs", QStringLiteral("a@@b.cd"), false},
      {"an at sign in the domain", QStringLiteral("a@b@c.de"), false},
      {"nothing before the at", QStringLiteral("@b.cd"), false},
      {"nothing after the dot", QStringLiteral("a@b."), false},
      {"a leading space", QStringLiteral(" a@b.cd"), false},
      {"a trailing space", QStringLiteral("a@b.cd "), false},
      {"a tab inside", QStringLiteral("a\t@b.cd"), false},
      {"a line break at the end", QStringLiteral("a@b.cd\n"), false},
      {"a letter outside ASCII", QStringLiteral("jos\u00e9@b.cd"), false},
      {"empty", QString(), false},
      {"320 characters", at_length(320), true},
      {"321 characters", at_length(321), false},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message; as the check below is an EXPECT, the remaining rows
    // still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EmailRule::accepts(c.email), c.accepted) << c.email.toStdString();
  }
}

// The stored address is already in lower case, so these rows vary only the typed one.
// `QString::trimmed` would not do for the trimming: it removes line breaks too, and the fourth row
// would then match.
TEST(ReviewAddress, MatchesOnlyAfterLowerCasingAndTrimmingSpacesAndTabs) {
  const QString review = QStringLiteral("review@example.com");
  struct Case {
    const char* name;
    QString email;
    bool matches;
  } const cases[] = {
      {"as stored", QStringLiteral("review@example.com"), true},
      {"in capitals", QStringLiteral("Review@Example.COM"), true},
      {"spaces and tabs around", QStringLiteral(" \treview@example.com\t "), true},
      {"a line break is not trimmed", QStringLiteral("review@example.com\n"), false},
      {"another address", QStringLiteral("someone@example.com"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_review_address(c.email, review), c.matches);
  }
  // Without a review address (the default) nothing is one, not even "".
  EXPECT_FALSE(is_review_address(QString(), QString()));
  // Plain comparison would refuse this pair as well. The two empty strings above are equal, so
  // they need a check for an unset review address.
  EXPECT_FALSE(is_review_address(QStringLiteral("review@example.com"), QString()));
}

// The digit outside the basic plane takes two UTF-16 units, so the filter has to read code points,
// not single `QChar`s; the 9 after it is a separate character, hence "19". Superscripts have a
// digit value in Unicode without being decimal digits, so having such a value is not enough to be
// kept.
TEST(CodeFilter, KeepsTheFirstSixDecimalDigitsOfAnyScriptAsAscii) {
  struct Case {
    const char* name;
    QString typed;
    QString kept;
  } const cases[] = {
      {"letters between digits", QStringLiteral("12ab34"), QStringLiteral("1234")},
      {"a space inside", QStringLiteral("123 456"), QStringLiteral("123456")},
      {"a pasted code with hyphens", QStringLiteral("12-34-56"), QStringLiteral("123456")},
      {"more than six", QStringLiteral("12345678"), QStringLiteral("123456")},
      {"full-width digits", QStringLiteral("\uff11\uff12\uff13"), QStringLiteral("123")},
      {"Arabic-Indic digits", QStringLiteral("\u0664\u0662"), QStringLiteral("42")},
      {"a digit outside the basic plane", QString::fromUcs4(U"\U0001D7CF9"), QStringLiteral("19")},
      {"a Roman numeral and a fraction", QStringLiteral("\u216b\u00bd"), QString()},
      {"superscripts", QStringLiteral("\u00b2\u00b3"), QString()},
      {"nothing", QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodeFilter::filtered(c.typed).toStdString(), c.kept.toStdString());
  }
  // Eight typed digits are complete because the filter cuts them to "123456" first; five digits
  // stay incomplete.
  EXPECT_TRUE(CodeFilter::is_complete(CodeFilter::filtered(QStringLiteral("12345678"))));
  EXPECT_FALSE(CodeFilter::is_complete(QStringLiteral("12345")));
}

// A count of zero or less gives an empty string.
QString repeated(const QString& piece, int times) {
  QString text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The unit is the user-perceived character, neither the code unit nor the code point. Eleven flags
// are 44 code units and 22 code points but still one short of twelve, and a single added letter
// makes them long enough. Spaces count like other characters, so a password is not trimmed before
// it is judged.
TEST(PasswordRule, CountsCharactersAsAPersonDoesAndWantsTwelve) {
  const QString flag = QString::fromUcs4(U"🇩🇪");  // two code points, one flag
  // One code point in two UTF-16 units: eleven of these have a `size()` of 22, which a count of
  // units would wrongly let through.
  const QString emoji = QString::fromUcs4(U"😀");
  struct Case {
    const char* name;
    QString password;
    PasswordRule::Length judged;
  } const cases[] = {
      {"nothing", QString(), PasswordRule::Length::empty},
      {"eleven letters", QStringLiteral("abcdefghijk"), PasswordRule::Length::too_short},
      {"twelve letters", QStringLiteral("abcdefghijkl"), PasswordRule::Length::long_enough},
      {"twelve spaces", QString(12, QLatin1Char(' ')), PasswordRule::Length::long_enough},
      {"eleven emoji", repeated(emoji, 11), PasswordRule::Length::too_short},
      {"twelve emoji", repeated(emoji, 12), PasswordRule::Length::long_enough},
      {"eleven flags of 44 code units", repeated(flag, 11), PasswordRule::Length::too_short},
      {"eleven flags and a letter", repeated(flag, 11) + QLatin1Char('a'), PasswordRule::Length::long_enough},
      {"eleven letters with combining marks", repeated(QStringLiteral("é"), 11), PasswordRule::Length::too_short},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PasswordRule::judge(c.password), c.judged);
    // The yes-or-no answer must agree with `judge`, so both `empty` and `too_short` give false.
    EXPECT_EQ(PasswordRule::is_long_enough(c.password), c.judged == PasswordRule::Length::long_enough);
  }
}

// Two spellings of the same accented letter match, whereas letter case and a trailing space still
// count. Two empty fields are equal as strings and yet do not match, so an untouched form cannot
// pass as confirmed.
TEST(PasswordRule, AConfirmationMatchesUnderCanonicalEquivalenceOnly) {
  const QString composed = QStringLiteral("café au lait!");
  const QString decomposed = QStringLiteral("café au lait!");
  // `QString` compares code units, so this holds only while the literals are spelled differently.
  // If an editor normalised them to one form, the mixed rows would prove nothing, and the test
  // stops here instead.
  ASSERT_NE(composed, decomposed);
  struct Case {
    const char* name;
    QString password;
    QString confirmation;
    bool matches;
  } const cases[] = {
      {"the same text", composed, composed, true},
      {"composed against decomposed", composed, decomposed, true},
      {"decomposed against composed", decomposed, composed, true},
      {"another letter case", QStringLiteral("Password1234"), QStringLiteral("password1234"), false},
      {"a trailing space", composed, composed + QLatin1Char(' '), false},
      {"an empty confirmation", composed, QString(), false},
      {"both empty", QString(), QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PasswordRule::matches(c.password, c.confirmation), c.matches);
  }
}

}  // namespace mw::test::sign_in_rules_tests
