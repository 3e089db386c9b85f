#pragma once

// Drawing as the App draws: the context fitted to the drawing's sizes
// first, the windows of the lists it showed kept after. The views change
// nothing themselves, so a test of what a drawing leaves behind (the
// terminal grid's size, the editor's caches, a list's window) draws
// through these.

#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"
#include "tui/views/body/body.hpp"
#include "tui/views/body/notebook/editor.hpp"
#include "tui/views/body/notebook/notebook.hpp"

namespace mw::tui::testing {

inline void draw_body(Frame& frame, Rect area, Context& context, const views::body::settings::Probe& probe) {
  context.fit(views::body::fit(area, context, probe));
  context.keep_shown(views::body::draw(frame, area, context, probe));
}

inline void draw_body(Frame& frame, Rect area, Context& context) {
  draw_body(frame, area, context, views::body::settings::machine_probe(context.home));
}

inline void draw_notebook(Frame& frame, Rect area, Context& context) {
  FrameFit fit;
  views::body::notebook::fit(area, context, fit);
  context.fit(fit);
  views::body::notebook::draw(frame, area, context);
}

inline void draw_editor(Frame& frame, Rect area, Context& context) {
  context.fit({.editor = views::body::notebook::editor::fit(area, context)});
  views::body::notebook::editor::draw(frame, area, context);
}

}  // namespace mw::tui::testing
