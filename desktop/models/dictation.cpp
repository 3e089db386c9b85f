/*
 * Supplies the fixed texts, symbols and estimates shown for dictation, and carries the settings to
 * and from their stored form. Application names and icons are looked up by exact bundle
 * identifier, while model figures and state icons are picked by enum or variant position, so those
 * tables must keep the order of the declarations. Settings go out through
 * StoredDictationSettings::of, which fills every optional, and come back through with_defaults,
 * which fills the gaps. No mutable state is shared between calls.
 */
#include "desktop/models/dictation.hpp"

#include <fmt/format.h>

#include <utility>

#include "core/text/utf8.hpp"

namespace mw::models {

namespace {

struct KnownDictationApp {
  std::string_view bundle_id;
  std::string_view name;
  std::string_view icon;
};

constexpr std::string_view terminal_symbol = "terminal";
constexpr std::string_view code_symbol = "chevron.left.forwardslash.chevron.right";

// The count must equal the number of rows: with a larger one the spare entries would have empty
// identifiers, and an empty bundle_id would then match one of them.
constexpr std::array<KnownDictationApp, 12> known_dictation_apps = {{
    {"com.apple.Terminal", "Terminal", terminal_symbol},
    {"com.googlecode.iterm2", "iTerm2", terminal_symbol},
    {"com.microsoft.VSCode", "VS Code", code_symbol},
    {"com.apple.dt.Xcode", "Xcode", code_symbol},
    {"com.apple.Notes", "Notes", "note.text"},
    {"com.apple.Safari", "Safari", "globe"},
    {"com.google.Chrome", "Chrome", "globe"},
    {"com.mitchellh.ghostty", "Ghostty", terminal_symbol},
    {"co.zeit.hyper", "Hyper", terminal_symbol},
    {"io.alacritty", "Alacritty", terminal_symbol},
    {"org.alacritty", "Alacritty", terminal_symbol},
    {"com.github.wez.wezterm", "WezTerm", terminal_symbol},
}};

// The pointer leads into the constant table, so it stays valid for the whole run; null means the
// identifier is not listed. The comparison is case-sensitive and takes no prefixes.
const KnownDictationApp* known_dictation_app(std::string_view bundle_id) {
  for (const auto& app : known_dictation_apps) {
    if (app.bundle_id == bundle_id) return &app;
  }
  return nullptr;
}

struct ModelSizeEstimate {
  std::string_view label;
  std::uint64_t file_size_bytes;
  std::string_view file_size_formatted;
  std::uint32_t ram_usage_mb;
  std::string_view ram_usage_formatted;
};

const ModelSizeEstimate& estimate_of(ModelSize size) noexcept {
  // Rows stand in ModelSize's order because the enum's value is the index: small is 2 and reads
  // the 466 MB row. A new size needs its row at the same position.
  static constexpr std::array<ModelSizeEstimate, 4> estimates = {{
      {"Tiny", 75'000'000, "75 MB", 1000, "~1 GB RAM"},
      {"Base", 140'000'000, "140 MB", 1500, "~1.5 GB RAM"},
      {"Small", 466'000'000, "466 MB", 2500, "~2.5 GB RAM"},
      {"Medium", 1'500'000'000, "1.5 GB", 5000, "~5 GB RAM"},
  }};
  return estimates[static_cast<std::size_t>(size)];
}

// The key's name as this desktop's keyboards label it.
std::string_view modifier_label(std::string_view modifier) {
  // The lower-cased copy serves only for comparing. What is returned is a literal or the argument
  // itself, since a view of this local would dangle; the result therefore lives no longer than the
  // caller's text.
  const auto lower = utf8::to_lower(modifier);
  if (!lower) return modifier;
  if (*lower == "command" || *lower == "cmd") return "Super";
  if (*lower == "option" || *lower == "alt") return "Alt";
  if (*lower == "shift") return "Shift";
  if (*lower == "control" || *lower == "ctrl") return "Ctrl";
  return modifier;
}

// Only an absent value takes the fallback. A stored false, empty string or empty list counts as
// present and is kept.
template <class T>
T value_or_default(std::optional<T>&& stored, T fallback) {
  return stored ? std::move(*stored) : std::move(fallback);
}

}  // namespace

std::string_view label(ActivationMode mode) noexcept {
  return mode == ActivationMode::pushToTalk ? "Push to Talk" : "Toggle";
}

std::string_view description(ActivationMode mode) noexcept {
  return mode == ActivationMode::pushToTalk ? "Hold hotkey to record, release to transcribe"
                                            : "Press hotkey to start, press again to stop";
}

std::string_view label(ModelSize size) noexcept { return estimate_of(size).label; }
std::uint64_t file_size_bytes(ModelSize size) noexcept { return estimate_of(size).file_size_bytes; }
std::string_view file_size_formatted(ModelSize size) noexcept { return estimate_of(size).file_size_formatted; }
std::uint32_t ram_usage_mb(ModelSize size) noexcept { return estimate_of(size).ram_usage_mb; }
std::string_view ram_usage_formatted(ModelSize size) noexcept { return estimate_of(size).ram_usage_formatted; }

std::string DictationState::label() const {
  if (const auto* processing = std::get_if<Processing>(&value)) {
    // An empty queue shows no number; a queue_length of 3 reads "Processing (3)".
    if (processing->queue_length == 0) return "Processing";
    return fmt::format("Processing ({})", processing->queue_length);
  }
  if (const auto* error = std::get_if<Error>(&value)) return error->message;
  if (std::holds_alternative<Disabled>(value)) return "Disabled";
  if (std::holds_alternative<Idle>(value)) return "Ready";
  // Recording is the one alternative left here, so a state added to the variant needs its own test
  // above or it would read as "Recording".
  return "Recording";
}

std::string_view DictationState::icon() const noexcept {
  // Indexed by the variant's position, so the order is Disabled, Idle, Recording, Processing,
  // Error: Processing is index 3 and gives "waveform.circle".
  static constexpr std::array<std::string_view, 5> icons = {"mic.slash", "mic", "mic.fill", "waveform.circle",
                                                            "exclamationmark.triangle"};
  return icons[value.index()];
}

bool DictationState::is_active() const noexcept {
  return std::holds_alternative<Recording>(value) || std::holds_alternative<Processing>(value);
}

// An error is not active but still shows the pill, so that only Disabled and Idle hide it.
bool DictationState::should_show_pill() const noexcept { return is_active() || std::holds_alternative<Error>(value); }

bool DictationState::is_processing() const noexcept { return std::holds_alternative<Processing>(value); }

// Built from size and language alone, so entries differing only in download state or figures share
// an id.
std::string ModelInfo::id() const { return fmt::format("{}-{}", to_text(size), language); }

std::vector<AppFormattingRule> AppFormattingRule::presets() {
  // The flags are punctuation, capitals and filler removal, in that order. Known applications
  // without a row here, such as Ghostty, get a name and icon but no built-in rule.
  return {
      {"com.apple.Terminal", false, false, true}, {"com.googlecode.iterm2", false, false, true},
      {"com.microsoft.VSCode", false, false, true}, {"com.apple.dt.Xcode", false, false, true},
      {"com.apple.Notes", true, true, true},       {"com.apple.Safari", true, true, true},
      {"com.google.Chrome", true, true, true},
  };
}

std::string AppFormattingRule::app_name() const {
  if (const auto* app = known_dictation_app(bundle_id)) return std::string(app->name);
  const auto dot = bundle_id.rfind('.');
  // "org.example.Editor" gives "Editor"; an identifier without a dot is returned whole, and one
  // ending in a dot gives an empty name.
  return dot == std::string::npos ? bundle_id : bundle_id.substr(dot + 1);
}

std::string_view AppFormattingRule::icon() const {
  if (const auto* app = known_dictation_app(bundle_id)) return app->icon;
  return "app";
}

std::string hotkey_display(std::string_view key, std::span<const std::string> modifiers) {
  std::string out;
  // Order and repeats are kept as given, and without modifiers the key stands alone.
  for (const auto& modifier : modifiers) {
    out += modifier_label(modifier);
    out += '+';
  }
  out += key;
  return out;
}

std::string DictationSettings::hotkey_display_string() const { return hotkey_display(hotkey_key, hotkey_modifiers); }

StoredDictationSettings StoredDictationSettings::of(const DictationSettings& settings) {
  // Values are matched to fields by position. Swapping two neighbouring flags would still compile
  // and store each under the other's key, so a new field must take the same place here, in both
  // structs and in with_defaults.
  return StoredDictationSettings{settings.enabled,
                                 settings.activation_mode,
                                 settings.auto_stop_on_silence,
                                 settings.hotkey_key,
                                 settings.hotkey_modifiers,
                                 settings.language,
                                 settings.model_size,
                                 settings.add_punctuation,
                                 settings.capitalize_sentences,
                                 settings.remove_fillers,
                                 settings.app_rules,
                                 settings.voice_commands_enabled,
                                 settings.delete_commands_enabled};
}

DictationSettings StoredDictationSettings::with_defaults() && {
  // The fallbacks come from a default-constructed DictationSettings, so its member initialisers
  // are the one place defaults are set. With only language stored as "de", the result is "de" with
  // the Control+Option+Space hotkey and the preset rules.
  DictationSettings defaults;
  return DictationSettings{
      value_or_default(std::move(enabled), defaults.enabled),
      value_or_default(std::move(activation_mode), defaults.activation_mode),
      value_or_default(std::move(auto_stop_on_silence), defaults.auto_stop_on_silence),
      value_or_default(std::move(hotkey_key), std::move(defaults.hotkey_key)),
      value_or_default(std::move(hotkey_modifiers), std::move(defaults.hotkey_modifiers)),
      value_or_default(std::move(language), std::move(defaults.language)),
      value_or_default(std::move(model_size), defaults.model_size),
      value_or_default(std::move(add_punctuation), defaults.add_punctuation),
      value_or_default(std::move(capitalize_sentences), defaults.capitalize_sentences),
      value_or_default(std::move(remove_fillers), defaults.remove_fillers),
      value_or_default(std::move(app_rules), std::move(defaults.app_rules)),
      value_or_default(std::move(voice_commands_enabled), defaults.voice_commands_enabled),
      value_or_default(std::move(delete_commands_enabled), defaults.delete_commands_enabled),
  };
}

}  // namespace mw::models
