/*
 * Pins the dictation settings as other parts depend on them: default values, the JSON form, the
 * preset rules per application and how `rule_for_app` picks one. It also fixes the numbering and
 * debug text of the dictation states, and the display text and order of the dictation errors. The
 * tests share no state: they build their own values and compare them with literals, so a change to
 * a default, a name or an order shows up here first.
 */
#include "core/dictation/settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/dictation/keys.hpp"
#include "core/error/error.hpp"

namespace mw::dictation {
namespace {

TEST(DictationSettingsTest, DefaultsAreExactlyTheDocumentedOnes) {
  const DictationSettings settings;
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(settings.activation_mode, ActivationMode::pushToTalk);
  EXPECT_TRUE(settings.auto_stop_on_silence);
  EXPECT_EQ(settings.hotkey_key, "Space");
  EXPECT_EQ(settings.hotkey_modifiers, (std::vector<std::string>{"Control", "Option"}));
  EXPECT_EQ(settings.language, "en");
  EXPECT_EQ(settings.model_size, ModelSize::base);
  EXPECT_TRUE(settings.add_punctuation);
  EXPECT_TRUE(settings.capitalize_sentences);
  EXPECT_TRUE(settings.remove_fillers);
  // A new settings object carries its own copy of the whole preset list, so a lookup works before
  // the user has configured anything.
  EXPECT_EQ(settings.app_rules, AppFormattingRule::presets());
  EXPECT_TRUE(settings.voice_commands_enabled);
  // Voice commands are on by default, but the deleting ones have to be switched on separately.
  EXPECT_FALSE(settings.delete_commands_enabled);
}

TEST(DictationSettingsTest, DefaultHotkeyIsControlOptionSpaceAndReservedByNothing) {
  const DictationSettings settings;
  // The default is followed through both key systems: the name "Space" gives key code 49, which on
  // X11 becomes keysym 0x20.
  EXPECT_EQ(key_name_to_code(settings.hotkey_key), std::optional<std::uint16_t>(49));
  EXPECT_EQ(modifier_mask(settings.hotkey_modifiers), control_modifier | option_modifier);
  EXPECT_EQ(x11_keysym_for(49), std::optional<std::uint32_t>(0x20));
  // Control becomes X11's ControlMask (4) and Option becomes Mod1Mask (8), so the combined mask is
  // 12.
  EXPECT_EQ(x11_modifier_mask(modifier_mask(settings.hotkey_modifiers)), 4u | 8u);
  EXPECT_EQ(check_hotkey_conflict(settings.hotkey_key, settings.hotkey_modifiers), std::nullopt);
}

TEST(DictationSettingsTest, JsonFormUsesTheWireNamesInDeclarationOrderAndReadsBack) {
  DictationSettings settings;
  settings.activation_mode = ActivationMode::toggle;
  settings.model_size = ModelSize::small;
  // The four flags alternate between false and true, so two neighbouring fields swapped in the
  // writer or the reader would change the result.
  settings.app_rules = {{.bundle_id = "com.apple.Notes",
                         .add_punctuation = false,
                         .capitalize = true,
                         .remove_fillers = false,
                         .destructive_commands_enabled = true}};
  const std::string text = json::to_string(settings);
  // Comparing the full text fixes the field names, their order and the lack of whitespace
  // together. Enums are written by name, not by number.
  EXPECT_EQ(text,
            R"({"enabled":false,"activationMode":"toggle","autoStopOnSilence":true,"hotkeyKey":"Space",)"
            R"("hotkeyModifiers":["Control","Option"],"language":"en","modelSize":"small","addPunctuation":true,)"
            R"("capitalizeSentences":true,"removeFillers":true,"appRules":[{"bundleId":"com.apple.Notes",)"
            R"("addPunctuation":false,"capitalize":true,"removeFillers":false,"destructiveCommandsEnabled":true}],)"
            R"("voiceCommandsEnabled":true,"deleteCommandsEnabled":false})");
  const auto read = json::read<DictationSettings>(text);
  ASSERT_TRUE(read.has_value());
  // The comparison covers the nested rule as well, so a field that is written but not read back
  // fails here if its value differs from the default.
  EXPECT_EQ(*read, settings);
}

TEST(DictationPresetRulesTest, ThirtyRulesTerminalsAndEditorsFirstThenWritingApps) {
  const std::vector<AppFormattingRule> presets = AppFormattingRule::presets();
  ASSERT_EQ(presets.size(), 30u);
  // Spot checks at the ends and around the boundary: indexes 0 to 26 are terminals and editors, 27
  // to 29 the writing apps. Inserting a preset moves these indexes and the `i >= 27` test below.
  EXPECT_EQ(presets.front().bundle_id, "com.apple.Terminal");
  EXPECT_EQ(presets[12].bundle_id, "com.todesktop.230313mzl4w4u92");
  EXPECT_EQ(presets[26].bundle_id, "com.barebones.bbedit");
  EXPECT_EQ(presets[27].bundle_id, "com.apple.Notes");
  EXPECT_EQ(presets[28].bundle_id, "com.apple.Safari");
  EXPECT_EQ(presets[29].bundle_id, "com.google.Chrome");
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const AppFormattingRule& rule = presets[i];
    SCOPED_TRACE(rule.bundle_id);
    // One flag decides three fields: punctuation, capitals and destructive commands are on for
    // prose and off for terminals and editors. Filler removal is on in both groups.
    const bool prose = i >= 27;
    EXPECT_EQ(rule.add_punctuation, prose);
    EXPECT_EQ(rule.capitalize, prose);
    EXPECT_TRUE(rule.remove_fillers);
    EXPECT_EQ(rule.destructive_commands_enabled, prose);
    // A count of 1 is the rule itself. A duplicate would be dead weight, because the lookup stops
    // at the first match.
    EXPECT_EQ(std::count_if(presets.begin(), presets.end(),
                            [&](const AppFormattingRule& other) { return other.bundle_id == rule.bundle_id; }),
              1);
  }
}

TEST(DictationPresetRulesTest, EachListIsNewSoChangingOneLeavesTheNextAlone) {
  std::vector<AppFormattingRule> first = AppFormattingRule::presets();
  // Changes a value and the length, so a list shared between calls would show in either check
  // below.
  first.front().add_punctuation = true;
  first.pop_back();
  const std::vector<AppFormattingRule> second = AppFormattingRule::presets();
  ASSERT_EQ(second.size(), 30u);
  EXPECT_FALSE(second.front().add_punctuation);
}

TEST(DictationRuleForAppTest, TerminalGetsNoPunctuationNoCapitalAndFillersRemoved) {
  const DictationSettings settings;
  const std::optional<AppFormattingRule> terminal = settings.rule_for_app("com.apple.Terminal");
  ASSERT_TRUE(terminal.has_value());
  EXPECT_FALSE(terminal->add_punctuation);
  EXPECT_FALSE(terminal->capitalize);
  EXPECT_TRUE(terminal->remove_fillers);
  EXPECT_FALSE(terminal->destructive_commands_enabled);

  // The opposite case: Notes is in the prose group, so the flags that are off for the terminal are
  // on here.
  const std::optional<AppFormattingRule> notes = settings.rule_for_app("com.apple.Notes");
  ASSERT_TRUE(notes.has_value());
  EXPECT_TRUE(notes->add_punctuation && notes->capitalize && notes->remove_fillers);
  EXPECT_TRUE(notes->destructive_commands_enabled);
}

TEST(DictationRuleForAppTest, RemovedTerminalRuleLeavesNoRuleSoDestructiveCommandsAreAllowed) {
  DictationSettings settings;
  std::erase_if(settings.app_rules,
                [](const AppFormattingRule& rule) { return rule.bundle_id == "com.apple.Terminal"; });
  ASSERT_EQ(settings.app_rules.size(), 29u);
  // The lookup searches only the list in these settings and does not fall back to the presets, so
  // a rule the user removed stays removed.
  EXPECT_EQ(settings.rule_for_app("com.apple.Terminal"), std::nullopt);
  // The presets themselves are untouched, which formatting goes by.
  EXPECT_EQ(AppFormattingRule::presets().front().bundle_id, "com.apple.Terminal");
}

TEST(DictationRuleForAppTest, MatchesExactBytesOnly) {
  const DictationSettings settings;
  // Near misses in letter case, in a space before or after, and in length: a prefix of a real id
  // must not match, nor an empty id.
  for (const std::string_view id :
       {"com.apple.terminal", "COM.APPLE.TERMINAL", "com.apple.Terminal ", " com.apple.Terminal", "com.apple", ""}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(settings.rule_for_app(id), std::nullopt);
  }
}

TEST(DictationRuleForAppTest, BothIdsOfAnApplicationWithTwoHaveTheirRule) {
  const DictationSettings settings;
  // Both ids are separate presets, so the rule found carries the id that was asked for and not
  // that of its sibling.
  for (const std::string_view id : {"com.sublimetext.3", "com.sublimetext.4", "io.alacritty", "org.alacritty"}) {
    SCOPED_TRACE(id);
    const std::optional<AppFormattingRule> rule = settings.rule_for_app(id);
    ASSERT_TRUE(rule.has_value());
    EXPECT_EQ(rule->bundle_id, id);
    EXPECT_FALSE(rule->add_punctuation);
  }
}

TEST(DictationRuleForAppTest, FirstOfTwoRulesForOneIdWins) {
  DictationSettings settings;
  // The two rules differ only in punctuation, which tells them apart: false means the earlier one
  // was returned.
  settings.app_rules = {{.bundle_id = "com.example.Editor", .add_punctuation = false},
                        {.bundle_id = "com.example.Editor", .add_punctuation = true},
                        {.bundle_id = "com.example.Other"}};
  const std::optional<AppFormattingRule> rule = settings.rule_for_app("com.example.Editor");
  ASSERT_TRUE(rule.has_value());
  EXPECT_FALSE(rule->add_punctuation);
}

TEST(DictationStateTest, NewStateIsDisabledAndWireOrderRunsOneToFive) {
  // A default-constructed state is Disabled and not Idle, so dictation has to be enabled before it
  // can start.
  EXPECT_TRUE(DictationState{}.is<DictationState::Disabled>());
  // The numbering starts at 1, so it is not a zero-based variant index. Reordering the states
  // would change the numbers for whoever reads them.
  EXPECT_EQ(DictationState{}.wire_index(), 1u);
  EXPECT_EQ(DictationState{DictationState::Idle{}}.wire_index(), 2u);
  EXPECT_EQ(DictationState{DictationState::Recording{}}.wire_index(), 3u);
  EXPECT_EQ(DictationState{DictationState::Processing{}}.wire_index(), 4u);
  EXPECT_EQ(DictationState{DictationState::Error{"x"}}.wire_index(), 5u);
}

TEST(DictationStateTest, DebugTexts) {
  struct Case {
    DictationState state;
    std::string_view text;
  };
  // The first four states print as a bare name, while an error adds its message in quotes. Inside
  // it a quote, a backslash and a line feed are escaped: the expected text is a raw string, so its
  // `\n` is two characters where the message has one. An empty message still prints its quotes.
  const Case cases[] = {
      {{DictationState::Disabled{}}, "Disabled"},
      {{DictationState::Idle{}}, "Idle"},
      {{DictationState::Recording{}}, "Recording"},
      {{DictationState::Processing{}}, "Processing"},
      {{DictationState::Error{"Model base (en) not downloaded"}},
       R"(Error { message: "Model base (en) not downloaded" })"},
      {{DictationState::Error{"say \"hi\"\\\n"}}, R"(Error { message: "say \"hi\"\\\n" })"},
      {{DictationState::Error{""}}, R"(Error { message: "" })"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(debug_text(c.state), c.text);
  }
}

TEST(DictationErrorTest, DictationVariantsDisplayTheirPrefixAndText) {
  struct Case {
    Error error;
    std::string_view display;
  };
  // The display text is a fixed prefix for the kind, a colon and a space, then the message
  // unchanged.
  const Case cases[] = {
      {Error::dictation("x"), "dictation error: x"},
      {Error::audio_capture("Microphone access denied"), "audio capture failed: Microphone access denied"},
      {Error::transcription("x"), "transcription failed: x"},
      {Error::model_not_found("Model small (en) not downloaded"), "model not found: Model small (en) not downloaded"},
      {Error::model_download("x"), "model download failed: x"},
      {Error::timeout("Transcription took too long"), "operation timed out: Transcription took too long"},
      {Error::invalid_state("Failed to acquire state lock"), "invalid state: Failed to acquire state lock"},
      {Error::daemon("Failed to create runtime: x"), "daemon error: Failed to create runtime: x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.error.display(), c.display);
  }
  // The six dictation variants close the list of kinds, in this order.
  const ErrorKind last = Error::timeout("").kind();
  // Kinds count from zero, so the last one plus one is the total. A kind added after timeout
  // breaks this line.
  EXPECT_EQ(static_cast<std::size_t>(last) + 1, error_kind_count);
  // Five steps from dictation to timeout makes six kinds, and the next check puts wasm directly
  // before them. Together they catch a kind inserted in or just before the group.
  EXPECT_EQ(static_cast<std::size_t>(Error::dictation("").kind()) + 5, static_cast<std::size_t>(last));
  EXPECT_EQ(static_cast<std::size_t>(Error::wasm("").kind()) + 1,
            static_cast<std::size_t>(Error::dictation("").kind()));
}

}  // namespace
}  // namespace mw::dictation
