// The JSON reading machinery under the records: syntax failures, positions,
// paths, nesting, number kinds and the differences of the buffered path.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/note.hpp"
#include "core/data/user_settings.hpp"

namespace mw::json {
namespace {

// One text that must fail. The whole rendered error is compared, so a row fixes the path, the
// message and the position together.
struct TextCase {
  std::string name;
  std::string input;
  std::string expected;  // ReadError::to_string()
};

// T cannot be deduced from the input and has to be named by the caller. The same text fails
// differently for different types, as the path and the expected kind come from T.
template <class T>
std::string failure_text(std::string_view input) {
  auto result = read<T>(input);
  // A marker that equals no expected text, so an unexpected success shows up as an ordinary
  // mismatch.
  if (result) return "(read succeeded)";
  return result.error().to_string();
}

// For example nested(3) is three opening and three closing brackets: arrays inside each other with
// nothing in the innermost.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Columns count bytes from 1. At the end of the text the column is that of the last byte, so an
// empty text gives column 0. A number out of range is placed at its first digit, column 18 after
// the 17 bytes of the key and colon. The path names a key from the moment it is read until its
// value is complete, so a missing colon is reported under theme but a missing comma is not. The
// row with a NUL passes its length, since the byte would otherwise end the literal.
TEST(JsonText, SyntaxFailuresNameTheFaultAndWhereItWasFound) {
  // UserSettings has no required key, so only the syntax can fail.
  const std::vector<TextCase> cases = {
      {"empty text", "", "EOF while parsing a value at line 1 column 0"},
      {"only white space", "  \n ", "EOF while parsing a value at line 2 column 1"},
      {"object never closed", "{", "EOF while parsing an object at line 1 column 1"},
      {"object ends after a key", R"({"theme")", "theme: EOF while parsing an object at line 1 column 8"},
      {"value missing after colon", R"({"theme":)", "theme: EOF while parsing a value at line 1 column 9"},
      {"string never closed", R"({"theme":"ab)", "theme: EOF while parsing a string at line 1 column 12"},
      {"trailing comma in object", R"({"theme":"a",})", "trailing comma at line 1 column 14"},
      {"missing colon", R"({"theme" "a"})", "theme: expected `:` at line 1 column 10"},
      {"missing comma", R"({"theme":"a" "b"})", "expected `,` or `}` at line 1 column 14"},
      {"key is not a string", R"({theme:1})", "key must be a string at line 1 column 2"},
      {"bare word", "{\"theme\":x}", "theme: expected value at line 1 column 10"},
      {"misspelt literal", "{\"theme\":nul}", "theme: expected ident at line 1 column 13"},
      {"characters after the value", R"({"theme":"a"} x)", "trailing characters at line 1 column 15"},
      {"second value", R"({} {})", "trailing characters at line 1 column 4"},
      {"nul byte after the value", std::string("{}\0", 3), "trailing characters at line 1 column 3"},
      {"control character in a string", "{\"theme\":\"a\x01\"}",
       "theme: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
      {"invalid UTF-8 in a string", "{\"theme\":\"\xff\"}", "theme: invalid unicode code point at line 1 column 11"},
      {"number too large for any kind", R"({"terminal_size":1e400})",
       "terminal_size: number out of range at line 1 column 18"},
      {"number past the largest double", R"({"terminal_size":10e308})",
       "terminal_size: number out of range at line 1 column 18"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_text<UserSettings>(c.input), c.expected);
  }
}

// The category does not appear in the rendered text, so it needs checks of its own. The first
// input also lacks required keys, but the fault in its syntax is what gets reported.
TEST(JsonText, SyntaxFailuresAreCategorisedAsSyntax) {
  auto result = read<Directory>(R"({"id":"a",})");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().category, ReadErrorCategory::Syntax);
  auto data = read<Directory>(R"({"id":1})");
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().category, ReadErrorCategory::Data);
}

TEST(JsonText, DataFailuresArePositionedAtTheValueThatFailed) {
  // A scalar is placed at its last byte: the string 5 ends at column 17. A bracket has not been
  // consumed yet, so the array is placed at column 14, the colon before it. In the row with
  // sort_order twice, the null itself fails at column 18 and the repeat is never reached: the key
  // may be absent but not null. When several keys are missing, the first in declaration order is
  // named.
  const std::vector<TextCase> cases = {
      {"number for a text", R"({"id":1})", "id: invalid type: integer `1`, expected a string at line 1 column 7"},
      {"string for an integer", R"({"sort_order":"5"})",
       "sort_order: invalid type: string \"5\", expected i64 at line 1 column 17"},
      // An opening bracket is judged before it is consumed.
      {"array for an integer", R"({"sort_order":[1]})",
       "sort_order: invalid type: sequence, expected i64 at line 1 column 14"},
      {"object for a text", R"({"name":{}})", "name: invalid type: map, expected a string at line 1 column 8"},
      {"across lines", "{\n  \"id\": 1\n}", "id: invalid type: integer `1`, expected a string at line 2 column 9"},
      {"missing key at the closing brace", R"({"id":"a"})", "missing field `parent_id` at line 1 column 10"},
      {"repeated key right after it", R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {"repeated key whose first value was null", R"({"sort_order":null,"sort_order":1})",
       "sort_order: invalid type: null, expected i64 at line 1 column 18"},
      {"record given as a string", R"("dir")", "invalid type: string \"dir\", expected struct Directory at line 1 column 5"},
      {"record given as null", "null", "invalid type: null, expected struct Directory at line 1 column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_text<Directory>(c.input), c.expected);
  }
}

// The answer must not depend on what follows the first fault: the 5 at column 7 is reported
// although the syntax breaks at column 10.
TEST(JsonText, FirstFailureInTextOrderWins) {
  // The bad value comes before the malformed rest, so it is reported.
  EXPECT_EQ(failure_text<Directory>(R"({"id":5, garbage)"),
            "id: invalid type: integer `5`, expected a string at line 1 column 7");
  // A repeated key is found before the missing one, which only the end of the
  // object reveals.
  EXPECT_EQ(failure_text<Directory>(R"({"id":"a","id":"a"})"), "duplicate field `id` at line 1 column 14");
}

TEST(JsonText, PathsNameKeysAndPositions) {
  // This text is 71 bytes long, which the columns below build on: the opening bracket, these
  // bytes, a comma and the seven bytes up to the 5 make 80. It leaves out sort_order, which shows
  // that this field has a default.
  const std::string good = R"({"id":"a","parent_id":"p","name":"n","created_at":"c","updated_at":"u"})";
  EXPECT_EQ(failure_text<std::vector<Directory>>("[" + good + R"(,{"id":5}])"),
            "[1].id: invalid type: integer `5`, expected a string at line 1 column 80");
  // A record in array form has no keys to name, so the path gives the place inside it: [1][2] is
  // the third value of the second record.
  EXPECT_EQ(failure_text<std::vector<Directory>>("[" + good + ",[\"a\",\"b\",3]]"),
            "[1][2]: invalid type: integer `3`, expected a string at line 1 column 83");
  // A syntax fault inside a skipped value names the unknown key.
  EXPECT_EQ(failure_text<Directory>(R"({"extra":[1,2,}])"), "extra: trailing comma at line 1 column 15");
}

// A path deeper than a reader keeps in place is named whole, and so is the
// path of a failure met after a deep value was read.
TEST(JsonText, DeepPathsAreNamedWhole) {
  using Deep = std::vector<std::vector<std::vector<std::vector<std::vector<
      std::vector<std::vector<std::vector<std::vector<std::vector<std::int64_t>>>>>>>>>>;
  // Deep is ten vectors deep, matching the ten brackets, and the list around it adds an eleventh
  // step to the path. The two values inside move the innermost position on to 1, which must not
  // leak into later paths.
  const std::string deep_one = std::string(10, '[') + "1,1" + std::string(10, ']');
  const std::string deep_text = std::string(10, '[') + R"("x")" + std::string(10, ']');
  std::string tens;
  for (int i = 0; i < 10; ++i) tens += "[0]";
  EXPECT_EQ(failure_text<std::vector<Deep>>("[" + deep_text + "]"),
            "[0]" + tens + R"(: invalid type: string "x", expected i64 at line 1 column 14)");
  // Nine brackets here, as the tenth level is opened twice: once for the good value and once for
  // the bad one.
  const std::string second_of_two = std::string(9, '[') + R"([1],["x"])" + std::string(9, ']');
  // Eight of the ten inner steps stay at 0, which is 24 characters of tens. The ninth is 1 for the
  // second innermost array and the tenth 0 for its first value.
  EXPECT_EQ(failure_text<std::vector<Deep>>("[" + deep_one + "," + second_of_two + "]"),
            "[1]" + tens.substr(0, 24) + R"([1][0]: invalid type: string "x", expected i64 at line 1 column 42)");
  // After two deep values have been read, the path must be back to a single step.
  EXPECT_EQ(failure_text<std::vector<Deep>>("[" + deep_one + "," + deep_one + ",true]"),
            "[2]: invalid type: boolean `true`, expected a sequence at line 1 column 53");
}

TEST(JsonText, NestingLimitAppliesAlsoInsideSkippedValues) {
  // A short nested text first, to show that brackets as such are accepted by a type that asks for
  // them.
  EXPECT_TRUE(read<std::vector<std::vector<std::int64_t>>>("[[]]"));
  // 127 open containers are fine, the 128th is refused.
  const std::string ok = R"({"id":"a","parent_id":"p","name":"n","created_at":"c","updated_at":"u","x":)" +
                         nested(126) + "}";
  // The object itself is the first container, so 126 arrays inside it make 127. The key x is
  // unknown, so this depth is reached only while skipping.
  EXPECT_TRUE(read<Directory>(ok)) << failure_text<Directory>(ok);
  const std::string deep = R"({"x":)" + nested(127) + "}";
  // The 127th bracket after the five bytes of `{"x":` opens the 128th container.
  EXPECT_EQ(failure_text<Directory>(deep), "x: recursion limit exceeded at line 1 column 132");
  // The depth beyond the limit makes no difference: 200 arrays stop at the same byte as 127, since
  // reading ends at the first bracket over it.
  EXPECT_EQ(failure_text<UserSettings>(R"({"y":)" + nested(200) + "}"), "y: recursion limit exceeded at line 1 column 132");
}

TEST(JsonText, EscapedKeysMatchTheKeyTheySpell) {
  auto dir = read<Directory>(R"({"\u0069d":"a","parent_id":"p","name":"n","created_at":"c","updated_at":"u"})");
  ASSERT_TRUE(dir) << dir.error().to_string();
  EXPECT_EQ(dir->id, "a");
}

// A lone surrogate escape names no character: stored, it would be bytes
// that are no UTF-8, and every later answer holding them would fail.
TEST(JsonText, LoneSurrogateEscapesAreRefusedAsText) {
  // The position is the backslash of the escape that has no partner, not the end of the string. In
  // the row with a pair, the quote is column 10, and the escaped backslash, the u, the pair and
  // the newline escape take columns 11 to 27, so the fault is at 28. A faulty key has no path, as
  // it is not yet a key, and skipped values are checked as strictly as stored ones.
  const std::vector<TextCase> cases = {
      {"leading surrogate at the end", R"({"theme":"a\ud800"})",
       "theme: lone leading surrogate in hex escape at line 1 column 12"},
      {"leading surrogate before a character", R"({"theme":"\uD800x"})",
       "theme: lone leading surrogate in hex escape at line 1 column 11"},
      {"two leading surrogates", R"({"theme":"\ud800\ud800"})",
       "theme: lone leading surrogate in hex escape at line 1 column 11"},
      {"trailing surrogate alone", R"({"theme":"\udc00"})",
       "theme: lone trailing surrogate in hex escape at line 1 column 11"},
      {"trailing surrogate after a pair and escapes", R"({"theme":"\\u\ud83d\ude00\n\uDFFF!"})",
       "theme: lone trailing surrogate in hex escape at line 1 column 28"},
      {"trailing surrogate in a key", R"({"\udc00":1})", "lone trailing surrogate in hex escape at line 1 column 3"},
      {"trailing surrogate in a skipped value", R"({"other":["x","\udfff"]})",
       "other: lone trailing surrogate in hex escape at line 1 column 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failure_text<UserSettings>(c.input), c.expected);
    auto result = read<UserSettings>(c.input);
    ASSERT_FALSE(result);
    // The category is Syntax although the brackets and quotes are in order, so a caller sees
    // malformed JSON and not a wrong type.
    EXPECT_EQ(result.error().category, ReadErrorCategory::Syntax);
  }
  // A pair is one character, and an escaped backslash before "u" no escape.
  auto paired = read<UserSettings>(R"({"theme":"\ud83d\ude00 \\udc00"})");
  ASSERT_TRUE(paired) << paired.error().to_string();
  EXPECT_EQ(paired->theme, "\xF0\x9F\x98\x80 \\udc00");
}

// A text that ends just after a lead byte (or inside its sequence) has its
// string refused at that byte, at every length, in a value, a key or
// after an escape, plain or wiped: the bytes the lead byte announced were
// never there to be read or written.
TEST(JsonText, ASequenceCutAtTheEndIsRefusedWhereItBegins) {
  // Each possible cut of a two-, three- and four-byte sequence, from the lead byte alone to one
  // byte short of complete.
  const std::vector<std::string> cuts = {"\xC3", "\xE2", "\xE2\x82", "\xF0", "\xF0\x9F", "\xF0\x9F\x98"};
  const std::vector<std::pair<std::string, std::string>> shapes = {
      // before the run of letters, and the key the failure is under
      {R"({"theme":")", "theme: "},
      {R"({"theme":"x",")", ""},
      {R"({"theme":"\n\u00e9)", "theme: "},
  };
  for (const std::string& cut : cuts) {
    for (const auto& [before, path] : shapes) {
      // The letters push the cut through 120 successive places, so it also falls on each side of
      // any boundary at which a scan by blocks shorter than that would change over.
      for (std::size_t run = 0; run < 120; ++run) {
        const std::string text = before + std::string(run, 'a') + cut;
        SCOPED_TRACE(testing::PrintToString(text));
        // The column is that of the lead byte, even when one or two continuation bytes follow it.
        // With the first shape and no letters, ten bytes come before the cut and the column is 11.
        const std::string at = "at line 1 column " + std::to_string(before.size() + run + 1);
        EXPECT_EQ(failure_text<UserSettings>(text), path + "invalid unicode code point " + at);
        // The choice of memory must affect neither whether the text is refused nor where.
        for (const TapeMemory memory : {TapeMemory::Plain, TapeMemory::Wiped}) {
          const Tape tape = Tape::parse(text, memory);
          ASSERT_TRUE(tape.failure());
          // The text is a single line, so the offset in the tape and the column in the message are
          // the same number, both counting the lead byte itself.
          EXPECT_EQ(tape.failure()->offset, before.size() + run + 1);
        }
      }
    }
  }
}

// A tape's tokens, texts and failure, one line each.
std::string tape_text(const Tape& tape) {
  std::string out;
  for (const Token& token : tape.tokens()) {
    out += std::to_string(static_cast<int>(token.kind)) + " @" + std::to_string(token.end);
    if (token.kind == TokenKind::String || token.kind == TokenKind::Key) out += " \"" + std::string(tape.text_of(token)) + "\"";
    if (token.kind == TokenKind::BeginObject || token.kind == TokenKind::BeginArray) out += " ->" + std::to_string(token.link);
    // Signed and floating-point numbers are printed through number.u as well. The line serves to
    // compare two tapes and is not meant to show the value.
    if (token.kind == TokenKind::Unsigned || token.kind == TokenKind::Signed || token.kind == TokenKind::Float) {
      out += " #" + std::to_string(token.number.u);
    }
    out += "\n";
  }
  // Tokens read before a failure stay on the tape, so the failure comes as a last line after them
  // and both parts are compared.
  if (tape.failure()) out += tape.failure()->message + " @" + std::to_string(tape.failure()->offset) + "\n";
  return out;
}

// A caller that has checked a text's UTF-8 itself gets the very tape of an
// unchecked parse: the same texts, unescaped whatever runs before and after
// their escapes, the same numbers and the same failures.
TEST(JsonText, ATextCheckedBeforeReadsAsAnUncheckedOne) {
  // Forty plain bytes on either side of an escape, long enough for a copy that works in larger
  // blocks to come into play.
  const std::string run(40, 'r');
  // The failing rows list only the strings that were complete before the fault, so an unfinished
  // string adds nothing. The row with the NUL gives its length of 12, since a literal without it
  // would end at the first byte.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // a text, then the unescaped texts of its strings and keys in order
      {R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"read_note"}})",
       "jsonrpc|2.0|id|method|tools/call|params|name|read_note|"},
      {R"({"a\nb":")" + run + R"(\t)" + run + R"(\")" + run + R"(","n":-12.5e1,"m":18446744073709551615})",
       "a\nb|" + run + "\t" + run + "\"" + run + "|n|m|"},
      {R"(["\u00e9)" + run + R"(\ud83d\ude00)" + run + R"(","caf)" "\xC3\xA9 " + run + R"(\/x","\\",""])",
       "\xC3\xA9" + run + "\xF0\x9F\x98\x80" + run + "|caf\xC3\xA9 " + run + "/x|\\||"},
      {R"(["\u0000 nul", "x\"y", {"\u006B": [true, false, null, 0, -0, 1e400]}])",
       std::string("\0 nul|x\"y|k|", 12)},
      {R"({"theme":"\\u\ud83d\ude00\n\uDFFF!"})", "theme|"},
      {R"([")" + run + R"(\n\udc00"])", ""},
      {R"({"a":"b\n)" + run + R"(" 1})", "a|b\n" + run + "|"},
      {R"({"a":")" + run, "a|"},
      {"[\"a\tb\"]", ""},
  };
  for (const auto& [text, strings] : cases) {
    SCOPED_TRACE(text);
    const Tape unchecked = Tape::parse(text);
    // The third argument is a promise by the caller, which holds for these texts. It covers the
    // raw bytes only: a lone surrogate written as an escape is plain ASCII in the text, so the
    // parser still has to refuse it.
    const Tape checked = Tape::parse(text, TapeMemory::Plain, TextBytes::WellFormedUtf8);
    EXPECT_EQ(tape_text(checked), tape_text(unchecked));
    std::string read;
    for (const Token& token : checked.tokens()) {
      if (token.kind == TokenKind::String || token.kind == TokenKind::Key) read += std::string(checked.text_of(token)) + "|";
    }
    // Comparing the tapes alone would pass if both parses made the same mistake, so the strings
    // are also checked against literals.
    EXPECT_EQ(read, strings);
  }
}

