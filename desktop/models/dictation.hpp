#pragma once

// The application's dictation models: how the hotkey works, the live state
// with its texts and symbols, the speech model sizes with their estimates,
// the model list's entries and a download's progress, the per-application
// formatting rules with the built-in presets, and the stored settings.
//
// These are the application's own values, distinct from the dictation
// engine's records that cross the core boundary; nothing converts between
// the two.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/data/json/codec.hpp"
#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"

namespace mw::models {

enum class ActivationMode : std::uint8_t { pushToTalk, toggle };

MW_ENUM(ActivationMode, "unknown activation mode: ", MW_VALUE(pushToTalk, "pushToTalk"), MW_VALUE(toggle, "toggle"));

inline constexpr std::array<ActivationMode, 2> all_activation_modes = {ActivationMode::pushToTalk,
                                                                       ActivationMode::toggle};

[[nodiscard]] std::string_view label(ActivationMode mode) noexcept;
[[nodiscard]] std::string_view description(ActivationMode mode) noexcept;

enum class ModelSize : std::uint8_t { tiny, base, small, medium };

MW_ENUM(ModelSize, "unknown model size: ",
        MW_VALUE(tiny, "tiny"),
        MW_VALUE(base, "base"),
        MW_VALUE(small, "small"),
        MW_VALUE(medium, "medium"));

inline constexpr std::array<ModelSize, 4> all_model_sizes = {ModelSize::tiny, ModelSize::base, ModelSize::small,
                                                             ModelSize::medium};

// Fixed estimates: sizes in decimal millions of bytes, and labels that are
// not computed from the numbers.
[[nodiscard]] std::string_view label(ModelSize size) noexcept;
[[nodiscard]] std::uint64_t file_size_bytes(ModelSize size) noexcept;
[[nodiscard]] std::string_view file_size_formatted(ModelSize size) noexcept;
[[nodiscard]] std::uint32_t ram_usage_mb(ModelSize size) noexcept;
[[nodiscard]] std::string_view ram_usage_formatted(ModelSize size) noexcept;

// Compared, never written as JSON.
struct DictationState {
  struct Disabled {
    friend bool operator==(const Disabled&, const Disabled&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Recording {
    friend bool operator==(const Recording&, const Recording&) = default;
  };
  struct Processing {
    std::uint32_t queue_length = 0;
    friend bool operator==(const Processing&, const Processing&) = default;
  };
  struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
  };

  std::variant<Disabled, Idle, Recording, Processing, Error> value;

  // An error shows its message unchanged, even an empty one.
  [[nodiscard]] std::string label() const;
  [[nodiscard]] std::string_view icon() const noexcept;
  [[nodiscard]] bool is_active() const noexcept;
  [[nodiscard]] bool should_show_pill() const noexcept;
  [[nodiscard]] bool is_processing() const noexcept;

  friend bool operator==(const DictationState&, const DictationState&) = default;
};

struct ModelInfo {
  ModelSize size = ModelSize::base;
  std::string language;
  bool downloaded = false;
  std::uint64_t file_size_bytes = 0;
  std::uint32_t ram_usage_mb = 0;

  // "base-en".
  [[nodiscard]] std::string id() const;

  friend bool operator==(const ModelInfo&, const ModelInfo&) = default;
};

struct ModelDownloadProgress {
  ModelSize size = ModelSize::base;
  std::string language;
  std::uint64_t bytes_downloaded = 0;
  std::uint64_t total_bytes = 0;
  std::uint8_t percent = 0;

  friend bool operator==(const ModelDownloadProgress&, const ModelDownloadProgress&) = default;
};

// How dictated text is formatted in one application, found by its bundle
// identifier.
struct AppFormattingRule {
  std::string bundle_id;
  bool add_punctuation = true;
  bool capitalize = true;
  bool remove_fillers = true;

  [[nodiscard]] const std::string& id() const noexcept { return bundle_id; }
  // The built-in rules in their fixed order: terminals and code editors
  // without punctuation or capitals, three writing applications with both.
  [[nodiscard]] static std::vector<AppFormattingRule> presets();
  // A known application's name by its exact identifier, else the text after
  // the identifier's last dot.
  [[nodiscard]] std::string app_name() const;
  // A system symbol name by the same exact identifiers; "app" otherwise.
  [[nodiscard]] std::string_view icon() const;

