/*
 * Turns the engine's font and colour roles into Qt fonts, colours and character formats. Both
 * char_format_for overloads start from an empty format, lay the role's face and colours over it
 * with set_roles, then add strike-out and underline. The faces come ready-made in a TextFaces,
 * built from a base font or from the kit's styles, and nothing is cached here.
 */
#include "desktop/views/editor/markdown/text_formats.hpp"

#include <QBrush>
#include <QString>

#include <algorithm>
#include <cmath>

#include "desktop/views/kit/typography.hpp"

namespace mw::views::editor {
namespace text_formats_detail {

void set_font(QTextCharFormat& format, const QFont& font) {
  // Every property, so that a family of the view's own does not show through.
  format.setFont(font, QTextCharFormat::FontPropertiesAll);
}

void set_colors(QTextCharFormat& format, const std::optional<QColor>& foreground,
                const std::optional<QColor>& background) {
  if (foreground) format.setForeground(QBrush(*foreground));
  if (background) format.setBackground(QBrush(*background));
}

}  // namespace text_formats_detail

// Works on a copy, so the base keeps its weight; family, size and slant carry over, which lets
// from_base put the italic trait on top of the bold one.
QFont with_bold_trait(const QFont& font) {
  QFont bold = font;
  bold.setWeight(QFont::Bold);
  return bold;
}

QFont with_italic_trait(const QFont& font) {
  QFont italic = font;
  italic.setItalic(true);
  return italic;
}

QFont monospace(double size) {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  // The style hint and the fixed pitch steer font matching to another monospaced family where this
  // one is not installed.
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  // setPixelSize takes whole pixels above zero: 13.5 is rounded to 14, while 0.3 rounds to 0 and
  // is raised to 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  return font;
}

std::optional<QColor> color_for(markdown::MarkdownColorRole role, const kit::ThemeColorSet& colors) {
  using markdown::MarkdownColorRole;
  // There is no default case, so a compiler that warns of unhandled values points here when a role
  // is added; the return at the end covers a value outside the enumeration.
  switch (role) {
    case MarkdownColorRole::None:
      return std::nullopt;
    case MarkdownColorRole::Text:
      return colors.text;
    case MarkdownColorRole::TextSecondary:
      return colors.text_secondary;
    case MarkdownColorRole::TextTertiary:
      return colors.text_tertiary;
    case MarkdownColorRole::Primary:
      return colors.primary;
    case MarkdownColorRole::MdHeading:
      return colors.md_heading;
    case MarkdownColorRole::MdBold:
      return colors.md_bold;
    case MarkdownColorRole::MdItalic:
      return colors.md_italic;
    case MarkdownColorRole::MdCode:
      return colors.md_code;
    case MarkdownColorRole::MdCodeBackground:
      return colors.md_code_background;
    case MarkdownColorRole::MdLink:
      return colors.md_link;
    case MarkdownColorRole::MdBlockquote:
      return colors.md_blockquote;
    case MarkdownColorRole::MdListMarker:
      return colors.md_list_marker;
    case MarkdownColorRole::MdCheckboxDone:
      return colors.md_checkbox_done;
    case MarkdownColorRole::MdCheckboxTodo:
      return colors.md_checkbox_todo;
  }
  return std::nullopt;
}

// A code face passed in is used as it stands: its size is not matched to the base.
TextFaces TextFaces::from_base(const QFont& base, std::optional<QFont> code) {
  const QFont bold = with_bold_trait(base);
  return {.base = base,
          .bold = bold,
          .italic = with_italic_trait(base),
          .bold_italic = with_italic_trait(bold),
          .code = code ? *code : kit::font_for(kit::TextStyle::codeUIFont)};
}

TextFaces TextFaces::kit_body() {
  return {.base = kit::font_for(kit::TextStyle::bodyUIFont),
          .bold = kit::font_for(kit::TextStyle::bodyBoldUIFont),
          .italic = kit::font_for(kit::TextStyle::bodyItalicUIFont),
          .bold_italic = kit::font_for(kit::TextStyle::bodyBoldItalicUIFont),
          .code = kit::font_for(kit::TextStyle::codeUIFont)};
}

namespace text_formats_detail {

// The role's face and colours; a role of none leaves the view's own.
void set_roles(QTextCharFormat& format, markdown::MarkdownFontRole font, markdown::MarkdownColorRole foreground,
               markdown::MarkdownColorRole background, const TextFaces& faces, const kit::ThemeColorSet& colors) {
  using markdown::MarkdownFontRole;
  // None sets no font property at all and the text keeps the face it has, whereas Base does set
  // one, which matters where the view's own font differs from the base.
  switch (font) {
    case MarkdownFontRole::None:
      break;
    case MarkdownFontRole::Base:
      set_font(format, faces.base);
      break;
    case MarkdownFontRole::Code:
      set_font(format, faces.code);
      break;
    case MarkdownFontRole::Bold:
      set_font(format, faces.bold);
      break;
    case MarkdownFontRole::Italic:
      set_font(format, faces.italic);
      break;
    case MarkdownFontRole::BoldItalic:
      set_font(format, faces.bold_italic);
      break;
  }
  set_colors(format, color_for(foreground, colors), color_for(background, colors));
}

}  // namespace text_formats_detail

QTextCharFormat char_format_for(const markdown::InlineRunStyle& style, const TextFaces& faces,
                                const kit::ThemeColorSet& colors) {
  QTextCharFormat format;
  text_formats_detail::set_roles(format, style.font, style.foreground, style.background, faces, colors);
  if (style.strikethrough) format.setFontStrikeOut(true);
  if (style.underline) format.setFontUnderline(true);
  // The flag marks the run as a link and the href holds its target. fromUtf16 copies the
  // characters, so the format does not depend on how long the style lives.
  if (style.link) {
    format.setAnchor(true);
    format.setAnchorHref(QString::fromUtf16(style.link->data(), static_cast<qsizetype>(style.link->size())));
  }
  return format;
}

QTextCharFormat char_format_for(const markdown::HighlightStyle& style, const TextFaces& faces,
                                const kit::ThemeColorSet& colors) {
  QTextCharFormat format;
  text_formats_detail::set_roles(format, style.font, style.foreground, style.background, faces, colors);
  if (style.strikethrough) format.setFontStrikeOut(true);
  if (style.underline) format.setFontUnderline(true);
  return format;
}

}  // namespace mw::views::editor
