#pragma once

// Goldens of whole screens as the views draw them: a header with the size
// and the cursor, the text rows each ending in "¶", then one letter per
// cell naming its look, and a legend that names colours by palette slot.
// Drawing runs under the probe palette, whose 34 colours all differ, so a
// slot swapped for another shows in the legend. Goldens live in
// tests/fixtures/tui/views/; MW_UPDATE_GOLDENS=1 writes them anew, and a
// mismatch names the first cell that differs.

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "tests/support/manual_clock.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tui/theme/theme.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::testing {

// Slot n is #A0 n 5A: distinct from each other and from named colours.
const theme::Palette& probe_palette();

// Makes `palette` the one drawings read while it lives.
class PaletteScope {
 public:
  explicit PaletteScope(const theme::Palette& palette);
  ~PaletteScope();
  PaletteScope(const PaletteScope&) = delete;
  PaletteScope& operator=(const PaletteScope&) = delete;

 private:
  const theme::Palette* previous_;
};

// What every screen case draws under: the probe palette, a clock that
// stands still and a temporary HOME.
class GoldenScene {
 public:
  GoldenScene() : palette_(probe_palette()), home_("HOME", dir_.path().string()) {}

  test::ManualClock& clock() { return clock_; }
  const std::filesystem::path& home() const { return dir_.path(); }

 private:
  PaletteScope palette_;
  test::TempDir dir_;
  test::ScopedEnv home_;
  test::ManualClock clock_;
};

// The golden text of a frame; colours are named by their slot in
// `palette` (the first slot holding them), others by their value.
std::string golden(const Frame& frame, const theme::Palette& palette = probe_palette());

// Only the text rows, without their "¶": what the terminal would show.
std::string text_layer(const Frame& frame);

// The text layer of a frame of `width` by `height` that `draw` fills.
std::string drawn_text(std::uint16_t width, std::uint16_t height, const std::function<void(Frame&)>& draw);

// Where two golden texts first differ: "row R, column C of the text" (or
// "of the styles", or "in the header/legend"); empty when they agree.
std::string first_difference(std::string_view expected, std::string_view actual);

// Compares the frame's golden with tests/fixtures/tui/views/`name`.txt (or
// writes it under MW_UPDATE_GOLDENS=1).
void expect_golden(const Frame& frame, std::string_view name, const theme::Palette& palette = probe_palette());

// One screen case of a table: a frame of `width` by `height` that `draw`
// fills, checked against the golden `name`.
struct ScreenCase {
  std::string_view name;
  std::uint16_t width = 100;
  std::uint16_t height = 30;
  std::function<void(Frame&)> draw;
};
void expect_goldens(std::span<const ScreenCase> cases);

// No cell holds an escape or a bell: texts from outside were drawn inert.
void expect_inert(const Buffer& buffer);

}  // namespace mw::tui::testing
