// The application's dictation models: the settings' defaults and their
// lenient reading, the hotkey's display text, the states' texts, the model
// sizes' estimates and the per-application presets.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "desktop/models/dictation.hpp"
#include "desktop/models/text_form.hpp"
#include "tests/desktop/models/samples.hpp"

namespace mw::models {
namespace {

// The order matters as well as the names: this list is compared with the keys in the order they
// are written, so a new setting belongs here at its written position.
const std::vector<std::string> every_settings_key = {
    "enabled",        "activationMode",      "autoStopOnSilence",   "hotkeyKey",    "hotkeyModifiers",
    "language",       "modelSize",           "addPunctuation",      "capitalizeSentences",
    "removeFillers",  "appRules",            "voiceCommandsEnabled", "deleteCommandsEnabled"};

// Pins the values a new user starts with. Modifiers are stored as "Control" and "Option" but
// displayed as Ctrl and Alt, so the stored names and the shown text are checked apart.
TEST(ModelsDictation, DefaultsWriteEveryKeyAndReadBack) {
  const DictationSettings defaults;
  EXPECT_FALSE(defaults.enabled);
  EXPECT_EQ(defaults.activation_mode, ActivationMode::pushToTalk);
  EXPECT_EQ(defaults.hotkey_modifiers, (std::vector<std::string>{"Control", "Option"}));
  EXPECT_EQ(defaults.hotkey_display_string(), "Ctrl+Alt+Space");
  EXPECT_EQ(defaults.model_size, ModelSize::base);
  EXPECT_EQ(defaults.app_rules, AppFormattingRule::presets());
  EXPECT_TRUE(defaults.delete_commands_enabled);
  test::expect_keys_in_order({
      test::key_case("defaults", defaults, every_settings_key),
      test::key_case("rule", AppFormattingRule{"com.example.Writer", true, false, true},
                     {"bundleId", "addPunctuation", "capitalize", "removeFillers"}),
  });
}

// Reading is lenient about which keys are present but strict about their values. A missing or null
// key takes its default and an unknown key is ignored, while one value of the wrong type or an
// unknown enumeration text fails the whole read.
TEST(ModelsDictation, MissingOrNullKeysTakeTheirDefaults) {
  // Each expected value starts from the defaults and changes only the fields its JSON names, so
  // the comparison also proves that the other fields kept their defaults.
  DictationSettings enabled;
  enabled.enabled = true;
  DictationSettings no_rules;
  no_rules.app_rules.clear();
  DictationSettings one_rule;
  one_rule.app_rules = {AppFormattingRule{"com.example.Writer", false, true, false}};
  DictationSettings option_only;
  option_only.hotkey_modifiers = {"Option"};
  DictationSettings toggle_small;
  toggle_small.activation_mode = ActivationMode::toggle;
  toggle_small.model_size = ModelSize::small;
  struct Case {
    std::string name;
    std::string text;
    std::optional<DictationSettings> expected;  // none: the read fails
  };
  // An empty appRules list stays empty and does not bring the presets back, unlike a null one.
  // Inside a rule the leniency ends: leaving out removeFillers fails the rule and with it the
  // settings.
  const std::vector<Case> cases = {
      {"empty object", "{}", DictationSettings{}},
      {"enabled alone", R"({"enabled":true})", enabled},
      {"nulls and unknown keys", R"({"enabled":null,"hotkeyKey":null,"appRules":null,"theme":"dark"})",
       DictationSettings{}},
      {"no rules at all", R"({"appRules":[]})", no_rules},
      {"one rule",
       R"({"appRules":[{"bundleId":"com.example.Writer","addPunctuation":false,"capitalize":true,"removeFillers":false}]})",
       one_rule},
      {"an earlier default is read as stored", R"({"hotkeyModifiers":["Option"]})", option_only},
      {"enumerations by their texts", R"({"activationMode":"toggle","modelSize":"small"})", toggle_small},
      {"activation mode in snake case", R"({"activationMode":"push_to_talk"})", std::nullopt},
      {"model size unknown", R"({"modelSize":"large"})", std::nullopt},
      {"rule without removeFillers",
       R"({"appRules":[{"bundleId":"a.b","addPunctuation":true,"capitalize":true}]})", std::nullopt},
      {"flag as text", R"({"enabled":"true"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = json::read<DictationSettings>(c.text);
    // This has to be an ASSERT: it stops the test when a read succeeds that should have failed,
    // before the missing expected value would be dereferenced below.
    ASSERT_EQ(read.has_value(), c.expected.has_value());
    if (read) {
      EXPECT_EQ(*read, *c.expected);
    }
  }
}

// Both lists compare by position, so the same modifiers or rules in another order count as
// different settings.
TEST(ModelsDictation, OrderOfModifiersAndRulesMatters) {
  DictationSettings reversed;
  reversed.hotkey_modifiers = {"Option", "Control"};
  EXPECT_NE(reversed, DictationSettings{});
  DictationSettings rules_reversed;
  std::reverse(rules_reversed.app_rules.begin(), rules_reversed.app_rules.end());
  EXPECT_NE(rules_reversed, DictationSettings{});
}

// Known modifier names are matched without regard to case and mapped to one display name each:
// Control and CTRL give Ctrl, Option and alt give Alt, Command and Cmd give Super.
TEST(ModelsDictation, HotkeyDisplayString) {
  struct Case {
    std::vector<std::string> modifiers;
    std::string key;
    std::string shown;
  };
  // The stored order is kept and repeats are not merged, so two Options show as Alt+Alt. An
  // unknown name such as "opt" passes through as written, and with no modifiers the key stands
  // alone without a plus sign.
  const std::vector<Case> cases = {
      {{"Control", "Option", "Command"}, "Space", "Ctrl+Alt+Super+Space"},
      {{"control", "alt", "Command"}, "Space", "Ctrl+Alt+Super+Space"},
      {{"CTRL", "Cmd", "shift"}, "K", "Ctrl+Super+Shift+K"},
      {{"Option", "Option"}, "Space", "Alt+Alt+Space"},
      {{"opt"}, "D", "opt+D"},
      {{}, "F5", "F5"},
  };
  for (const auto& c : cases) {
    DictationSettings settings;
    settings.hotkey_modifiers = c.modifiers;
    settings.hotkey_key = c.key;
    EXPECT_EQ(settings.hotkey_display_string(), c.shown) << c.key;
  }
}

// The three flags are separate questions: an error shows the pill without being active, and
// recording is active without processing.
TEST(ModelsDictation, StatesShowTheirTexts) {
  struct Case {
    DictationState state;
    std::string label;
    std::string icon;
    bool active;
    bool pill;
    bool processing;
  };
  // The processing label adds its number in brackets only when it isn't zero: 0 gives "Processing"
  // and 12 gives "Processing (12)". An error's label is its message as it stands, so an empty
  // message gives an empty label.
  const std::vector<Case> cases = {
      {{DictationState::Disabled{}}, "Disabled", "mic.slash", false, false, false},
      {{DictationState::Idle{}}, "Ready", "mic", false, false, false},
      {{DictationState::Recording{}}, "Recording", "mic.fill", true, true, false},
      {{DictationState::Processing{0}}, "Processing", "waveform.circle", true, true, true},
      {{DictationState::Processing{12}}, "Processing (12)", "waveform.circle", true, true, true},
      {{DictationState::Error{"No microphone"}}, "No microphone", "exclamationmark.triangle", false, true, false},
      {{DictationState::Error{""}}, "", "exclamationmark.triangle", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.state.label(), c.label);
    EXPECT_EQ(c.state.icon(), c.icon);
    EXPECT_EQ(c.state.is_active(), c.active);
    EXPECT_EQ(c.state.should_show_pill(), c.pill);
    EXPECT_EQ(c.state.is_processing(), c.processing);
  }
  // Equality covers the number a state carries, not just which state it is.
  EXPECT_NE((DictationState{DictationState::Processing{1}}), (DictationState{DictationState::Processing{2}}));
}

TEST(ModelsDictation, ModelSizesAndModes) {
  struct Case {
    ModelSize size;
    std::string text;
    std::string label;
    std::uint64_t bytes;
    std::string bytes_shown;
    std::uint32_t ram;
    std::string ram_shown;
  };
  // Units are decimal: 75000000 bytes show as 75 MB and 1500000000 as 1.5 GB. Memory is held in
  // megabytes and shown in gigabytes, so 1500 gives ~1.5 GB, while 5000 gives ~5 GB with no
  // trailing zero.
  const std::vector<Case> cases = {
      {ModelSize::tiny, "tiny", "Tiny", 75000000, "75 MB", 1000, "~1 GB RAM"},
      {ModelSize::base, "base", "Base", 140000000, "140 MB", 1500, "~1.5 GB RAM"},
      {ModelSize::small, "small", "Small", 466000000, "466 MB", 2500, "~2.5 GB RAM"},
      {ModelSize::medium, "medium", "Medium", 1500000000, "1.5 GB", 5000, "~5 GB RAM"},
  };
  // The loop indexes both lists with one counter, so their lengths must agree first. It also makes
  // a newly added size fail here until it has a row.
  ASSERT_EQ(all_model_sizes.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.text);
    EXPECT_EQ(all_model_sizes[i], c.size);
    EXPECT_EQ(to_text(c.size), c.text);
    EXPECT_EQ(label(c.size), c.label);
    EXPECT_EQ(file_size_bytes(c.size), c.bytes);
    EXPECT_EQ(file_size_formatted(c.size), c.bytes_shown);
    EXPECT_EQ(ram_usage_mb(c.size), c.ram);
    EXPECT_EQ(ram_usage_formatted(c.size), c.ram_shown);
  }
  EXPECT_EQ(from_text<ModelSize>("large"), std::nullopt);
  // The id joins the size's text and the language with a hyphen; the other fields do not show in
  // it.
  EXPECT_EQ((ModelInfo{ModelSize::medium, "de", false, 1, 2}).id(), "medium-de");
  EXPECT_EQ(all_activation_modes[0], ActivationMode::pushToTalk);
  EXPECT_EQ(label(ActivationMode::pushToTalk), "Push to Talk");
  EXPECT_EQ(description(ActivationMode::toggle), "Press hotkey to start, press again to stop");
}

// The presets are compared in order. In each rule the flags are punctuation, capitals and filler
// removal: terminals and code editors switch off the first two, where added marks or capitals
// would spoil commands, and every preset removes fillers.
TEST(ModelsDictation, PresetsAndApplicationNames) {
  const auto presets = AppFormattingRule::presets();
  const std::vector<AppFormattingRule> expected = {
      {"com.apple.Terminal", false, false, true}, {"com.googlecode.iterm2", false, false, true},
      {"com.microsoft.VSCode", false, false, true}, {"com.apple.dt.Xcode", false, false, true},
      {"com.apple.Notes", true, true, true},       {"com.apple.Safari", true, true, true},
      {"com.google.Chrome", true, true, true},
  };
  EXPECT_EQ(presets, expected);
  struct Case {
    std::string bundle_id;
    std::string name;
    std::string icon;
  };
  // Listed applications have a name and icon of their own. Any other id takes the part after its
  // last dot and the "app" icon, or the whole id when it has no dot. Matching is by case, so
  // "com.apple.terminal" falls to that rule and shows as "terminal".
  const std::vector<Case> cases = {
      {"com.apple.Terminal", "Terminal", "terminal"},
      {"com.microsoft.VSCode", "VS Code", "chevron.left.forwardslash.chevron.right"},
      {"com.apple.Notes", "Notes", "note.text"},
      {"com.google.Chrome", "Chrome", "globe"},
      {"org.alacritty", "Alacritty", "terminal"},
      {"com.github.wez.wezterm", "WezTerm", "terminal"},
      {"com.example.Writer", "Writer", "app"},
      {"nodots", "nodots", "app"},
      {"com.apple.terminal", "terminal", "app"},
  };
  for (const auto& c : cases) {
    // The flags are arbitrary here, as the expected name, icon and id depend on the bundle id
    // alone.
    const AppFormattingRule rule{c.bundle_id, true, true, true};
    EXPECT_EQ(rule.app_name(), c.name) << c.bundle_id;
    EXPECT_EQ(rule.icon(), c.icon) << c.bundle_id;
    EXPECT_EQ(rule.id(), c.bundle_id);
  }
}

}  // namespace
}  // namespace mw::models
