// What a transcription types: spoken commands as the settings allow them,
// text formatted by the rule of the application it goes to, and the delete
// commands reaching back into what was typed before.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "desktop/services/dictation/dictated_text.hpp"

namespace mw::services {

// GoogleTest finds this through the namespace of its argument, so it has to stay outside the
// unnamed namespace below. The kind is printed as its number.
void PrintTo(const DictatedStep& step, std::ostream* out) {
  *out << "{" << static_cast<int>(step.kind) << " \"" << step.text << "\" " << step.count << "}";
}

namespace {

using Step = DictatedStep;
using Kind = DictatedStep::Kind;

Step typed(std::string text) { return {.kind = Kind::type, .text = std::move(text)}; }
// The count is in characters, with spaces and punctuation included.
Step erased(std::size_t count) { return {.kind = Kind::erase, .count = count}; }

// In a case, an empty `change` keeps the default settings, and an empty `application` means that
// no application's rule applies.
TEST(DictatedText, EachSwitchDoesWhatItSays) {
  struct Case {
    std::string name;
    std::function<void(models::DictationSettings&)> change;
    std::optional<std::string> application;
    std::string transcript;
    std::vector<Step> steps;
  };
  // A step runs only if both the settings and the application's rule allow it. In the last case
  // "world." goes with its full stop, six characters, and the space before it stays.
  const std::vector<Case> cases = {
      {"every step on", {}, {}, "um so it works", {typed("So it works.")}},
      {"capitals off", [](auto& s) { s.capitalize_sentences = false; }, {}, "so it works", {typed("so it works.")}},
      {"a rule turns steps off for its application",
       {},
       "com.microsoft.VSCode",
       "um so it works",
       {typed("so it works")}},
      {"a switch off in the settings stays off under a rule that has it on",
       [](auto& s) { s.add_punctuation = false; },
       "com.apple.Notes",
       "so it works",
       {typed("So it works")}},
      {"a new paragraph and a comma",
       {},
       {},
       "one new paragraph two comma three",
       {typed("One."), typed("\n\n"), typed("Two."), typed(","), typed("Three.")}},
      {"undo and redo", {}, {}, "undo that redo that", {Step{.kind = Kind::undo}, Step{.kind = Kind::redo}}},
      {"delete last word", {}, {}, "hello world delete last word", {typed("Hello world."), erased(6)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    models::DictationSettings settings;
    // Calling an empty std::function throws, so it is tested first.
    if (c.change) c.change(settings);
    // A shaper remembers what it typed, so each case gets a new one; otherwise a delete could
    // reach into the case before.
    DictatedTextShaper shaper;
    // The view points into the case's own string, which outlives the call.
    const auto app = c.application ? std::optional<std::string_view>(*c.application) : std::nullopt;
    const DictatedEdit edit = shaper.shape(settings, c.transcript, app);
    EXPECT_EQ(edit.steps, c.steps);
  }
}

TEST(DictatedText, ADeleteReachesBackIntoTheLastRecordingOnceOnly) {
  const models::DictationSettings settings;
  DictatedTextShaper shaper;
  EXPECT_EQ(shaper.shape(settings, "first words", std::nullopt).steps, std::vector<Step>{typed("First words.")});
  // "First words." is 12 characters long. This recording typed nothing itself, so the delete falls
  // on the one before it.
  EXPECT_EQ(shaper.shape(settings, "delete that", std::nullopt).steps, std::vector<Step>{erased(12)});
  // Taken back once: nothing is left to delete.
  EXPECT_TRUE(shaper.shape(settings, "delete that", std::nullopt).steps.empty());
}

// A spoken stop types nothing and takes nothing back: what was said around
// it is typed.
TEST(DictatedText, ASpokenStopKeepsWhatWasSaidAroundIt) {
  struct Case {
    const char* transcript;
    std::vector<Step> steps;
  };
  // Text on each side of a stop is finished as a sentence of its own, and words after the stop are
  // still typed. A stop with nothing around it gives no steps.
  const std::vector<Case> cases = {
      {"some words cancel dictation", {typed("Some words.")}},
      {"hello comma world stop dictation", {typed("Hello."), typed(","), typed("World.")}},
      {"before end dictation after", {typed("Before."), typed("After.")}},
      {"stop dictation", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transcript);
    DictatedTextShaper shaper;
    EXPECT_EQ(shaper.shape(models::DictationSettings{}, c.transcript, std::nullopt).steps, c.steps);
  }
}

}  // namespace
}  // namespace mw::services
