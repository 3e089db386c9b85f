#include "core/dictation/commands.hpp"

#include "core/dictation/settings.hpp"
#include "core/dictation/formatting.hpp"
#include "core/text/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::dictation {
namespace {

std::string describe(const VoiceCommand& segment) {
  switch (segment.kind) {
    case VoiceCommandKind::Text:
      return "Text(" + segment.text + ")";
    case VoiceCommandKind::NumberedItem:
      return "NumberedItem(" + std::to_string(segment.number) + ")";
    case VoiceCommandKind::Punctuation:
      return "Punctuation(" + std::string(utf8::encode(segment.character).view()) + ")";
    default:
      return std::string(segment.name());
  }
}

std::vector<std::string> describe(const std::vector<VoiceCommand>& segments) {
  std::vector<std::string> out;
  for (const VoiceCommand& segment : segments) out.push_back(describe(segment));
  return out;
}

struct SplitCase {
  std::string_view transcription;
  std::vector<std::string> expected;
};

TEST(DictationCommands, SplitsTranscriptionsIntoTextAndCommands) {
  const SplitCase cases[] = {
      // Text keeps the transcription's spelling, capitals included.
      {"Hello there new line how are you", {"Text(Hello there)", "NewLine", "Text(how are you)"}},
      {"Call Anna at NASA new line", {"Text(Call Anna at NASA)", "NewLine"}},
      {"Hello there", {"Text(Hello there)"}},
      {"  Hello there  ", {"Text(Hello there)"}},
      {"new line", {"NewLine"}},
      {"NEW PARAGRAPH", {"NewParagraph"}},
      {"new line new line", {"NewLine", "NewLine"}},
      // The transcription's own period is no command.
      {"New line.", {"NewLine", "Text(.)"}},
      // Earlier rows win at one place.
      {"dot dot dot", {"Punctuation(\u2026)"}},
      {"dash dash", {"Punctuation(\u2014)"}},
      {"undo that", {"Undo"}},
      {"semi colon", {"Punctuation(;)"}},
      {"backslash", {"Punctuation(\\)"}},
      {"numbered item", {"NumberedItem(1)"}},
      // Phrases are whole words at both ends.
      {"periodic", {"Text(periodic)"}},
      {"stab wound", {"Text(stab wound)"}},
      {"a haircut and toothpaste", {"Text(a haircut and toothpaste)"}},
      {"new lineé", {"Text(new lineé)"}},
      {"new line2", {"Text(new line2)"}},
      {"hello,comma", {"Text(hello,)", "Punctuation(,)"}},
      {"  hello   comma  world  ", {"Text(hello)", "Punctuation(,)", "Text(world)"}},
      // Lower case of a different length ("İ" is three bytes lowered).
      {"İstanbul new line ÉCRIT comma", {"Text(İstanbul)", "NewLine", "Text(ÉCRIT)", "Punctuation(,)"}},
      {"", {}},
      {" \t ", {}},
  };
  const VoiceCommandProcessor processor;
  for (const SplitCase& c : cases) {
    EXPECT_EQ(describe(processor.process(c.transcription)), c.expected) << c.transcription;
  }
}

TEST(DictationCommands, EveryPhraseAloneGivesItsOwnRowsCommand) {
  const VoiceCommandProcessor processor;
  for (const CommandPhrases& row : phrase_table()) {
    for (const std::string_view phrase : row.phrases) {
      if (phrase.empty()) continue;
      const auto segments = processor.process(phrase);
      ASSERT_EQ(segments.size(), 1u) << phrase;
      EXPECT_EQ(segments[0].kind, row.kind) << phrase;
      EXPECT_EQ(segments[0].character, row.character) << phrase;
      EXPECT_EQ(segments[0].number, row.number) << phrase;
      EXPECT_EQ(segments[0].heard, phrase);
    }
  }
}

struct FilterCase {
  std::string_view transcription;
  CommandSwitches switches;
  std::vector<std::string> expected;
};

TEST(DictationCommands, FilterTurnsRefusedCommandsBackIntoTheirWords) {
  constexpr CommandSwitches all_on{true, true, true};
  constexpr CommandSwitches no_deletes{true, false, true};
  constexpr CommandSwitches no_voice{false, true, true};
  constexpr CommandSwitches not_destructive{true, true, false};
  const FilterCase cases[] = {
      {"hello scratch that", all_on, {"Text(hello)", "DeleteThat"}},
      // The words as spoken, merged with the texts around them.
      {"I said hello Scratch that goodbye", no_deletes, {"Text(I said hello Scratch that goodbye)"}},
      {"hello undo new line", no_deletes, {"Text(hello)", "Undo", "NewLine"}},
      {"hello comma world stop dictation", no_voice, {"Text(hello comma world)", "Stop"}},
      {"open paren hi close paren new line", no_voice, {"Text(open paren hi close paren new line)"}},
      {"hello undo that new line", not_destructive, {"Text(hello undo that)", "NewLine"}},
      {"select all copy that a comma b", not_destructive, {"Text(select all copy that a)", "Punctuation(,)", "Text(b)"}},
      {"end dictation", {false, false, false}, {"Stop"}},
  };
  const VoiceCommandProcessor processor;
  for (const FilterCase& c : cases) {
    EXPECT_EQ(describe(VoiceCommandProcessor::filter_commands(processor.process(c.transcription), c.switches)),
              c.expected)
        << c.transcription;
  }
}

TEST(DictationCommands, CommandsMadeInCodeBecomeTheirSpokenPhrase) {
  const std::vector<VoiceCommand> segments{
      VoiceCommand::plain_text("go"),          VoiceCommand::command(VoiceCommandKind::DeleteThat),
      VoiceCommand::numbered_item(3),          VoiceCommand::punctuation(U'"'),
      VoiceCommand::punctuation(U'('),         VoiceCommand::command(VoiceCommandKind::Space),
      VoiceCommand::command(VoiceCommandKind::Stop),
  };
  EXPECT_EQ(describe(VoiceCommandProcessor::filter_commands(segments, {false, false, false})),
            (std::vector<std::string>{"Text(go delete that number 3 quote ( space bar)", "Stop"}));
}

// Each text segment is formatted on its own, so text before a command
// gets its own closing period.
TEST(DictationCommands, TextSegmentsAreFormattedOneByOne) {
  const VoiceCommandProcessor processor;
  const TextFormatter formatter;
  std::vector<std::string> typed;
  for (const VoiceCommand& segment : processor.process("hello comma world")) {
    typed.push_back(segment.is_text() ? formatter.format(segment.text, std::nullopt) : describe(segment));
  }
  EXPECT_EQ(typed, (std::vector<std::string>{"Hello.", "Punctuation(,)", "World."}));
}

TEST(DictationCommands, HistoryKeepsTheTenNewestInjections) {
  VoiceCommandProcessor processor;
  EXPECT_FALSE(processor.take_last_injection());
  EXPECT_FALSE(processor.last_injection());
  for (int i = 0; i < 11; ++i) processor.record_injection("text " + std::to_string(i));
  ASSERT_EQ(processor.history().size(), injection_history_limit);
  EXPECT_EQ(processor.history().front(), "text 1");
  EXPECT_EQ(processor.last_injection(), "text 10");
  // A delete takes the newest; reading leaves it.
  EXPECT_EQ(processor.take_last_injection(), "text 10");
  EXPECT_EQ(processor.last_injection(), "text 9");
  EXPECT_EQ(processor.history().size(), 9u);
}

TEST(DictationCommands, TheSwitchesComeFromTheSavedSettingsAndTheApplicationsRule) {
  DictationSettings settings;
  settings.delete_commands_enabled = true;
  CommandSwitches terminal = command_switches(settings, "com.apple.Terminal");
  EXPECT_TRUE(terminal.voice_commands_enabled);
  EXPECT_TRUE(terminal.delete_commands_enabled);
  EXPECT_FALSE(terminal.destructive_commands_allowed);
  EXPECT_TRUE(command_switches(settings, "com.apple.Notes").destructive_commands_allowed);
  EXPECT_TRUE(command_switches(settings, std::nullopt).destructive_commands_allowed);

  // Without the terminal's saved rule its destructive commands are allowed.
  std::erase_if(settings.app_rules, [](const AppFormattingRule& r) { return r.bundle_id == "com.apple.Terminal"; });
  settings.voice_commands_enabled = false;
  terminal = command_switches(settings, "com.apple.Terminal");
  EXPECT_TRUE(terminal.destructive_commands_allowed);
  EXPECT_FALSE(terminal.voice_commands_enabled);
}

}  // namespace
}  // namespace mw::dictation
