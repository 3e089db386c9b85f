/*
 * Turns a markdown element kind into palette colours plus at most one text modifier, as a style
 * that sets only what the element itself changes.
 */
#include "tui/markdown/styles.hpp"

namespace mw::tui::markdown {

std::optional<Style> element_style(mw::markdown::ElementKind kind, const theme::Palette& palette) {
  using mw::markdown::ElementKind;
  using theme::Slot;
  switch (kind) {
    case ElementKind::Heading:
      return slot_fg(palette, Slot::md_heading).patch(add(Modifier::Bold));
    case ElementKind::Strong:
      return slot_fg(palette, Slot::md_bold).patch(add(Modifier::Bold));
    case ElementKind::Emphasis:
      return slot_fg(palette, Slot::md_italic).patch(add(Modifier::Italic));
    case ElementKind::Strikethrough:
      return slot_fg(palette, Slot::text_tertiary).patch(add(Modifier::CrossedOut));
    case ElementKind::Link:
      return slot_fg(palette, Slot::md_link).patch(add(Modifier::Underlined));
    case ElementKind::BlockQuote:
      return slot_fg(palette, Slot::md_blockquote);
    case ElementKind::CodeBlock:
      return slot_fg(palette, Slot::md_code).patch(bg(palette[Slot::md_code_background]));
    // No style rather than an empty one: the preview's start() then pushes the surrounding style
    // again, so its end() can still pop one entry per element.
    default:
      return std::nullopt;
  }
}

}  // namespace mw::tui::markdown