  friend bool operator==(const AppFormattingRule&, const AppFormattingRule&) = default;
};

MW_RECORD(AppFormattingRule,
          ::mw::json::field("bundleId", &Self::bundle_id),
          ::mw::json::field("addPunctuation", &Self::add_punctuation),
          MW_FIELD(capitalize),
          ::mw::json::field("removeFillers", &Self::remove_fillers));

// A hotkey as a Linux keyboard labels it: each modifier and "+", then the
// key ("Ctrl+Alt+Space"); Control, Option, Shift and Command (in any case,
// also "ctrl", "alt", "cmd") read Ctrl, Alt, Shift and Super, any other
// name as written.
[[nodiscard]] std::string hotkey_display(std::string_view key, std::span<const std::string> modifiers);

// A default-constructed value holds the defaults. The hotkey is
// Control+Option+Space: Option+Space alone opens the window menu under most
// X11 window managers.
struct DictationSettings {
  bool enabled = false;
  ActivationMode activation_mode = ActivationMode::pushToTalk;
  bool auto_stop_on_silence = true;
  std::string hotkey_key = "Space";
  // Kept in the order stored, neither sorted nor de-duplicated.
  std::vector<std::string> hotkey_modifiers{"Control", "Option"};
  std::string language = "en";
  ModelSize model_size = ModelSize::base;
  bool add_punctuation = true;
  bool capitalize_sentences = true;
  bool remove_fillers = true;
  std::vector<AppFormattingRule> app_rules = AppFormattingRule::presets();
  bool voice_commands_enabled = true;
  bool delete_commands_enabled = true;

  // As hotkey_display shows it: "Ctrl+Alt+Space".
  [[nodiscard]] std::string hotkey_display_string() const;

  friend bool operator==(const DictationSettings&, const DictationSettings&) = default;
};

// The user defaults key the settings are stored under.
inline constexpr std::string_view dictation_settings_key = "marblewick.dictation.settings";

// DictationSettings as JSON: every key written, in field order; reading
// takes a missing key or null as that field's default, so that settings
// stored by an older version still read. A value that is there must be valid
// for its field ("appRules": [] is no rules at all).
struct StoredDictationSettings {
  std::optional<bool> enabled;
  std::optional<ActivationMode> activation_mode;
  std::optional<bool> auto_stop_on_silence;
  std::optional<std::string> hotkey_key;
  std::optional<std::vector<std::string>> hotkey_modifiers;
  std::optional<std::string> language;
  std::optional<ModelSize> model_size;
  std::optional<bool> add_punctuation;
  std::optional<bool> capitalize_sentences;
  std::optional<bool> remove_fillers;
  std::optional<std::vector<AppFormattingRule>> app_rules;
  std::optional<bool> voice_commands_enabled;
  std::optional<bool> delete_commands_enabled;

  [[nodiscard]] static StoredDictationSettings of(const DictationSettings& settings);
  [[nodiscard]] DictationSettings with_defaults() &&;
};

MW_RECORD(StoredDictationSettings,
          MW_FIELD(enabled, ::mw::json::skip_if_none),
          ::mw::json::field("activationMode", &Self::activation_mode, ::mw::json::skip_if_none),
          ::mw::json::field("autoStopOnSilence", &Self::auto_stop_on_silence, ::mw::json::skip_if_none),
          ::mw::json::field("hotkeyKey", &Self::hotkey_key, ::mw::json::skip_if_none),
          ::mw::json::field("hotkeyModifiers", &Self::hotkey_modifiers, ::mw::json::skip_if_none),
          MW_FIELD(language, ::mw::json::skip_if_none),
          ::mw::json::field("modelSize", &Self::model_size, ::mw::json::skip_if_none),
          ::mw::json::field("addPunctuation", &Self::add_punctuation, ::mw::json::skip_if_none),
          ::mw::json::field("capitalizeSentences", &Self::capitalize_sentences, ::mw::json::skip_if_none),
          ::mw::json::field("removeFillers", &Self::remove_fillers, ::mw::json::skip_if_none),
          ::mw::json::field("appRules", &Self::app_rules, ::mw::json::skip_if_none),
          ::mw::json::field("voiceCommandsEnabled", &Self::voice_commands_enabled, ::mw::json::skip_if_none),
          ::mw::json::field("deleteCommandsEnabled", &Self::delete_commands_enabled, ::mw::json::skip_if_none));

}  // namespace mw::models

namespace mw::json {

template <>
struct Codec<models::DictationSettings> {
  static ReadResult<models::DictationSettings> read(Reader& r) {
    auto stored = Codec<models::StoredDictationSettings>::read(r);
    if (!stored) return std::unexpected(std::move(stored.error()));
    return std::move(*stored).with_defaults();
  }
  static Json write(const models::DictationSettings& v) {
    return Codec<models::StoredDictationSettings>::write(models::StoredDictationSettings::of(v));
  }
  static void debug(const models::DictationSettings& v, std::string& out) {
    Codec<models::StoredDictationSettings>::debug(models::StoredDictationSettings::of(v), out);
  }
};

template <Keys K>
struct Compact<models::DictationSettings, K> {
  template <class Out>
  static void write(Out& out, const models::DictationSettings& v) {
    Compact<models::StoredDictationSettings, K>::write(out, models::StoredDictationSettings::of(v));
  }
};

}  // namespace mw::json
