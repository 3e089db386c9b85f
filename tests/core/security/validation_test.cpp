/*
 * Runs the input validators over tables of good and bad values and compares each outcome with the
 * exact message or returned text. Most results pass through one helper that folds success, a
 * refusal's text and a refusal of the wrong kind into a single string, so a table row needs just
 * one expected value. Several inputs break two rules at once, which pins the order of the checks
 * as well as the checks themselves. The tests share constants and small message builders but no
 * changing state, so they can run in any order.
 */
#include "core/security/validation.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace mw::security {
namespace {

// Comparisons with this pointer go through std::string, so they compare the characters and not the
// address.
constexpr const char* accepted = "<accepted>";

// The refusal's message, "<accepted>" for a success, or a marker naming the
// wrong kind, so one string comparison checks the whole outcome.
template <class T>
std::string outcome(const Result<T>& result) {
  // Success hides the returned value here, so tests that care about the value dereference the
  // result themselves.
  if (result) return accepted;
  // The kind is tested before the text is read, and the debug form is appended so that a failing
  // comparison shows which error came instead.
  if (result.error().kind() != ErrorKind::Validation) return "<wrong kind> " + result.error().debug();
  // The dereference relies on a Validation error carrying a text, which is why other kinds have
  // already returned.
  return *result.error().text();
}

// The count is in pieces, not bytes: a three-byte letter repeated 100 times gives 300 bytes. Zero
// times gives an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Both numbers are characters as a reader counts them, so 101 three-byte letters are reported as
// "got 101", not 303.
std::string length_message(std::string_view field, std::size_t max, std::size_t got) {
  return std::string(field) + " exceeds maximum length of " + std::to_string(max) + " characters (got " +
         std::to_string(got) + ")";
}

// ---- validate_string -------------------------------------------------------

const StringField all_fields[] = {note_name_field, directory_name_field, workspace_description_field, device_name_field,
                                  platform_field,  tag_name_field,       workspace_name_field};

// Every message says "characters", so every field counts what a reader sees
// as one: a letter of any script, a letter with its combining accent, a
// flag, whatever its bytes or code points.
TEST(ValidationStringTest, FieldLimitsCountUserPerceivedCharacters) {
  // The text must be exactly one user-perceived character, or the repeat counts below would no
  // longer equal the character counts.
  struct Letter {
    const char* name;
    std::string_view text;
  };
  // In UTF-8 the rows take 1, 2, 3, 4, 3 and 5 bytes, and the last two are made of 2 and 3 code
  // points. A count of bytes or of code points would therefore fail on some row.
  const Letter letters[] = {
      {"ASCII", "a"},
      {"two-byte letter", "\u00e9"},
      {"three-byte letter", "\u65e5"},
      {"four-byte letter", "\U00020000"},
      {"letter and combining accent", "e\u0301"},
      {"letter with two combining marks", "a\u0308\u0301"},
  };
  // Crossing the fields with the letters shows that no field has its own way of counting.
  for (const StringField& field : all_fields) {
    for (const Letter& letter : letters) {
      SCOPED_TRACE(std::string(field.name) + ", " + letter.name);
      // The limit is read from the field itself, so this loop still fits if a limit changes. The
      // literal limits further down do not follow it.
      const std::size_t max = field.max_length;
      EXPECT_EQ(outcome(validate_string(repeat(letter.text, max), field)), accepted);
      // The message must give the full count, max + 1, so counting cannot simply stop once the
      // limit is reached.
      EXPECT_EQ(outcome(validate_string(repeat(letter.text, max + 1), field)),
                length_message(field.name, max, max + 1));
    }
  }
  // The name checks count the same way, before the character rules.
  EXPECT_EQ(outcome(validate_tag_name(repeat("\u65e5", 100))), accepted);
  // These 101 letters take 303 bytes, yet the message says 101.
  EXPECT_EQ(outcome(validate_tag_name(repeat("\u65e5", 101))), length_message("tag name", 100, 101));
  // The "!" is not allowed in a tag, but the name has 149 + 1 = 150 characters, so the length is
  // reported and the bad character is not.
  EXPECT_EQ(outcome(validate_tag_name(repeat("a", 149) + "!")), length_message("tag name", 100, 150));
  EXPECT_EQ(outcome(validate_workspace_name(repeat("\u00fc", 100))), accepted);
  // The trailing blank counts: 100 letters and one space make 101, so the length is measured on
  // the untrimmed name.
  EXPECT_EQ(outcome(validate_workspace_name(repeat("\u00fc", 100) + " ")), length_message("workspace name", 100, 101));
  // A flag is one character of eight bytes, a family of joined emoji one of
  // twenty-five.
  const std::string flag = "\U0001F1E9\U0001F1EA";
  // Four emoji of four bytes and three joiners of three bytes give 16 + 9 = 25 bytes, in seven
  // code points.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  // The repeated flags form one run of 510 regional indicators, which has to be paired from its
  // start to give 255 characters.
  EXPECT_EQ(outcome(validate_string(repeat(flag, 255), note_name_field)), accepted);
  // The hundred families take 2500 bytes, which stays below the separate byte limit of 3200 for a
  // field of 100 characters.
  EXPECT_EQ(outcome(validate_string(repeat(family, 100), device_name_field)), accepted);
  // At 2525 bytes the size is still allowed, so it is the character count that refuses this value.
  EXPECT_EQ(outcome(validate_string(repeat(family, 101), device_name_field)), length_message("device name", 100, 101));
}

// A character may be many code points, but not without bound: a few
// characters heaped with combining marks are refused by their size.
TEST(ValidationStringTest, AFewCharactersOfHugeSizeAreRefusedByBytes) {
  // The byte limit that these cases pin is 32 bytes for each permitted character, so a limit of
  // 100 characters allows 3200 bytes and a limit of 3 allows 96.
  const std::string heaped = "a" + repeat("\u0301", 20);  // one character, 41 bytes
  EXPECT_EQ(outcome(validate_string(repeat(heaped, 2), tag_name_field)), accepted);
  // Eighty characters are within the tag limit of 100, which leaves the size as the one reason to
  // refuse.
  const std::string huge = repeat(heaped, 80);  // 80 characters, 3280 bytes
  // This refusal has its own wording, "maximum size" in bytes, so it cannot be confused with the
  // character message.
  EXPECT_EQ(outcome(validate_string(huge, tag_name_field)), "tag name exceeds maximum size of 3200 bytes (got 3280)");
  // The helper answers true for either reason. Here the 3280 bytes exceed 100 * 32 while the
  // character count is within the limit.
  EXPECT_TRUE(exceeds_character_limit(huge, 100));
  EXPECT_FALSE(exceeds_character_limit(repeat(heaped, 2), 3));  // 82 bytes, at most 96
  // Three characters are exactly the limit, but 3 * 41 = 123 bytes is more than 96.
  EXPECT_TRUE(exceeds_character_limit(repeat(heaped, 3), 3));   // 123 bytes
  // Four bytes are far below 96, so here the character count decides.
  EXPECT_TRUE(exceeds_character_limit("abcd", 3));
  EXPECT_FALSE(exceeds_character_limit("\u65e5\u65e5\u65e5", 3));
}

// Rows that break two rules pin these orders: null byte before length, UTF-8 before emptiness,
// emptiness before length, and length before control characters. Moving a check in the validator
// changes which message the user gets.
TEST(ValidationStringTest, ChecksRunInOrderAndTheFirstFailureDecides) {
  // The value is a std::string because some rows hold a NUL, which would end a plain C string.
  struct Case {
    const char* label;
    std::string value;
    StringField field;
    std::string expected;
  };
  // The explicit length 3 keeps the NUL inside "a\0b"; without it the string would stop after "a".
  // In the row for length before control characters, the control character itself counts, which
  // gives 255 + 1 = 256.
  const Case cases[] = {
      {"null byte, also where control characters are allowed", std::string("a\0b", 3), workspace_description_field,
       "workspace description contains null byte"},
      {"null byte before length", std::string(300, 'a') + std::string(1, '\0'), note_name_field,
       "note name contains null byte"},
      {"invalid UTF-8 before emptiness", "  \xff  ", note_name_field, "note name is not valid UTF-8"},
      {"empty", "", note_name_field, "note name cannot be empty"},
      {"ASCII blanks only", "   ", tag_name_field, "tag name cannot be empty"},
      {"blanks of other scripts only", "\u3000\u00a0\u2003\u1680\u2028", directory_name_field,
       "directory name cannot be empty"},
      {"NEL is white space and is trimmed before the control test", "\u0085", note_name_field,
       "note name cannot be empty"},
      {"emptiness before length", std::string(300, ' '), note_name_field, "note name cannot be empty"},
      {"length before control characters", std::string(255, 'a') + "\x01", note_name_field,
       length_message("note name", 255, 256)},
      {"zero-width space is no white space", "\u200b", note_name_field, accepted},
      {"empty description has minimum 0", "", workspace_description_field, accepted},
      {"TAB, LF and CR are allowed", "a\tb\nc\rd", note_name_field, accepted},
      {"U+00A0 is no control character", "a\u00a0b", device_name_field, accepted},
  };
  // The label goes into the trace because several rows expect the same message and could not be
  // told apart by it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(outcome(validate_string(c.value, c.field)), c.expected);
  }
}

