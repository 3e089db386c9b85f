/*
 * Cleans up transcribed text in a fixed order: fillers out, sentence starts capitalised, a closing
 * period, then white space collapsed. `format` looks up the application's switches, decodes the
 * UTF-8 once into ICU's UTF-16 for the first two steps and goes back to UTF-8 for the last two.
 * The patterns are built from the word lists on first use and shared; each call makes its own
 * matchers, which hold the search state. A matcher that cannot be made switches off only its own
 * test or removal, and formatting goes on.
 */
#include "core/dictation/formatting.hpp"

#include "core/dictation/settings.hpp"
#include "core/security/path.hpp"
#include "core/text/utf8.hpp"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <utility>

namespace mw::dictation {
namespace {

// Entries are lower case because the patterns ignore case. They go into a regular expression with
// only the dot escaped, so a new one must hold no other special character.
constexpr std::array<std::string_view, 4> filler_word_list{"um", "uh", "er", "ah"};
constexpr std::array<std::string_view, 4> filler_phrase_list{"you know", "sort of", "kind of", "i mean"};
// Fillers only at the start of the text or fenced by commas: elsewhere they
// are ordinary words ("I like it").
constexpr std::array<std::string_view, 4> contextual_filler_list{"like", "basically", "actually", "literally"};
// The last period is left out because the pattern adds it: "e.g" stands for "e.g.".
constexpr std::array<std::string_view, 23> abbreviation_list{
    "mr", "mrs", "ms",  "dr",  "prof", "sr",  "jr",  "vs",  "etc", "st",  "ave", "blvd",
    "rd", "inc", "ltd", "co",  "corp", "u.s", "u.k", "a.m", "p.m", "e.g", "i.e"};

// ICU's \s leaves out U+000B and U+0085; the fillers' trailing white space
// is the whole White_Space property.
constexpr std::string_view formatter_white_space = "[\\p{White_Space}]";

template <std::size_t N>
std::string formatter_alternatives(const std::array<std::string_view, N>& words) {
  std::string joined;
  for (const std::string_view word : words) {
    if (!joined.empty()) joined += '|';
    for (const char c : word) {
      // Unescaped, the dot of "u.s" would match any character, and "u-s." would pass for an
      // abbreviation.
      if (c == '.') joined += '\\';
      joined += c;
    }
  }
  return joined;
}

// Null only if even the fallback fails to compile; callers then match
// nothing.
std::unique_ptr<icu::RegexPattern> compile_formatter_pattern(const std::string& source) {
  // Unicode word boundaries keep "o'er" one word; with the plain `\b` its "er" would be taken for
  // a filler.
  constexpr uint32_t flags = UREGEX_CASE_INSENSITIVE | UREGEX_UWORD;
  UParseError parse_error{};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> pattern(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(source), flags, parse_error, status));
  if (U_SUCCESS(status)) return pattern;
  // ICU calls return at once when handed a failed status, so it is cleared before the second try.
  status = U_ZERO_ERROR;
  // Never matches: a broken pattern removes nothing rather than everything.
  pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(u"^\\b$"), flags, parse_error, status));
  return U_SUCCESS(status) ? std::move(pattern) : nullptr;
}

// Takes one comma or period and the white space after it along with the filler: "So, um, yes"
// becomes "So, yes", not "So, , yes".
std::string filler_source(std::string alternatives) {
  return "\\b(" + alternatives + ")\\b[,.]?" + std::string(formatter_white_space) + "*";
}

// The static owns the pattern for the rest of the process, so matchers may keep the bare pointer.
const icu::RegexPattern* filler_words_pattern() {
  static const auto pattern = compile_formatter_pattern(filler_source(formatter_alternatives(filler_word_list)));
  return pattern.get();
}

const icu::RegexPattern* filler_phrases_pattern() {
  static const auto pattern = compile_formatter_pattern(filler_source(formatter_alternatives(filler_phrase_list)));
  return pattern.get();
}

const icu::RegexPattern* contextual_filler_pattern() {
  static const auto pattern = compile_formatter_pattern(
      "(?:^|," + std::string(formatter_white_space) + "*)(" + formatter_alternatives(contextual_filler_list) + ")," +
      std::string(formatter_white_space) + "*");
  return pattern.get();
}

const icu::RegexPattern* abbreviation_end_pattern() {
  static const auto pattern =
      compile_formatter_pattern("\\b(" + formatter_alternatives(abbreviation_list) + ")\\.$");
  return pattern.get();
}

