#pragma once

// The engine's neutral styles as Qt sees them: the bold and italic variants
// of a font (the font database picks the family's own faces), the kit's
// monospace face, the theme's colour for a colour role, and the character
// format of a rendered run or a highlighted range. Colours are read from the
// set passed in, so a caller that rebuilds its formats after a change of
// theme gets the new colours. GUI thread (fonts).

#include <QColor>
#include <QFont>
#include <QTextCharFormat>

#include <optional>

#include "core/markdown/highlighter.hpp"
#include "core/markdown/inline_rendering.hpp"
#include "desktop/views/kit/theme.hpp"

namespace mw::views::editor {

// The font with the bold weight, or with the italic slant; a family without
// such a face is drawn with what the font database makes of it.
[[nodiscard]] QFont with_bold_trait(const QFont& font);
[[nodiscard]] QFont with_italic_trait(const QFont& font);
// The monospaced family the kit draws code with when Space Mono is missing,
// at the regular weight and `size` pixels.
[[nodiscard]] QFont monospace(double size);

// None for the roles that name no colour.
[[nodiscard]] std::optional<QColor> color_for(markdown::MarkdownColorRole role, const kit::ThemeColorSet& colors);

// The faces one set of formats draws with: bold, italic and bold-italic are
// the base font's own variants.
struct TextFaces {
  QFont base;
  QFont bold;
  QFont italic;
  QFont bold_italic;
  QFont code;

  // From `base`; code is the kit's code face unless one is given.
  [[nodiscard]] static TextFaces from_base(const QFont& base, std::optional<QFont> code = std::nullopt);
  // The kit's text-view faces (Inter at 17, Space Mono at 14), each with
  // its own fallback.
  [[nodiscard]] static TextFaces kit_body();
};

// Only what the style names is set: a run without a font or colour role
// keeps the view's own.
[[nodiscard]] QTextCharFormat char_format_for(const markdown::InlineRunStyle& style, const TextFaces& faces,
                                              const kit::ThemeColorSet& colors);
[[nodiscard]] QTextCharFormat char_format_for(const markdown::HighlightStyle& style, const TextFaces& faces,
                                              const kit::ThemeColorSet& colors);

}  // namespace mw::views::editor