// The same value is given to fields that forbid control characters and to the description, which
// permits them, so the difference must come from the field.
TEST(ValidationStringTest, ControlCharactersAreRefusedUnlessAllowed) {
  // 1, 11, 31, 127, 128 and 159: both ends of both control ranges.
  for (const char* control : {"\x01", "\x0b", "\x1f", "\x7f", "\u0080", "\u009f"}) {
    // The parts are joined at run time because a hexadecimal escape takes as many digits as
    // follow: written as one literal, "\x01end" would swallow the "e". The control character sits
    // in the middle so that trimming cannot remove it.
    const std::string value = std::string("name") + control + "end";
    SCOPED_TRACE(value);
    EXPECT_EQ(outcome(validate_string(value, note_name_field)), "note name contains invalid control characters");
    EXPECT_EQ(outcome(validate_string(value, platform_field)), "platform contains invalid control characters");
    EXPECT_EQ(outcome(validate_string(value, workspace_description_field)), accepted);
  }
}

// Allowing control characters must not relax the encoding check, so both kinds of field are tried
// with each value.
TEST(ValidationStringTest, IllFormedUtf8IsRefusedEvenWhereControlCharactersAreAllowed) {
  // In order: a byte that never occurs in UTF-8, a truncated sequence, an overlong form of "/", an
  // encoded surrogate, a code point above U+10FFFF and a lone continuation byte.
  const char* ill_formed[] = {"a\xff", "\xe6\x97", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"};
  for (const char* value : ill_formed) {
    // PrintToString escapes the bytes, so the trace stays readable although the value is not valid
    // text.
    SCOPED_TRACE(testing::PrintToString(value));
    EXPECT_EQ(outcome(validate_string(value, note_name_field)), "note name is not valid UTF-8");
    EXPECT_EQ(outcome(validate_string(value, workspace_description_field)), "workspace description is not valid UTF-8");
  }
}

TEST(ValidationStringTest, ReturnsTheValueUntrimmedAndMeasuresTheMinimumAfterTrimming) {
  // The padding mixes ASCII blanks, a tab and U+3000, so any trimming of the returned value would
  // show.
  auto padded = validate_string("  \u3000padded name\t ", note_name_field);
  // A fatal check, because the next line dereferences the result.
  ASSERT_TRUE(padded) << padded.error();
  EXPECT_EQ(*padded, "  \u3000padded name\t ");

  // The minimum counts bytes of the trimmed text; its message ignores the
  // minimum's value.
  EXPECT_EQ(outcome(validate_string(" \u00e9 ", "code", 2, 10, false)), accepted);
  // The text has five bytes as given but one after trimming, which is below the minimum of 2. The
  // accented letter above passes the same minimum since its single character takes two bytes.
  EXPECT_EQ(outcome(validate_string("  a  ", "code", 2, 10, false)), "code cannot be empty");
}

// ---- tag and workspace names -----------------------------------------------

enum class NameKind { Tag, Workspace };

// The prefix is counted in user-perceived characters, and a count beyond the end gives the whole
// text.
TEST(ValidationStringTest, APrefixOfCharactersNeverSplitsOne) {
  struct Case {
    std::string text;
    std::size_t count;
    std::string prefix;
  };
  const std::string e_acute = "e\xCC\x81";                                    // e and a combining acute
  const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // woman, ZWJ, girl
  // In the row with two accented letters and "x", a count of 2 must return six bytes. Cutting by
  // code points would return one letter with its accent, and cutting by bytes would split the
  // accent.
  const std::vector<Case> cases = {
      {"Deploy now?", 6, "Deploy"},
      {"Deploy", 10, "Deploy"},
      {"abc", 0, ""},
      {"", 3, ""},
      {e_acute + e_acute + "x", 2, e_acute + e_acute},
      {family + "!", 1, family},
  };
  for (const auto& test : cases) {
    const std::string prefix = first_grapheme_clusters(test.text, test.count);
    EXPECT_EQ(prefix, test.prefix) << test.text << " " << test.count;
    // The prefix must hold the smaller of the count asked for and the count present: "Deploy" with
    // 10 gives min(10, 6) = 6.
    EXPECT_EQ(count_grapheme_clusters(prefix), std::min(test.count, count_grapheme_clusters(test.text)));
  }
}

// Tags and workspace names differ in one allowed character, the ASCII space. Blanks such as U+3000
// and U+00A0 are refused inside both.
TEST(ValidationNameTest, CharacterRules) {
  const std::string tag_rule = "': only alphanumeric, hyphen, and underscore allowed";
  const std::string ws_rule = "': only alphanumeric, hyphen, underscore, and space allowed";
  // The argument is the offending character alone, as it should appear between the quotes of the
  // message.
  auto tag_bad = [&](std::string c) { return "tag name contains invalid character '" + c + tag_rule; };
  auto ws_bad = [&](std::string c) { return "workspace name contains invalid character '" + c + ws_rule; };
  struct Case {
    NameKind kind;
    std::string name;
    std::string expected;
  };
  // The first bad character is the one quoted, so "a!b?" names "!". A tab passes the control check
  // and is then refused as an invalid character, while "\x01" fails the control check first and
  // gets that message.
  const Case cases[] = {
      {NameKind::Tag, "rust-lang_2024", accepted},
      {NameKind::Tag, "\u00dcn\u00efc\u00f8d\u00e9", accepted},
      {NameKind::Tag, "\u65e5\u672c\u8a9e", accepted},
      {NameKind::Tag, "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac", accepted},
      // A spacing mark and a combining mark that both carry Alphabetic.
      {NameKind::Tag, "\u0915\u093f", accepted},
      {NameKind::Tag, "\u03b1\u0345", accepted},
      // Numbers of other scripts: Nd, Nl and No.
      {NameKind::Tag, "\u0663\u0664", accepted},
      {NameKind::Tag, "\u216b", accepted},
      {NameKind::Tag, "\u00bd\u00b2", accepted},
      // A combining mark without Alphabetic is quoted by itself.
      {NameKind::Tag, "e\u0301", tag_bad("\u0301")},
      {NameKind::Tag, "a!b?", tag_bad("!")},
      {NameKind::Tag, "a.b", tag_bad(".")},
      {NameKind::Tag, "a b", tag_bad(" ")},
      {NameKind::Tag, "a\tb", tag_bad("\t")},
      {NameKind::Tag, "\u200bx", tag_bad("\u200b")},
      {NameKind::Tag, "ok\U0001f600", tag_bad("\U0001f600")},
      {NameKind::Tag, std::string("a\0b", 3), "tag name contains null byte"},
      {NameKind::Tag, " \u3000 ", "tag name cannot be empty"},
      {NameKind::Workspace, "a b", accepted},
      {NameKind::Workspace, "  Team Notes  ", accepted},
      {NameKind::Workspace, "caf\u00e9-2_x", accepted},
      {NameKind::Workspace, "a\u3000b", ws_bad("\u3000")},
      {NameKind::Workspace, "a\u00a0b", ws_bad("\u00a0")},
      {NameKind::Workspace, "a/b", ws_bad("/")},
      {NameKind::Workspace, "   ", "workspace name cannot be empty"},
      {NameKind::Workspace, "a\x01", "workspace name contains invalid control characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    auto result = c.kind == NameKind::Tag ? validate_tag_name(c.name) : validate_workspace_name(c.name);
    EXPECT_EQ(outcome(result), c.expected);
    // An accepted name comes back unchanged, so "  Team Notes  " keeps its outer blanks.
    if (result) {
      EXPECT_EQ(*result, c.name);
    }
  }
}

// ---- note content ----------------------------------------------------------

TEST(ValidationNoteContentTest, LimitIsInclusiveAndNamedInTheMessage) {
  // Unlike the field messages, this one counts bytes and does not say how many were given.
  const std::string limit_message = "note content exceeds maximum length of 10000000 bytes";
  std::string content(10'000'000, 'a');
  auto exact = validate_note_content(content);
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_EQ(exact->size(), 10'000'000u);

  // A copy is changed here so that the content of exactly the limit is still there for the last
  // case.
  std::string over = content + "b";
  EXPECT_EQ(outcome(validate_note_content(over)), limit_message);
  // The text now has a NUL and is one byte too long. The length message must still win, so the
  // size is tested before the content is scanned.
  over.back() = '\0';
  EXPECT_EQ(outcome(validate_note_content(over)), limit_message);

  // One two-byte character at the end crosses the limit by one byte.
  content.pop_back();
  // Removing one byte and adding two gives 9,999,999 + 2 = 10,000,001 bytes but only 10,000,000
  // characters, so a limit counted in characters would let this through.
  content += "\u00e9";
  ASSERT_EQ(content.size(), 10'000'001u);
  EXPECT_EQ(outcome(validate_note_content(content)), limit_message);
}

TEST(ValidationNoteContentTest, ContentRules) {
  struct Case {
    std::string content;
    std::string expected;
  };
  // Offsets are bytes counted from zero: "before" fills 0 to 5, so its NUL is at 6, and "caf" puts
  // the cut-off sequence at 3. In the last row the surrogate starts at 1 and the NUL is at 4, so
  // the surrogate is named. Control characters other than NUL are accepted.
  const Case cases[] = {
      {"", accepted},
      {"# Title\n\tbody \x01\x0b\x7f\u0085\r\n", accepted},
      {std::string("before\0after", 12), "note content holds a NUL byte at offset 6"},
      {"caf\xc3", "note content is not valid UTF-8 at byte 3"},
      // The first fault is named, whichever kind it is.
      {std::string("\0\xff", 2), "note content holds a NUL byte at offset 0"},
      {std::string("a\xed\xa0\x80\0", 5), "note content is not valid UTF-8 at byte 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    auto result = validate_note_content(c.content);
    EXPECT_EQ(outcome(result), c.expected);
    // Accepted content must be returned byte for byte, including its mixed line ends.
    if (result) {
      EXPECT_EQ(*result, c.content);
    }
  }
}

// ---- UUIDs -----------------------------------------------------------------

constexpr const char* canonical = "550e8400-e29b-41d4-a716-446655440000";

// The sample id is fixed wording of the message; only the quoted part after "got" depends on the
// input.
std::string uuid_message(std::string_view input) {
  return "invalid UUID format: expected format like '550e8400-e29b-41d4-a716-446655440000', got '" +
         std::string(input) + "'";
}

TEST(ValidationUuidTest, AcceptedFormsGiveTheCanonicalText) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Hyphens may be left out in the bare form, while the braced and URN forms are accepted with
  // hyphens. Letter case is free in the digits and in the URN prefix, and the result is lower case
  // with hyphens.
  const Case cases[] = {
      {canonical, canonical},
      {"550E8400-E29B-41D4-A716-446655440000", canonical},
      {"550E8400E29B41D4A716446655440000", canonical},
      {"550e8400e29b41d4a716446655440000", canonical},
      {"{550E8400-E29B-41D4-A716-446655440000}", canonical},
      {"URN:UUID:550E8400-E29B-41D4-A716-446655440000", canonical},
      {"Urn:uuId:550e8400-E29B-41d4-a716-446655440000", canonical},
      {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000"},
      {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "ffffffff-ffff-ffff-ffff-ffffffffffff"},
      // Version and variant bits are not looked at.
      {"550e8400-e29b-f1d4-0716-446655440000", "550e8400-e29b-f1d4-0716-446655440000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto result = validate_uuid(c.input);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected);
    // The yes-or-no check has to agree with the full validation on the same spellings.
    EXPECT_TRUE(is_uuid(c.input));
  }
}

TEST(ValidationUuidTest, OnlyTheCheckMakesAnIdAndEverySpellingIsOneId) {
  // These hold at compile time: giving Uuid a constructor from raw text stops the build, so text
  // has to pass validate_uuid to become an id.
  static_assert(!std::is_constructible_v<Uuid, std::string>);
  static_assert(!std::is_constructible_v<Uuid, std::string_view>);
  static_assert(!std::is_constructible_v<Uuid, const char*>);
  static_assert(!std::is_convertible_v<std::string, Uuid>);

  auto lower = validate_uuid(canonical);
  auto upper = validate_uuid("550E8400-E29B-41D4-A716-446655440000");
  auto braced = validate_uuid("{550e8400-e29b-41d4-a716-446655440000}");
  // One fatal check guards the dereferences of all three results below.
  ASSERT_TRUE(lower && upper && braced);
  EXPECT_EQ(*lower, *upper);
  EXPECT_EQ(*upper, *braced);
  EXPECT_EQ(upper->text(), canonical);
  EXPECT_EQ(fmt::format("{}", *braced), canonical);
  // The set finds duplicates through the ordering of Uuid, so ordering as well as equality must
  // ignore how the id was spelled.
  EXPECT_EQ(std::set<Uuid>({*lower, *upper, *braced}).size(), 1u);
  EXPECT_EQ(Uuid{}.text(), "00000000-0000-0000-0000-000000000000");

  // A text one digit short is no id at all; nothing else makes it one.
  EXPECT_FALSE(validate_uuid("550e8400-e29b-41d4-a716-44665544000"));
}

TEST(ValidationUuidTest, OtherShapesAreRefusedQuotingTheInputAsGiven) {
  // Several rows have an accepted length but the wrong shape, for example 36 characters with a
  // hyphen out of place, so a length check alone would not refuse them. Blanks around an id are
  // not trimmed.
  const std::string refused[] = {
      "",
      std::string(" ") + canonical,
      std::string(canonical) + " ",
      std::string(canonical) + "\n",
      "550E8400-E29B-41D4-A716-44665544000G",
      "550e8400e-29b-41d4-a716-446655440000",  // hyphen one place late
      "550e8400-e29b-41d4-a716446655440000-",  // 36 characters, last hyphen moved
      "550e8400e29b41d4a716446655440000abcd",  // 36 hexadecimal digits
      "550e8400e29b41d4a71644665544000",       // 31 digits
      "550e8400e29b41d4a7164466554400000",     // 33 digits
      std::string("{") + canonical,
      std::string("(") + canonical + ")",
      std::string("{") + canonical + "]",
      "{550e8400e29b41d4a716446655440000}",
      "urn:uuid:550e8400e29b41d4a716446655440000",
      std::string("uuid:urn:") + canonical,
      std::string("urn:uuid:{") + canonical + "}",
      "+50e8400-e29b-41d4-a716-446655440000",
      "0x550e8400e29b41d4a716446655440000",
      "550e8400-e29b-41d4-a716-4466554400\u00e9",   // 36 bytes, one of them not hex
      "550e8400-e29b-41d4-a716-44665544000\uff10",  // fullwidth digit zero
  };
  for (const std::string& input : refused) {
    SCOPED_TRACE(testing::PrintToString(input));
    // The message quotes the input unchanged, with its blanks, line feed or brackets.
    EXPECT_EQ(outcome(validate_uuid(input)), uuid_message(input));
    EXPECT_FALSE(is_uuid(input));
  }
}

TEST(ValidationUuidTest, ErrorTextIsValidationAndStaysTextForIllFormedInput) {
  // The leading blank is the only thing wrong with this id. The display form puts "validation
  // error: " in front of the text that the helper compares elsewhere.
  auto blank = validate_uuid(" 550E8400-E29B-41D4-A716-446655440000");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().display(),
            "validation error: invalid UUID format: expected format like "
            "'550e8400-e29b-41d4-a716-446655440000', got ' 550E8400-E29B-41D4-A716-446655440000'");
  // The ill-formed byte is replaced by U+FFFD in the message, which keeps the message valid UTF-8.
  EXPECT_EQ(outcome(validate_uuid("550e8400-e29b-41d4-a716-44665544000\xff")),
            uuid_message("550e8400-e29b-41d4-a716-44665544000\ufffd"));
}

TEST(ValidationPostgrestTest, JoinsCanonicalIdsOrReturnsTheFirstError) {
  // The inputs use two accepted spellings, so the joined text also shows that each id is rewritten
  // to its canonical form.
  const std::vector<std::string> two = {"550E8400-E29B-41D4-A716-446655440000",
                                        "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}"};
  auto joined = encode_postgrest_in_values(two);
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_EQ(*joined, "550e8400-e29b-41d4-a716-446655440000,6ba7b810-9dad-11d1-80b4-00c04fd430c8");

  const std::vector<std::string> one = {"urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8"};
  EXPECT_EQ(encode_postgrest_in_values(one).value_or("<error>"), "6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  // An empty list is a success with empty text, which value_or tells apart from a refusal.
  EXPECT_EQ(encode_postgrest_in_values({}).value_or("<error>"), "");

  // Two entries are bad and the earlier one is reported; the valid first entry is not returned as
  // a partial result.
  const std::vector<std::string> bad = {canonical, "not-a-uuid", "also bad"};
  EXPECT_EQ(outcome(encode_postgrest_in_values(bad)), uuid_message("not-a-uuid"));
  // A value that would break out of the filter is refused, not joined.
  const std::vector<std::string> injected = {std::string(canonical) + "),id.neq.(x"};
  // The first 36 characters are a valid id, so a check that stopped there would let the rest into
  // the filter.
  EXPECT_EQ(outcome(encode_postgrest_in_values(injected)), uuid_message(injected[0]));
}

// ---- paths -----------------------------------------------------------------

TEST(ValidationPathTest, NormalisesToNfc) {
  struct Case {
    const char* label;
    std::string path;
    std::string expected;
  };
  // The two marks in the ordering row are sorted by combining class, dot below before circumflex,
  // and then compose into one letter. A truncated sequence becomes one U+FFFD, not one for each
  // byte. The split literals end a hexadecimal escape, which would otherwise take the "b" after
  // "\xff" as a digit.
  const Case cases[] = {
      {"decomposed accent composes", "notes/Cafe\u0301.md", "notes/Caf\u00e9.md"},
      {"canonical ordering of marks", "/n/a\u0302\u0323", "/n/\u1ead"},
      {"marks already ordered", "/n/a\u0323\u0302", "/n/\u1ead"},
      {"Hangul jamo compose", "\u1100\u1161.md", "\uac00.md"},
      {"canonical singleton", "\u212b.md", "\u00c5.md"},
      {"composition exclusion decomposes", "\u0958", "\u0915\u093c"},
      {"ligature is a compatibility character", "/x/\ufb01le.md", "/x/\ufb01le.md"},
      {"circled digit stays", "\u2460.md", "\u2460.md"},
      {"already NFC", "/home/\u00fcber/\u65e5\u672c.md", "/home/\u00fcber/\u65e5\u672c.md"},
      {"empty", "", ""},
      {"invalid byte replaced",
       "a\xff"
       "b",
       "a\ufffd"
       "b"},
      {"truncated sequence replaced",
       "\xe6\x97"
       "x",
       "\ufffd"
       "x"},
      {"invalid byte next to a decomposed accent", "e\u0301\xff", "\u00e9\ufffd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The function returns plain text and has no refusal: ill-formed bytes are replaced instead.
    EXPECT_EQ(normalize_path_unicode(c.path), c.expected);
  }
}

TEST(ValidationPathTest, LongPathsThatGrowOrShrinkAreNormalisedWhole) {
  // Each piece shrinks from four bytes to three, 20,000 to 15,000 in all. The next case grows from
  // 9,000 to 18,000 bytes, so an output buffer of the input's size would not be enough.
  EXPECT_EQ(normalize_path_unicode(repeat("e\u0301/", 5000)), repeat("\u00e9/", 5000));
  EXPECT_EQ(normalize_path_unicode(repeat("\u0958", 3000)), repeat("\u0915\u093c", 3000));
  // Two spellings of one directory name must give the same path, or one file could be known under
  // two names.
  EXPECT_EQ(normalize_path_unicode("d/" + repeat("\u00e9", 10) + "/n.md"),
            normalize_path_unicode("d/" + repeat("e\u0301", 10) + "/n.md"));
}

// ---- HTML-comment ids ------------------------------------------------------

TEST(ValidationHtmlCommentIdTest, LengthLimitIsInclusive) {
  struct Case {
    std::size_t length;
    std::string expected;
  };
  // Zero passes because this check looks at the length alone. The function takes a number and not
  // a text, so SIZE_MAX can be tried without allocating anything.
  const Case cases[] = {
      {0, accepted},
      {36, accepted},
      {37, "HTML comment ID exceeds maximum length of 36 characters (got 37): IDs must be valid UUIDs"},
      {SIZE_MAX, "HTML comment ID exceeds maximum length of 36 characters (got " + std::to_string(SIZE_MAX) +
                     "): IDs must be valid UUIDs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(outcome(validate_html_comment_id_length(c.length)), c.expected);
  }
}

}  // namespace
}  // namespace mw::security
