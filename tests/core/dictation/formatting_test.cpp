/*
 * Pins down how raw transcript text becomes typed text: fillers are removed, whitespace is
 * collapsed, sentence starts are capitalised and a closing period is added. Tables of input and
 * expected output run through TextFormatter, first with every step on, then with rules that switch
 * steps per application. A rule is looked up by exact bundle id, and the formatter's defaults
 * apply when none matches or no application is known. Whitespace is collapsed even when a rule
 * turns the other three steps off.
 */
#include "core/dictation/formatting.hpp"

#include "core/dictation/settings.hpp"
#include "core/security/path.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::dictation {
namespace {

// The input doubles as the failure message, so a failing row can be found by its text.
struct FormatCase {
  std::string_view input;
  std::string_view expected;
};

// All three switches on, no rule for the application.
TEST(DictationFormatting, FormatsWithEveryStepOn) {
  const FormatCase cases[] = {
      {"um, so I think, like, we should go", "So I think, we should go."},
      {"Like, this is basically fine", "This is basically fine."},
      {"you know, it works", "It works."},
      {"UM, Kind Of great", "Great."},
      // Two fenced fillers in a row share the comma between them.
      {"so, like, basically, we go", "So, we go."},
      {"I like it", "I like it."},
      // Whole words only, by Unicode's idea of a letter.
      {"the error code", "The error code."},
      {"umé um ok", "Umé ok."},
      {"hello world. this is a test", "Hello world. This is a test."},
      {"i met dr. smith today", "I met dr. smith today."},
      {"we met at the u.s. border. it was late", "We met at the u.s. border. It was late."},
      {"the u.s. economy", "The u.s. economy."},
      {"see you at 5 p.m. tomorrow", "See you at 5 p.m. tomorrow."},
      // "st" closes "first", but it is no abbreviation there.
      {"he came first. then she did", "He came first. Then she did."},
      {"J.K. rowling wrote it", "J.K. Rowling wrote it."},
      {"version 2.5 is out", "Version 2.5 is out."},
      {"chapter 1. then", "Chapter 1. then."},
      {"wait... what", "Wait... what."},
      {"really? yes! ok", "Really? Yes! Ok."},
      {"3 apples", "3 Apples."},
      {"über alles. ärger", "Über alles. Ärger."},
      {"ok. ßo", "Ok. SSo."},
      {"is it ok?", "Is it ok?"},
      {"first,", "First,"},
      {"note:", "Note:"},
      {"he said \"hi\"", "He said \"hi\"."},
      {"see (below)", "See (below)."},
      {" \t\n\v ", ""},
      {"", ""},
      {"a\u3000b\u3000", "A b."},
      {"tabs\tand\u00A0spaces  here\n", "Tabs and spaces here."},
  };
  // Built without arguments: no rules, and defaults that have every step on.
  const TextFormatter formatter;
  for (const FormatCase& c : cases) {
    EXPECT_EQ(formatter.format(c.input, std::nullopt), c.expected) << c.input;
  }
}

TEST(DictationFormatting, FillerRemovalLeavesTheRestUntrimmed) {
  // The space before the removed filler stays, so callers that need to know whether anything is
  // left must trim first, as the checks below do.
  EXPECT_EQ(TextFormatter::remove_filler_words("so um"), "so ");
  // "er" is a filler, but not inside "error".
  EXPECT_EQ(TextFormatter::remove_filler_words("the error code"), "the error code");
  // What the stop pipeline's filler-only check sees.
  EXPECT_EQ(security::trim_white_space(TextFormatter::remove_filler_words("Um, uh. you know, er")), "");
  // A single real word among the fillers is enough to keep the text from counting as empty.
  EXPECT_NE(security::trim_white_space(TextFormatter::remove_filler_words("um, yes")), "");
}

TEST(DictationFormatting, TheApplicationsRuleChoosesTheSteps) {
  // The second Terminal rule would give "Git status." for the same input, so the lower-case result
  // shows that the first match decides.
  const TextFormatter formatter({
      {"com.example.Plain", {.add_punctuation = false, .capitalize = false, .remove_fillers = false}},
      {"com.example.Terminal", {.add_punctuation = false, .capitalize = false, .remove_fillers = true}},
      // Shadowed: the first rule naming an application wins.
      {"com.example.Terminal", {.add_punctuation = true, .capitalize = true, .remove_fillers = true}},
  });
  // `bundle_id` is nullopt where the frontmost application is unknown, which takes the same path
  // as an application without a rule.
  struct RuleCase {
    std::optional<std::string_view> bundle_id;
    std::string_view input;
    std::string_view expected;
  };
  const RuleCase cases[] = {
      {"com.example.Plain", "  a   b\n c ", "a b c"},
      {"com.example.Plain", "um, i mean it", "um, i mean it"},
      {"com.example.Terminal", "um, git status", "git status"},
      // Bundle ids compare case and all.
      {"com.example.terminal", "um, git status", "Git status."},
      {"com.example.Other", "hello", "Hello."},
      {std::nullopt, "hello", "Hello."},
  };
  for (const RuleCase& c : cases) {
    EXPECT_EQ(formatter.format(c.input, c.bundle_id), c.expected) << c.bundle_id.value_or("(none)") << ": " << c.input;
  }
}

TEST(DictationFormatting, DefaultsApplyWhereNoRuleNamesTheApplication) {
  // The second argument replaces the defaults. The Notes rule is an empty initialiser, which
  // leaves all its steps on, so it still formats fully while everything else passes through
  // unchanged.
  const TextFormatter formatter({{"com.example.Notes", {}}},
                                {.add_punctuation = false, .capitalize = false, .remove_fillers = false});
  EXPECT_EQ(formatter.format("um hello", "com.example.Notes"), "Hello.");
  EXPECT_EQ(formatter.format("um hello", "com.example.Other"), "um hello");
  EXPECT_EQ(formatter.format("um hello", std::nullopt), "um hello");
}

TEST(DictationFormatting, IllFormedBytesBecomeReplacementCharacters) {
  // With the three steps off, only the repair of the bytes can alter the text.
  const TextFormatter formatter({}, {.add_punctuation = false, .capitalize = false, .remove_fillers = false});
  // The literal is split because a hex escape takes in every hex digit that follows: written
  // together, the "b" would become part of the escape. The lone 0xFF byte is never valid UTF-8 and
  // turns into one U+FFFD.
  EXPECT_EQ(formatter.format("a\xFF" "b", std::nullopt), "a\uFFFDb");
}

// Dictation's own formatter follows the presets, not the saved rules: a
// terminal gets neither capitals nor a period, a writing application and an
// unknown one get every step.
TEST(DictationFormatting, ThePresetFormatterFollowsThePresetRules) {
  // Takes no settings, so rules a user has saved cannot affect these results.
  const TextFormatter formatter = preset_text_formatter();
  EXPECT_EQ(formatter.format("um ls minus la", "com.apple.Terminal"), "ls minus la");
  EXPECT_EQ(formatter.format("um dear ada", "com.apple.Notes"), "Dear ada.");
  EXPECT_EQ(formatter.format("um dear ada", "org.example.Unknown"), "Dear ada.");
  EXPECT_EQ(formatter.format("um dear ada", std::nullopt), "Dear ada.");
  // The lower-case id misses the terminal preset and falls back to the defaults, so the text gets
  // a capital and a period.
  EXPECT_EQ(formatter.format("um ls", "com.apple.terminal"), "Ls.") << "letter case counts";
}

}  // namespace
}  // namespace mw::dictation
