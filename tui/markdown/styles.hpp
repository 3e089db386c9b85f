#pragma once

// The styles markdown elements give their text, in the current theme's
// colours: shared by the editor's highlighting and the preview.

#include <optional>

#include "core/markdown/events.hpp"
#include "tui/theme/theme.hpp"
#include "tui/toolkit/style.hpp"

namespace mw::tui::markdown {

// The element's own style, to be patched over the style around it; none
// for elements that only inherit (paragraphs, lists, tables, images, ...).
[[nodiscard]] std::optional<Style> element_style(mw::markdown::ElementKind kind, const theme::Palette& palette);

// A foreground of the palette and nothing else.
[[nodiscard]] inline Style slot_fg(const theme::Palette& palette, theme::Slot slot) { return fg(palette[slot]); }

}  // namespace mw::tui::markdown
