/*
 * Supplies the preset per-application formatting rules, looks up a settings record's rule for an
 * application, and gives a dictation state's text form. The presets are built from two constant
 * lists, the plain-text one first, and become the default `app_rules` of each settings record. The
 * lookup scans the list that record holds now, which a save may have replaced.
 */
#include "core/dictation/settings.hpp"

#include <fmt/format.h>
#include <array>

#include "core/error/debug_text.hpp"

namespace mw::dictation {
namespace {

// Terminals and code editors: text typed there is often a command or code,
// which a full stop or a capital would break.
constexpr std::array<std::string_view, 27> plain_text_bundle_ids{
    "com.apple.Terminal",
    "com.googlecode.iterm2",
    "dev.warp.Warp-Stable",
    "net.kovidgoyal.kitty",
    "com.mitchellh.ghostty",
    "io.alacritty",
    "org.alacritty",
    "com.github.wez.wezterm",
    "co.zeit.hyper",
    "com.microsoft.VSCode",
    "com.microsoft.VSCodeInsiders",
    "com.apple.dt.Xcode",
    "com.todesktop.230313mzl4w4u92",
    "dev.zed.Zed",
    "com.sublimetext.3",
    "com.sublimetext.4",
    "com.jetbrains.intellij",
    "com.jetbrains.WebStorm",
    "com.jetbrains.CLion",
    "com.jetbrains.pycharm",
    "com.jetbrains.rubymine",
    "com.jetbrains.goland",
    "com.jetbrains.PhpStorm",
    "org.vim.MacVim",
    "com.qvacua.VimR",
    "com.panic.Nova",
    "com.barebones.bbedit",
};

// These come after the plain-text list in the presets. An identifier put in both lists would get
// the plain-text rule, because the lookup returns the first match.
constexpr std::array<std::string_view, 3> prose_bundle_ids{
    "com.apple.Notes",
    "com.apple.Safari",
    "com.google.Chrome",
};

// One overload for each alternative: `std::visit` does not compile if the variant gains an
// alternative that has no overload here.
struct DictationStateDebugText {
  std::string operator()(const DictationState::Disabled&) const { return "Disabled"; }
  std::string operator()(const DictationState::Idle&) const { return "Idle"; }
  std::string operator()(const DictationState::Recording&) const { return "Recording"; }
  std::string operator()(const DictationState::Processing&) const { return "Processing"; }
  std::string operator()(const DictationState::Error& error) const {
    // Doubled braces are how fmt prints a single one, so the message `no mic` gives `Error {
    // message: "no mic" }`.
    return fmt::format("Error {{ message: {} }}", quote_debug(error.message));
  }
};

}  // namespace

std::vector<AppFormattingRule> AppFormattingRule::presets() {
  std::vector<AppFormattingRule> rules;
  rules.reserve(plain_text_bundle_ids.size() + prose_bundle_ids.size());
  for (const std::string_view id : plain_text_bundle_ids) {
    rules.push_back({.bundle_id = std::string(id),
                     .add_punctuation = false,
                     .capitalize = false,
                     .remove_fillers = true,
                     .destructive_commands_enabled = false});
  }
  // A rule's switches all default to on.
  for (const std::string_view id : prose_bundle_ids) rules.push_back({.bundle_id = std::string(id)});
  return rules;
}

// Returns a copy, so the caller may keep the rule after the settings are replaced or their lock is
// released.
std::optional<AppFormattingRule> DictationSettings::rule_for_app(std::string_view bundle_id) const {
  for (const AppFormattingRule& rule : app_rules) {
    if (rule.bundle_id == bundle_id) return rule;
  }
  return std::nullopt;
}

std::string debug_text(const DictationState& state) { return std::visit(DictationStateDebugText{}, state.value); }

}  // namespace mw::dictation
