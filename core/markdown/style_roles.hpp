#pragma once

// The fonts and theme colours markdown is drawn with, named by role: the
// highlighter's runs and the inline renderers' share them, and the
// desktop's adapters turn them into the kit's fonts and colours.

#include <cstdint>

namespace mw::markdown {

enum class MarkdownFontRole : std::uint8_t {
  None,  // the view's own font
  Base,  // the editor's own font, whatever its size
  Code,  // the kit's monospace face
  Bold,  // the base font with the bold trait
  Italic,
  BoldItalic,
};

// The theme's colour names.
enum class MarkdownColorRole : std::uint8_t {
  None,  // the view's own colour, or no background
  Text,
  TextSecondary,
  TextTertiary,
  Primary,
  MdHeading,
  MdBold,
  MdItalic,
  MdCode,
  MdCodeBackground,
  MdLink,
  MdBlockquote,
  MdListMarker,
  MdCheckboxDone,
  MdCheckboxTodo,
};

}  // namespace mw::markdown