// The matcher refers to `text` and `pattern` without copying them: both must outlive it, and
// `text` must not change while it searches.
std::unique_ptr<icu::RegexMatcher> formatter_matcher(const icu::RegexPattern* pattern, const icu::UnicodeString& text) {
  if (pattern == nullptr) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  return U_SUCCESS(status) ? std::move(matcher) : nullptr;
}

void remove_every_match(const icu::RegexPattern* pattern, icu::UnicodeString& text) {
  const auto matcher = formatter_matcher(pattern, text);
  if (!matcher) return;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString removed = matcher->replaceAll(icu::UnicodeString(), status);
  // Moved in only on success, so an ICU error leaves the text whole.
  if (U_SUCCESS(status)) text = std::move(removed);
}

// One pass can leave a new match behind (the comma before the second of
// two fillers belongs to the first match), so passes repeat until one
// finds nothing; every match shortens the text, so this ends.
void remove_contextual_fillers(icu::UnicodeString& text) {
  // "Like, actually, yes" takes three passes: the first leaves "actually, yes", the second, with
  // "actually" now at the start, leaves "yes", and the third finds nothing.
  for (;;) {
    const auto matcher = formatter_matcher(contextual_filler_pattern(), text);
    if (!matcher) return;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString rest;
    bool found = false;
    while (matcher->find(status) && U_SUCCESS(status)) {
      found = true;
      // A fenced filler gives one comma back: "It was, like, big" becomes "It was, big". At the
      // start there is nothing to separate.
      const bool after_comma = text.charAt(matcher->start(status)) == u',';
      matcher->appendReplacement(rest, after_comma ? icu::UnicodeString(u", ") : icu::UnicodeString(), status);
    }
    if (!found || U_FAILURE(status)) return;
    matcher->appendTail(rest);
    text = std::move(rest);
  }
}

// Single words go first because removing them can uncover the rest: "you um know" becomes "you
// know", and "um like, yes" becomes "like, yes", which the later steps then match.
icu::UnicodeString without_fillers(icu::UnicodeString text) {
  remove_every_match(filler_words_pattern(), text);
  remove_every_match(filler_phrases_pattern(), text);
  remove_contextual_fillers(text);
  return text;
}

// U_SENTINEL is negative, so an absent neighbour counts as no letter.
bool is_formatter_letter(UChar32 c) {
  if (c < 0) return false;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0;
}

bool is_formatter_white_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c) != 0; }