TEST(JsonNumbers, KindsAndRangesAreKeptApart) {
  struct Case {
    std::string input;
    std::string expected;  // message, or "ok"
  };
  // A whole number is an integer only if it is written without point or exponent and fits 64 bits.
  // 2^63 fits unsigned and is an integer out of range for i64, while 2^64 fits neither kind and
  // becomes a float. So does -0, because no integer could keep its sign. 1e3 is refused although
  // its value is whole.
  const std::vector<Case> i64_cases = {
      {"-9223372036854775808", "ok"},
      {"9223372036854775807", "ok"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"1.0", "invalid type: floating point `1.0`, expected i64"},
      {"1e3", "invalid type: floating point `1000.0`, expected i64"},
      {"-0", "invalid type: floating point `-0.0`, expected i64"},
      {"18446744073709551616", "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {"true", "invalid type: boolean `true`, expected i64"},
  };
  for (const auto& c : i64_cases) {
    SCOPED_TRACE(c.input);
    auto value = read<std::int64_t>(c.input);
    EXPECT_EQ(value ? "ok" : value.error().message, c.expected);
  }
  // A negative number is an integer for u64 too, so the message speaks of its value and not its
  // type. Narrower types use the same wording, with their own name.
  EXPECT_EQ(read<std::uint64_t>("-1").error().message, "invalid value: integer `-1`, expected u64");
  EXPECT_EQ(*read<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(read<std::uint16_t>("65536").error().message, "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(*read<std::uint16_t>("65535"), 65535);
}

TEST(JsonNumbers, EveryNumberReadsAsItsNearestValue) {
  struct Case {
    std::string text;
    TokenKind kind;
    double value;  // Float only
  };
  // Numbers too small to hold become zero with their sign kept, which is no failure, unlike
  // numbers too large. 2.5e-324 lies just above half the smallest double and so rounds up to it.
  // -9223372036854775809 is one below the i64 range and becomes a float. For the last two rows the
  // value is not looked at.
  const std::vector<Case> cases = {
      {"0e-23", TokenKind::Float, 0.0},
      {"0e41", TokenKind::Float, 0.0},
      {"0.0e-30", TokenKind::Float, 0.0},
      {"-0E+7", TokenKind::Float, -0.0},
      {"0.000000000000000000000000000000000000000e-99999999999", TokenKind::Float, 0.0},
      {"1e-400", TokenKind::Float, 0.0},
      {"-1e-400", TokenKind::Float, -0.0},
      {"2.5e-324", TokenKind::Float, 4.9406564584124654e-324},
      {"2.2250738585072011e-308", TokenKind::Float, 2.2250738585072011e-308},
      {"0.1000000000000000055511151231257827021181583404541015625", TokenKind::Float, 0.1},
      {"1.7976931348623157e308", TokenKind::Float, 1.7976931348623157e308},
      {"123456789012345678901234567890", TokenKind::Float, 1.2345678901234568e29},
      {"-9223372036854775809", TokenKind::Float, -9223372036854775808.0},
      {"9007199254740993", TokenKind::Unsigned, 0},
      {"-9223372036854775808", TokenKind::Signed, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Tape tape = Tape::parse(c.text);
    ASSERT_FALSE(tape.failure()) << tape.failure()->message;
    ASSERT_EQ(tape.tokens().size(), 1u);
    const Token& token = tape.tokens().front();
    EXPECT_EQ(token.kind, c.kind);
    if (c.kind == TokenKind::Float) {
      EXPECT_EQ(token.number.f, c.value);
      // Needed besides the comparison, because 0.0 and -0.0 compare equal.
      EXPECT_EQ(std::signbit(token.number.f), std::signbit(c.value));
    }
  }
  // 2^53 + 1 has no exact double, so this would come out as 9007199254740992 if integers passed
  // through a float on the way.
  EXPECT_EQ(Tape::parse("9007199254740993").tokens().front().number.u, 9007199254740993u);
  EXPECT_EQ(Tape::parse("-9223372036854775808").tokens().front().number.i, INT64_MIN);
  // The largest double is about 1.797e308, so each of these lies beyond it. They must be refused
  // and not turned into infinity, which JSON cannot write.
  for (const char* too_large : {"10e308", "1.8e308", "-179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792e1"}) {
    SCOPED_TRACE(too_large);
    const Tape tape = Tape::parse(too_large);
    ASSERT_TRUE(tape.failure());
    EXPECT_EQ(tape.failure()->message, "number out of range");
  }
}

TEST(JsonNumbers, FloatsShowTheirShortestForm) {
  // Whole values keep a .0, so a float in a message is not taken for an integer. The switch to an
  // exponent lies between 1e15 and 1e16 for large values and between 0.001 and 1e-7 for small
  // ones. 0.1 + 0.2 shows 17 digits because fewer would read back as another double.
  const std::vector<std::pair<double, std::string>> cases = {
      {1.0, "1.0"},          {1.5, "1.5"},         {-2.5, "-2.5"},
      {0.001, "0.001"},      {1e-7, "1e-7"},       {2.5e-8, "2.5e-8"},
      {1e15, "1000000000000000.0"}, {1e16, "1e16"}, {1e300, "1e300"},
      {0.1 + 0.2, "0.30000000000000004"}, {-0.0, "-0.0"}, {123456.789, "123456.789"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_float(value), text);
}

TEST(JsonBuffered, FailuresCarryNoPosition) {
  auto result = read_buffered<Directory>(R"({"id":1})");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "id: invalid type: integer `1`, expected a string");
}

TEST(JsonBuffered, DiffersFromTheTextPathOnlyWhereDocumented) {
  // Despite the name this holds six values, one for each field of Directory, and ends in a comma.
  // The 1 added below is the seventh.
  const std::string five = R"(["a","p","n","c","u",0,)";
  // One value too many.
  EXPECT_EQ(failure_text<Directory>(five + "1]"), "trailing characters at line 1 column 24");
  EXPECT_EQ(read_buffered<Directory>(five + "1]").error().message, "invalid length 7, expected 6 elements in sequence");
  // An enumeration given as a number.
  EXPECT_EQ(failure_text<NoteOrigin>("1"), "expected value at line 1 column 1");
  EXPECT_EQ(read_buffered<NoteOrigin>("1").error().message, "invalid type: integer `1`, expected string or map");
  // The one-entry object form with an empty object as its value.
  EXPECT_FALSE(read<NoteOrigin>(R"({"discovered":{}})"));
  // The text reader wants null as the value of the entry, while the buffered one also lets an
  // empty object pass.
  EXPECT_EQ(*read_buffered<NoteOrigin>(R"({"discovered":{}})"), NoteOrigin::Discovered);
  // An object with two entries.
  EXPECT_EQ(failure_text<NoteOrigin>(R"({"created":null,"discovered":null})"), "expected value at line 1 column 15");
  // The text reader stops at column 15, the end of the first null, where it looks for a closing
  // brace and sees a comma. The buffered reader has the whole object and can say what is wrong
  // with it.
  EXPECT_EQ(read_buffered<NoteOrigin>(R"({"created":null,"discovered":null})").error().message,
            "invalid value: map, expected map with a single key");
}

TEST(JsonWriting, InvalidUtf8IsReplacedNotThrown) {
  Directory dir;
  dir.name = "bad\xff";
  // The three bytes are U+FFFD, the replacement character. The valid part of the name before it is
  // kept.
  EXPECT_NE(to_string(dir).find("bad\xef\xbf\xbd"), std::string::npos);
}

TEST(JsonDebug, QuotesAndEscapesTexts) {
  Directory dir;
  dir.name = "a\"b\n";
  // Fields appear by name in declaration order with their defaults, texts in quotes. The quote and
  // the newline in the name are escaped, so the result stays on one line.
  EXPECT_EQ(debug_string(dir),
            R"(Directory { id: "", parent_id: "", name: "a\"b\n", created_at: "", updated_at: "", sort_order: 0 })");
}

}  // namespace
}  // namespace mw::json
