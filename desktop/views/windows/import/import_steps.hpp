#pragma once

// The Obsidian import wizard's six steps, in order, with what each step's
// header and footer buttons say and when the buttons may be pressed.

#include <cstdint>
#include <string_view>

namespace mw::views::import {

// The values are the step numbers the QML sees.
enum class ImportStep : std::uint8_t {
  selectVault,
  selectFiles,
  selectTrackingMethod,
  configureOptions,
  importing,
  results,
};

struct StepTexts {
  std::string_view title;
  std::string_view subtitle;
  std::string_view left_label;
  std::string_view right_label;
};

[[nodiscard]] StepTexts step_texts(ImportStep step) noexcept;

// What the footer's enabling depends on besides the step.
struct StepConditions {
  bool vault_valid = false;
  // A vault check or a scan still runs: what the step shows is not final.
  bool busy = false;
  std::size_t selected_count = 0;
};

// The right button. A step whose check or scan still runs waits for it.
[[nodiscard]] bool can_go_next(ImportStep step, const StepConditions& conditions) noexcept;
// The left button: off while importing, and on the results, where the
// only way on is Done.
[[nodiscard]] bool can_go_back(ImportStep step) noexcept;

}  // namespace mw::views::import
