/*
 * Checks how Markdown styles turn into Qt fonts, colours and character formats. The first tests
 * take the parts alone: the bold, italic and fixed-pitch faces as Qt resolves them, then the
 * colour that each listed role gets in a theme. The last two join the parts, handing a style, a
 * set of faces and a theme's colours to char_format_for, once for a highlighted range and once for
 * a rendered run. Expected colours are read from the theme itself, so a changed palette needs no
 * change here.
 */
#include "desktop/views/editor/markdown/text_formats.hpp"

#include <gtest/gtest.h>

#include <QFontInfo>

#include "desktop/views/kit/font_registry.hpp"
#include "desktop/views/kit/typography.hpp"

namespace mw::test {
namespace {

using markdown::HighlightStyle;
using markdown::InlineRunStyle;
using markdown::MarkdownColorRole;
using markdown::MarkdownFontRole;
using views::editor::char_format_for;
using views::editor::color_for;
using views::editor::TextFaces;

TEST(TextFormats, BoldAndItalicVariantsAreDrawnWithTheFamilysOwnFaces) {
  const QFont inter = kit::FontRegistry::face_font(kit::Face::InterRegular, 17);

  // QFontInfo tells which font Qt matched, not which was asked for, so a bold that fell back to
  // another family fails here.
  const QFontInfo bold(views::editor::with_bold_trait(inter));
  EXPECT_EQ(bold.family(), QStringLiteral("Inter"));
  EXPECT_GE(bold.weight(), QFont::Bold);
  EXPECT_FALSE(bold.italic());

  const QFontInfo italic(views::editor::with_italic_trait(inter));
  EXPECT_EQ(italic.family(), QStringLiteral("Inter"));
  EXPECT_TRUE(italic.italic());
  EXPECT_EQ(italic.weight(), QFont::Normal);

  // The traits stack: the italic step has to keep the weight the bold step gave it.
  const QFontInfo both(views::editor::with_italic_trait(views::editor::with_bold_trait(inter)));
  EXPECT_TRUE(both.italic());
  EXPECT_GE(both.weight(), QFont::Bold);

  // The size stays: only the face changes.
  EXPECT_EQ(views::editor::with_bold_trait(inter).pixelSize(), 17);
  EXPECT_EQ(views::editor::with_italic_trait(inter).pixelSize(), 17);
}

TEST(TextFormats, MonospaceIsAFixedPitchRegularFaceOfTheSize) {
  for (const double size : {11.0, 14.0, 20.0}) {
    const QFont font = views::editor::monospace(size);
    // QFontInfo gives whole pixels; the sizes tried are whole too, so the cast below loses
    // nothing.
    const QFontInfo drawn(font);
    EXPECT_TRUE(drawn.fixedPitch()) << size;
    EXPECT_EQ(drawn.pixelSize(), static_cast<int>(size)) << size;
    EXPECT_EQ(drawn.weight(), QFont::Normal) << size;
    EXPECT_FALSE(drawn.italic()) << size;
  }
}

TEST(TextFormats, ColourRolesAreTheThemesNamedColours) {
  // Two roles mixed up go unnoticed in a theme that gives both the same colour, so the table is
  // run for each theme.
  for (const kit::ThemeId id : kit::all_theme_ids) {
    const kit::ThemeColorSet& c = kit::ThemeColorSet::for_theme(id);
    const struct {
      MarkdownColorRole role;
      QColor expected;
    } cases[] = {
        {MarkdownColorRole::Text, c.text},
        {MarkdownColorRole::TextSecondary, c.text_secondary},
        {MarkdownColorRole::TextTertiary, c.text_tertiary},
        {MarkdownColorRole::Primary, c.primary},
        {MarkdownColorRole::MdHeading, c.md_heading},
        {MarkdownColorRole::MdBold, c.md_bold},
        {MarkdownColorRole::MdItalic, c.md_italic},
        {MarkdownColorRole::MdCode, c.md_code},
        {MarkdownColorRole::MdCodeBackground, c.md_code_background},
        {MarkdownColorRole::MdLink, c.md_link},
        {MarkdownColorRole::MdBlockquote, c.md_blockquote},
        {MarkdownColorRole::MdListMarker, c.md_list_marker},
        {MarkdownColorRole::MdCheckboxDone, c.md_checkbox_done},
        {MarkdownColorRole::MdCheckboxTodo, c.md_checkbox_todo},
    };
    for (const auto& k : cases) EXPECT_EQ(color_for(k.role, c), k.expected) << static_cast<int>(k.role);
    // None is an empty optional rather than some default colour, which lets a caller leave the
    // brush unset.
    EXPECT_EQ(color_for(MarkdownColorRole::None, c), std::nullopt);
  }
}

TEST(TextFormats, AHighlightedRangeCarriesItsFaceColoursAndLines) {
  const kit::ThemeColorSet& c = kit::ThemeColorSet::for_theme(kit::ThemeId::forest);
  // The base face is a regular one, so the heading's bold below can only come from its font role.
  const TextFaces faces = TextFaces::from_base(kit::FontRegistry::face_font(kit::Face::SpaceMonoRegular, 14));

  const QTextCharFormat heading = char_format_for(
      HighlightStyle{.font = MarkdownFontRole::Bold, .foreground = MarkdownColorRole::MdHeading}, faces, c);
  EXPECT_EQ(heading.fontWeight(), QFont::Bold);
  EXPECT_FALSE(heading.fontItalic());
  EXPECT_EQ(heading.foreground().color(), c.md_heading);
  // Asked by property, because an unset background still returns a brush with a colour.
  EXPECT_FALSE(heading.hasProperty(QTextFormat::BackgroundBrush));

  const QTextCharFormat code = char_format_for(HighlightStyle{.font = MarkdownFontRole::Code,
                                                              .foreground = MarkdownColorRole::MdCode,
                                                              .background = MarkdownColorRole::MdCodeBackground},
                                               faces, c);
  // Only the families are compared: the code face is the kit's own, not one derived from the base.
  EXPECT_EQ(code.font().families(), kit::font_for(kit::TextStyle::codeUIFont).families());
  EXPECT_EQ(code.background().color(), c.md_code_background);

  // No font role is named, so the weight stays that of the base, and striking out must not
  // underline as well.
  const QTextCharFormat struck =
      char_format_for(HighlightStyle{.foreground = MarkdownColorRole::TextSecondary, .strikethrough = true}, faces, c);
  EXPECT_TRUE(struck.fontStrikeOut());
  EXPECT_FALSE(struck.fontUnderline());
  EXPECT_EQ(struck.fontWeight(), QFont::Normal);

  const QTextCharFormat link =
      char_format_for(HighlightStyle{.foreground = MarkdownColorRole::MdLink, .underline = true}, faces, c);
  EXPECT_TRUE(link.fontUnderline());
  // The raw editor shows links styled, never clickable.
  EXPECT_FALSE(link.isAnchor());
}

TEST(TextFormats, ARenderedRunSetsOnlyWhatItsStyleNames) {
  const kit::ThemeColorSet& c = kit::ThemeColorSet::for_theme(kit::ThemeId::dark);
  const TextFaces faces = TextFaces::kit_body();

  // Properties left unset fall back to the document's own font and colour when the text is drawn.
  const QTextCharFormat plain = char_format_for(InlineRunStyle{}, faces, c);
  EXPECT_FALSE(plain.hasProperty(QTextFormat::FontFamilies));
  EXPECT_FALSE(plain.hasProperty(QTextFormat::ForegroundBrush));

  InlineRunStyle link_style{
      .font = MarkdownFontRole::Base, .foreground = MarkdownColorRole::Primary, .underline = true};
  // The address alone makes the run an anchor: the last case below has the same font, colour and
  // underline without it.
  link_style.link = u"https://example.com/a";
  const QTextCharFormat link = char_format_for(link_style, faces, c);
  EXPECT_TRUE(link.isAnchor());
  EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.com/a"));
  EXPECT_EQ(link.foreground().color(), c.primary);

  // A link that names no address still looks like one, but opens nothing.
  const QTextCharFormat dead = char_format_for(
      InlineRunStyle{.font = MarkdownFontRole::Base, .foreground = MarkdownColorRole::Primary, .underline = true},
      faces, c);
  EXPECT_TRUE(dead.fontUnderline());
  EXPECT_FALSE(dead.isAnchor());
  EXPECT_TRUE(dead.anchorHref().isEmpty());
}

}  // namespace
}  // namespace mw::test
