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
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  return font;
}

std::optional<QColor> color_for(markdown::InlineColorRole role, const kit::ThemeColorSet& colors) {
  using markdown::InlineColorRole;
  switch (role) {
    case InlineColorRole::None:
      return std::nullopt;
    case InlineColorRole::Text:
      return colors.text;
    case InlineColorRole::TextSecondary:
      return colors.text_secondary;
    case InlineColorRole::Primary:
      return colors.primary;
    case InlineColorRole::MdBold:
      return colors.md_bold;
    case InlineColorRole::MdCode:
      return colors.md_code;
    case InlineColorRole::MdCodeBackground:
      return colors.md_code_background;
  }
  return std::nullopt;
}

std::optional<QColor> color_for(markdown::HighlightColorRole role, const kit::ThemeColorSet& colors) {
  using markdown::HighlightColorRole;
  switch (role) {
    case HighlightColorRole::None:
      return std::nullopt;
    case HighlightColorRole::Text:
      return colors.text;
    case HighlightColorRole::TextSecondary:
      return colors.text_secondary;
    case HighlightColorRole::TextTertiary:
      return colors.text_tertiary;
    case HighlightColorRole::MdHeading:
      return colors.md_heading;
    case HighlightColorRole::MdBold:
      return colors.md_bold;
    case HighlightColorRole::MdItalic:
      return colors.md_italic;
    case HighlightColorRole::MdCode:
      return colors.md_code;
    case HighlightColorRole::MdCodeBackground:
      return colors.md_code_background;
    case HighlightColorRole::MdLink:
      return colors.md_link;
    case HighlightColorRole::MdBlockquote:
      return colors.md_blockquote;
    case HighlightColorRole::MdListMarker:
      return colors.md_list_marker;
    case HighlightColorRole::MdCheckboxDone:
      return colors.md_checkbox_done;
    case HighlightColorRole::MdCheckboxTodo:
      return colors.md_checkbox_todo;
  }
  return std::nullopt;
}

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

QTextCharFormat char_format_for(const markdown::InlineRunStyle& style, const TextFaces& faces,
                                const kit::ThemeColorSet& colors) {
  using markdown::InlineFontRole;
  QTextCharFormat format;
  switch (style.font) {
    case InlineFontRole::None:
      break;
    case InlineFontRole::Base:
      text_formats_detail::set_font(format, faces.base);
      break;
    case InlineFontRole::Code:
      text_formats_detail::set_font(format, faces.code);
      break;
    case InlineFontRole::Bold:
      text_formats_detail::set_font(format, faces.bold);
      break;
    case InlineFontRole::Italic:
      text_formats_detail::set_font(format, faces.italic);
      break;
    case InlineFontRole::BoldItalic:
      text_formats_detail::set_font(format, faces.bold_italic);
      break;
  }
  text_formats_detail::set_colors(format, color_for(style.foreground, colors), color_for(style.background, colors));
  if (style.strikethrough) format.setFontStrikeOut(true);
  if (style.underline) format.setFontUnderline(true);
  if (style.link) {
    format.setAnchor(true);
    format.setAnchorHref(QString::fromUtf16(style.link->data(), static_cast<qsizetype>(style.link->size())));
  }
  return format;
}

QTextCharFormat char_format_for(const markdown::HighlightStyle& style, const TextFaces& faces,
                                const kit::ThemeColorSet& colors) {
  using markdown::HighlightFontRole;
  QTextCharFormat format;
  switch (style.font) {
    case HighlightFontRole::Base:
      text_formats_detail::set_font(format, faces.base);
      break;
    case HighlightFontRole::Bold:
      text_formats_detail::set_font(format, faces.bold);
      break;
    case HighlightFontRole::Italic:
      text_formats_detail::set_font(format, faces.italic);
      break;
    case HighlightFontRole::BoldItalic:
      text_formats_detail::set_font(format, faces.bold_italic);
      break;
    case HighlightFontRole::Code:
      text_formats_detail::set_font(format, faces.code);
      break;
  }
  text_formats_detail::set_colors(format, color_for(style.foreground, colors), color_for(style.background, colors));
  if (style.strikethrough) format.setFontStrikeOut(true);
  if (style.underline) format.setFontUnderline(true);
  return format;
}

}  // namespace mw::views::editor
