#pragma once

// The dialog layer: every shown dialog drawn over the whole terminal, in
// the order the keys are routed, so the dialog on top is the one that
// takes the next key. Each layer has one entry in the renderer table; a
// layer drawn elsewhere (the update banner, in the body) has no renderer.

#include <span>
#include <vector>

#include "core/platform/clock.hpp"
#include "core/state/marblewick.hpp"
#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::views::dialog {

// What a renderer is handed.
struct DrawCall {
  Frame& frame;
  const Context& context;
  const store::State& core;
  platform::Clock::Time now;
  // The monotonic clock's reading, for countdowns (a code's resend wait,
  // its lifetime).
  platform::Clock::Instant monotonic_now;
  // For a dialog that shows the prompt's text inside itself (sign-in, bug
  // report, encryption): the open prompt, which is then not drawn alone.
  const ContextPrompt* prompt = nullptr;
  // Where a renderer answers the windows of the lists it drew.
  ShownLists* shown = nullptr;
};

using Renderer = void (*)(const DrawCall&);

struct DialogRenderer {
  Layer layer;
  Renderer draw;  // null while the dialog has no renderer
  bool shows_prompt = false;
};

// One entry for every layer that is drawn.
[[nodiscard]] std::span<const DialogRenderer> dialog_renderers() noexcept;
[[nodiscard]] const DialogRenderer* renderer_of(Layer layer) noexcept;

// The mode's menu or picker drawn under the dialogs; null for a mode that
// draws none (Search among them).
[[nodiscard]] Renderer overlay_renderer(NotebookModeKind mode) noexcept;

struct PlannedDialog {
  Layer layer;
  const ContextPrompt* prompt = nullptr;  // the prompt it shows
};

// The dialogs drawn this pass, bottom first; the prompt leaves the list
// when a dialog above it shows its text.
[[nodiscard]] std::vector<PlannedDialog> dialogs_planned(const Context& context);

// The key-map panel's groups: the notebook screen's own for its overlay
// modes, else those the core's state publishes.
[[nodiscard]] std::vector<KeymapGroup> panel_groups(const Context& context, const store::State& core);

// Draws the key-map panel (when switched on), the mode's overlay, then the
// planned dialogs, and answers the windows of their lists. A cursor the
// body set is hidden under a dialog that sets none, and under the panel
// where the panel covers it.
ShownLists draw_dialogs(Frame& frame, const Context& context, const store::State& core, platform::Clock::Time now,
                        platform::Clock::Instant monotonic_now);

}  // namespace mw::tui::views::dialog
