#pragma once

// The formatting of one piece of transcribed text before it is typed into
// the frontmost application: spoken fillers removed, sentence starts
// capitalised, a closing period, white space normalised. Which of the first
// three steps run depends on the application's rule.
//
// A formatter is only read after it is built, so any thread may use one at
// once; its patterns are compiled once per process.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::dictation {

// The three formatting switches of an application's rule.
struct FormattingOptions {
  bool add_punctuation = true;
  bool capitalize = true;
  bool remove_fillers = true;

  bool operator==(const FormattingOptions&) const = default;
};

// The switches one application gets, named by its bundle id (compared byte
// for byte, case counts).
struct FormattingRule {
  std::string bundle_id;
  FormattingOptions options;
};

class TextFormatter {
 public:
  // No rules: every application gets `defaults`.
  TextFormatter() = default;
  explicit TextFormatter(std::vector<FormattingRule> rules, FormattingOptions defaults = {});

  // The text as it is typed for the application `bundle_id` (none when no
  // frontmost application is known).
  [[nodiscard]] std::string format(std::string_view text, std::optional<std::string_view> bundle_id) const;

  // The switches of the first rule naming `bundle_id`, else the defaults.
  [[nodiscard]] FormattingOptions options_for(std::optional<std::string_view> bundle_id) const;

  // `text` without its filler words ("um", "you know", a leading or
  // comma-fenced "like", ...), not trimmed: what is left may start or end
  // with white space.
  [[nodiscard]] static std::string remove_filler_words(std::string_view text);

 private:
  std::vector<FormattingRule> rules_;
  FormattingOptions defaults_;
};

// The formatter dictation types with: the preset rules' switches for their
// applications, every step on for any other application and for none. The
// saved settings' rules take no part in it.
[[nodiscard]] TextFormatter preset_text_formatter();

}  // namespace mw::dictation
