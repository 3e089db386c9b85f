#pragma once

// The dictation settings, the dictation state and the per-application
// formatting rules, with the preset rules for terminals, code editors and a
// few writing applications.
//
// The settings live in the daemon's memory only: every process starts from
// the defaults, and a save replaces the whole record without checking its
// values (an unknown key name fails only where the hotkey is set up).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/dictation/model_size.hpp"

namespace mw::dictation {

// How the hotkey drives a recording; the numbers are the wire values.
enum class ActivationMode : std::uint8_t { pushToTalk = 1, toggle = 2 };

MW_ENUM(ActivationMode, "unknown activation mode: ", MW_VALUE(pushToTalk, "pushToTalk"), MW_VALUE(toggle, "toggle"));

MW_ENUM(ModelSize, "unknown model size: ", MW_VALUE(tiny, "tiny"), MW_VALUE(base, "base"), MW_VALUE(small, "small"),
        MW_VALUE(medium, "medium"));

// Formatting and command switches for one application, found by its bundle
// identifier compared byte for byte.
struct AppFormattingRule {
  std::string bundle_id;
  bool add_punctuation = true;
  bool capitalize = true;
  bool remove_fillers = true;
  bool destructive_commands_enabled = true;

  // The built-in rules, in their fixed order: terminals and code editors
  // without end punctuation, capitals or destructive commands, then a few
  // writing applications with everything on. A new list on each call.
  [[nodiscard]] static std::vector<AppFormattingRule> presets();

  bool operator==(const AppFormattingRule&) const = default;
};

MW_RECORD(AppFormattingRule, ::mw::json::field("bundleId", &Self::bundle_id),
          ::mw::json::field("addPunctuation", &Self::add_punctuation), MW_FIELD(capitalize),
          ::mw::json::field("removeFillers", &Self::remove_fillers),
          ::mw::json::field("destructiveCommandsEnabled", &Self::destructive_commands_enabled));

// A default-constructed record holds the defaults. The hotkey is
// Control+Option+Space: Option+Space alone opens the window menu under most
// X11 window managers.
struct DictationSettings {
  bool enabled = false;
  ActivationMode activation_mode = ActivationMode::pushToTalk;
  bool auto_stop_on_silence = true;
  std::string hotkey_key = "Space";
  std::vector<std::string> hotkey_modifiers{"Control", "Option"};
  std::string language = "en";
  ModelSize model_size = ModelSize::base;
  // Kept and returned; formatting follows the preset rules instead.
  bool add_punctuation = true;
  bool capitalize_sentences = true;
  bool remove_fillers = true;
  // Read for `destructive_commands_enabled` only.
  std::vector<AppFormattingRule> app_rules = AppFormattingRule::presets();
  bool voice_commands_enabled = true;
  bool delete_commands_enabled = false;

  // The first rule of `app_rules` whose bundle id equals `bundle_id` byte
  // for byte (letter case counts), or none.
  [[nodiscard]] std::optional<AppFormattingRule> rule_for_app(std::string_view bundle_id) const;

  bool operator==(const DictationSettings&) const = default;
};

MW_RECORD(DictationSettings, MW_FIELD(enabled), ::mw::json::field("activationMode", &Self::activation_mode),
          ::mw::json::field("autoStopOnSilence", &Self::auto_stop_on_silence),
          ::mw::json::field("hotkeyKey", &Self::hotkey_key),
          ::mw::json::field("hotkeyModifiers", &Self::hotkey_modifiers), MW_FIELD(language),
          ::mw::json::field("modelSize", &Self::model_size),
          ::mw::json::field("addPunctuation", &Self::add_punctuation),
          ::mw::json::field("capitalizeSentences", &Self::capitalize_sentences),
          ::mw::json::field("removeFillers", &Self::remove_fillers), ::mw::json::field("appRules", &Self::app_rules),
          ::mw::json::field("voiceCommandsEnabled", &Self::voice_commands_enabled),
          ::mw::json::field("deleteCommandsEnabled", &Self::delete_commands_enabled));

// Where dictation stands. A new daemon starts `Disabled`; `Error` is a start
// that failed in a way that needs the user (model missing or not loadable,
// microphone unavailable).
struct DictationState {
  struct Disabled {
    bool operator==(const Disabled&) const = default;
  };
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Recording {
    bool operator==(const Recording&) const = default;
  };
  struct Processing {
    bool operator==(const Processing&) const = default;
  };
  struct Error {
    std::string message;
    bool operator==(const Error&) const = default;
  };

  // The alternatives in wire order, 1 to 5.
  std::variant<Disabled, Idle, Recording, Processing, Error> value;

  template <class Alternative>
  [[nodiscard]] bool is() const noexcept {
    return std::holds_alternative<Alternative>(value);
  }

  // 1 Disabled, 2 Idle, 3 Recording, 4 Processing, 5 Error.
  [[nodiscard]] std::uint32_t wire_index() const noexcept { return static_cast<std::uint32_t>(value.index()) + 1; }

  bool operator==(const DictationState&) const = default;
};

// The state as messages show it: "Idle", or `Error { message: "..." }` with
// the message quoted and escaped.
[[nodiscard]] std::string debug_text(const DictationState& state);

}  // namespace mw::dictation