// Whether the period just appended to `output` ends an abbreviation. Only
// the output's tail is searched: the longest abbreviation is five
// characters, and the bounds stay transparent so that the word boundary
// before it still sees the characters in front.
bool ends_with_abbreviation(icu::RegexMatcher* matcher, const icu::UnicodeString& output) {
  if (matcher == nullptr) return false;
  constexpr int32_t tail = 16;
  UErrorCode status = U_ZERO_ERROR;
  // The output has grown since the last call, so the matcher is given it anew. This also drops the
  // old region, which is why the region is set afterwards.
  matcher->reset(output);
  const int32_t start = output.length() > tail ? output.getChar32Start(output.length() - tail) : 0;
  matcher->region(start, output.length(), status);
  matcher->useTransparentBounds(true);
  return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

struct PeriodContext {
  UChar32 before_previous;  // U_SENTINEL when absent
  UChar32 previous;
  UChar32 next;
};

bool period_ends_sentence(const PeriodContext& at, icu::RegexMatcher* abbreviations,
                          const icu::UnicodeString& output) {
  if (at.next == '.' || at.previous == '.') return false;  // an ellipsis or a run of dots
  if (at.previous >= '0' && at.previous <= '9') return false;  // "2.5", "1."
  // In "e.g. this" the first period is settled here: nothing stands before the "e" and a letter
  // follows. The second has a space after it and goes on to the abbreviation search.
  const bool initial = is_formatter_letter(at.previous) &&
                       (at.before_previous == U_SENTINEL || at.before_previous == '.' ||
                        is_formatter_white_space(at.before_previous)) &&
                       is_formatter_letter(at.next);
  if (initial) return false;
  return !ends_with_abbreviation(abbreviations, output);
}

// Upper-cases the first letter of the text and of every sentence after it;
// nothing is ever lowered.
icu::UnicodeString capitalize_sentences(const icu::UnicodeString& text) {
  const auto abbreviations = formatter_matcher(abbreviation_end_pattern(), text);
  icu::UnicodeString output;
  bool capitalize_next = true;
  UChar32 before_previous = U_SENTINEL;
  UChar32 previous = U_SENTINEL;
  for (int32_t at = 0; at < text.length();) {
    const UChar32 c = text.char32At(at);
    const int32_t next_at = text.moveIndex32(at, 1);
    const UChar32 next = next_at < text.length() ? text.char32At(next_at) : U_SENTINEL;
    // Characters that are no letters leave the flag set, so the capital passes over spaces and an
    // opening quote to the first letter.
    if (capitalize_next && is_formatter_letter(c)) {
      // Upper-casing can yield several characters ("ß" gives "SS"), so a string is appended. The
      // root locale keeps "i" to "I" whatever the system's language.
      output += icu::UnicodeString(c).toUpper(icu::Locale::getRoot());
      capitalize_next = false;
    } else {
      output.append(c);
      if (c == '!' || c == '?') {
        capitalize_next = true;
      } else if (c == '.' && !capitalize_next) {
        // The period is already in `output`, as the abbreviation pattern needs. While a capital is
        // due this branch is skipped, so the dots in "What?.. no" cannot cancel the question mark.
        capitalize_next = period_ends_sentence({before_previous, previous, next}, abbreviations.get(), output);
      }
    }
    before_previous = previous;
    previous = c;
    at = next_at;
  }
  return output;
}

std::string with_closing_period(std::string_view text) {
  const std::string_view trimmed = security::trim_white_space(text);
  // Text that held only fillers stays empty instead of becoming a lone period.
  if (trimmed.empty()) return {};
  constexpr std::string_view closing = "!,.:;?";
  // Comparing the last byte is enough: the marks are ASCII, and no byte of a multi-byte UTF-8
  // character equals one.
  if (closing.find(trimmed.back()) != std::string_view::npos) return std::string(trimmed);
  return std::string(trimmed) + '.';
}

std::string with_single_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool space_pending = false;
  // White space is only noted until a visible character follows, so it vanishes at both ends: " a
  // \n b " gives "a b".
  for (const utf8::CodePoint c : utf8::code_points(text)) {
    if (c.well_formed() && u_isUWhiteSpace(c.value)) {
      space_pending = true;
      continue;
    }
    if (space_pending && !out.empty()) out += ' ';
    space_pending = false;
    out += text.substr(c.offset, c.size);
  }
  return out;
}

std::string to_utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

TextFormatter::TextFormatter(std::vector<FormattingRule> rules, FormattingOptions defaults)
    : rules_(std::move(rules)), defaults_(defaults) {}

// A matching rule supplies all three switches; none is merged with the defaults.
FormattingOptions TextFormatter::options_for(std::optional<std::string_view> bundle_id) const {
  if (!bundle_id) return defaults_;
  for (const FormattingRule& rule : rules_) {
    if (rule.bundle_id == *bundle_id) return rule.options;
  }
  return defaults_;
}

std::string TextFormatter::format(std::string_view text, std::optional<std::string_view> bundle_id) const {
  const FormattingOptions options = options_for(bundle_id);
  // Through ICU's UTF-16 even when no pattern runs, so that ill-formed
  // bytes always come out as U+FFFD and never reach the keyboard.
  icu::UnicodeString work = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Fillers go before capitals: "um, hello" becomes "hello", then "Hello". The other way round the
  // capital would be removed with "Um".
  if (options.remove_fillers) work = without_fillers(std::move(work));
  if (options.capitalize && !work.isEmpty()) work = capitalize_sentences(work);
  std::string out = to_utf8(work);
  if (options.add_punctuation) out = with_closing_period(out);
  // Runs whatever the switches say, and last, because removed fillers can leave white space at the
  // edges.
  return with_single_spaces(out);
}

TextFormatter preset_text_formatter() {
  std::vector<FormattingRule> rules;
  for (const AppFormattingRule& preset : AppFormattingRule::presets()) {
    rules.push_back({.bundle_id = preset.bundle_id,
                     .options = {.add_punctuation = preset.add_punctuation,
                                 .capitalize = preset.capitalize,
                                 .remove_fillers = preset.remove_fillers}});
  }
  return TextFormatter(std::move(rules));
}

std::string TextFormatter::remove_filler_words(std::string_view text) {
  return to_utf8(
      without_fillers(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))));
}

}  // namespace mw::dictation
