/*
 * Tests what is shown in place of the markdown: the text without its markers, the styled runs laid
 * over it, and the mapping of caret positions between the two. The renderers and the position
 * functions take the spans of parse_inline along with the text they were parsed from, and spans of
 * another text would point at the wrong places. Tables fix exact runs, link targets and positions
 * for short texts; the later tests check over the corpus the rules that tie these together. Run
 * ranges index the displayed text, span ranges the markdown.
 */
#include "core/markdown/inline_rendering.hpp"

#include "core/markdown/inline_parser.hpp"
#include "core/text/utf16.hpp"
#include "tests/markdown/inline_corpus.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/markdown/style_role_names.hpp"

namespace mw::markdown {
namespace {

// One run as "text|font|colour", then "|on:background", "|strike",
// "|underline" and "|link:address" where the run has them.
std::vector<std::string> inline_described_runs(const RenderedInline& rendered) {
  std::vector<std::string> out;
  for (const InlineRun& run : rendered.runs) {
    // A run's range indexes rendered.text, not the markdown: in "a **b** c" the bold run is {2, 3}
    // though its letter stands at 4 in the source.
    std::string line = utf16::to_utf8(std::u16string_view(rendered.text).substr(run.range.begin, run.range.length()));
    line += "|" + role_names::font_role_name(run.style.font) + "|" + role_names::color_role_name(run.style.foreground);
    if (run.style.background != MarkdownColorRole::None)
      line += "|on:" + role_names::color_role_name(run.style.background);
    if (run.style.strikethrough) line += "|strike";
    if (run.style.underline) line += "|underline";
    if (run.style.link) line += "|link:" + utf16::to_utf8(*run.style.link);
    out.push_back(line);
  }
  return out;
}

RenderedInline rendered_for_text_view(std::u16string_view text) {
  return render_inline_for_text_view(text, parse_inline(text));
}
RenderedInline rendered_for_toolkit(std::u16string_view text) {
  return render_inline_for_toolkit(text, parse_inline(text));
}

// Six styled stretches with plain text before, between and after them, which makes 13 runs. Both
// tests below read it, so a change here changes both lists.
const std::u16string inline_every_style = u"x `c` **b** *i* ***bi*** ~~s~~ [l](https://x.org) y";

TEST(InlineRendering, TheTextViewStylesEveryRun) {
  EXPECT_EQ(inline_described_runs(rendered_for_text_view(inline_every_style)),
            (std::vector<std::string>{
                "x |base|text",
                "c|code|mdCode|on:mdCodeBackground",
                " |base|text",
                "b|bold|mdBold",
                " |base|text",
                "i|italic|text",
                " |base|text",
                "bi|bold_italic|mdBold",
                " |base|text",
                "s|base|textSecondary|strike",
                " |base|text",
                "l|base|primary|underline|link:https://x.org",
                " y|base|text",
            }));
}

// Both roles of a plain run are "-" here. Struck and linked text have "-" for the font too but
// still name a colour, while code, bold and italic match the text view's runs.
TEST(InlineRendering, TheToolkitLeavesPlainTextToTheView) {
  EXPECT_EQ(inline_described_runs(rendered_for_toolkit(inline_every_style)),
            (std::vector<std::string>{
                "x |-|-",
                "c|code|mdCode|on:mdCodeBackground",
                " |-|-",
                "b|bold|mdBold",
                " |-|-",
                "i|italic|text",
                " |-|-",
                "bi|bold_italic|mdBold",
                " |-|-",
                "s|-|textSecondary|strike",
                " |-|-",
                "l|-|primary|underline|link:https://x.org",
                " y|-|-",
            }));
}

struct DisplayedCase {
  std::u16string markdown;
  std::u16string displayed;
  std::vector<std::string> text_view_runs;
};

void PrintTo(const DisplayedCase& c, std::ostream* out) { *out << utf16::to_utf8(c.markdown); }

class InlineDisplayedTable : public testing::TestWithParam<DisplayedCase> {};

TEST_P(InlineDisplayedTable, MarkersAreGoneAndNothingElseChanges) {
  const DisplayedCase& c = GetParam();
  EXPECT_EQ(displayed_text(c.markdown), c.displayed);
  const RenderedInline view = rendered_for_text_view(c.markdown);
  const RenderedInline kit = rendered_for_toolkit(c.markdown);
  EXPECT_EQ(view.text, c.displayed);
  EXPECT_EQ(kit.text, c.displayed);
  EXPECT_EQ(inline_described_runs(view), c.text_view_runs);
  EXPECT_EQ(kit.runs.size(), view.runs.size());
}

// The link to /guide is underlined but has no "|link:" part, as it opens nothing. The empty text
// has no run at all, not an empty one.
INSTANTIATE_TEST_SUITE_P(
    Texts, InlineDisplayedTable,
    testing::Values(DisplayedCase{u"", u"", {}}, DisplayedCase{u"plain", u"plain", {"plain|base|text"}},
                    DisplayedCase{u"a **b** c", u"a b c", {"a |base|text", "b|bold|mdBold", " c|base|text"}},
                    // An escape's backslash stays.
                    DisplayedCase{u"\\*a\\*", u"\\*a\\*", {"\\*a\\*|base|text"}},
                    DisplayedCase{u"**a**~~b~~", u"ab", {"a|bold|mdBold", "b|base|textSecondary|strike"}},
                    DisplayedCase{u"see [the guide](/guide).",
                                  u"see the guide.",
                                  {"see |base|text", "the guide|base|primary|underline", ".|base|text"}},
                    DisplayedCase{u"\U0001F600 `e\u0301`",
                                  u"\U0001F600 e\u0301",
                                  {"\U0001F600 |base|text", "e\u0301|code|mdCode|on:mdCodeBackground"}}));

struct LinkCase {
  std::u16string target;
  bool is_link;  // whether the text becomes a link span at all
  std::optional<std::u16string> opens;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << utf16::to_utf8(c.target); }

class InlineLinkTable : public testing::TestWithParam<LinkCase> {};

// Whatever the target, a link looks like a link; only what a click opens
// depends on it, and both renderers agree.
TEST_P(InlineLinkTable, OpensOnlyWhatIsSafeToOpen) {
  const LinkCase& c = GetParam();
  const std::u16string markdown = u"[go](" + c.target + u")";
  const RenderedInline view = rendered_for_text_view(markdown);
  const RenderedInline kit = rendered_for_toolkit(markdown);
  if (!c.is_link) {
    EXPECT_EQ(view.text, markdown) << "stays literal";
    ASSERT_EQ(view.runs.size(), 1U);
    EXPECT_FALSE(view.runs[0].style.link);
    return;
  }
  ASSERT_EQ(view.text, u"go");
  ASSERT_EQ(view.runs.size(), 1U);
  ASSERT_EQ(kit.runs.size(), 1U);
  EXPECT_EQ(view.runs[0].style.foreground, MarkdownColorRole::Primary);
  EXPECT_TRUE(view.runs[0].style.underline);
  // Compares optionals, so a target that opens nothing must leave the link unset; an empty address
  // would fail.
  EXPECT_EQ(view.runs[0].style.link, c.opens) << inline_corpus::shown(c.target);
  EXPECT_EQ(kit.runs[0].style.foreground, MarkdownColorRole::Primary);
  EXPECT_TRUE(kit.runs[0].style.underline);
  EXPECT_EQ(kit.runs[0].style.link, c.opens) << inline_corpus::shown(c.target);
}

// To become a link, a target needs a dot, or "/", "#" or "mailto:" at its start: "tel:123" has
// none of these, "tel:+1.555.0100" has dots. A space is accepted inside parentheses, which is how
// "(a b)" gets as far as being encoded as "(a%20b)"; the a-umlaut becomes its two UTF-8 bytes,
// %C3%A4.
INSTANTIATE_TEST_SUITE_P(
    Targets, InlineLinkTable,
    testing::Values(
        // Local names and places in the note go to no web server.
        LinkCase{u"notes.md", true, std::nullopt}, LinkCase{u"/guide", true, std::nullopt},
        LinkCase{u"#intro", true, std::nullopt}, LinkCase{u"folder/notes.md#part", true, std::nullopt},
        LinkCase{u"www.x.org", true, u"https://www.x.org"}, LinkCase{u"https://x.org", true, u"https://x.org"},
        LinkCase{u"http://x.org/a?b=c#d", true, u"http://x.org/a?b=c#d"},
        LinkCase{u"HTTPS://X.ORG", true, u"HTTPS://X.ORG"},
        // Local files open in neither renderer.
        LinkCase{u"file:/etc/passwd", false, std::nullopt}, LinkCase{u"file:///etc/hosts.allow", true, std::nullopt},
        LinkCase{u"FILE:///etc/hosts.allow", true, std::nullopt},
        // Other schemes open nothing.
        LinkCase{u"ftp:a.b", true, std::nullopt}, LinkCase{u"javascript:x.y()", true, std::nullopt},
        LinkCase{u"MAILTO:a@b.c", true, u"MAILTO:a@b.c"}, LinkCase{u"mailto:a@b", true, u"mailto:a@b"},
        LinkCase{u"tel:123", false, std::nullopt}, LinkCase{u"tel:+1.555.0100", true, u"tel:+1.555.0100"},
        // What an address cannot hold is encoded, not lost.
        LinkCase{u"https://x.org/K\u00E4se", true, u"https://x.org/K%C3%A4se"},
        LinkCase{u"www.x.org/(a b)", true, u"https://www.x.org/(a%20b)"}));

// Entry p is the answer for position p. The lists run up to the text's length included, since a
// caret can stand after the last unit: 9 units of markdown need 10 entries.
struct PositionCase {
  std::u16string markdown;
  std::vector<std::int64_t> raw_to_displayed;  // for raw positions 0, 1, ...
  std::vector<std::int64_t> displayed_to_raw;  // for displayed positions 0, 1, ...
};

void PrintTo(const PositionCase& c, std::ostream* out) { *out << utf16::to_utf8(c.markdown); }

class InlinePositionTable : public testing::TestWithParam<PositionCase> {};

TEST_P(InlinePositionTable, MapsEveryPosition) {
  const PositionCase& c = GetParam();
  for (std::size_t p = 0; p < c.raw_to_displayed.size(); ++p) {
    const auto position = static_cast<std::int64_t>(p);
    EXPECT_EQ(raw_to_displayed_position(position, c.markdown), c.raw_to_displayed[p]) << "raw " << p;
  }
  for (std::size_t p = 0; p < c.displayed_to_raw.size(); ++p) {
    const auto position = static_cast<std::int64_t>(p);
    EXPECT_EQ(displayed_position_to_raw(position, c.markdown), c.displayed_to_raw[p]) << "displayed " << p;
  }
}

// In "a **b** c" raw 2, 3 and 4 show at 2, before the "b", and raw 5, 6 and 7 at 3, after it. The
// way back has to choose one: 2 goes to 4 and 3 to 5, the two edges of the content. So in
// "**a**~~b~~" displayed 1 goes to 3, the end of "a", and not to 7, where "b" starts.
INSTANTIATE_TEST_SUITE_P(Texts, InlinePositionTable,
                         testing::Values(PositionCase{u"a **b** c", {0, 1, 2, 2, 2, 3, 3, 3, 4, 5}, {0, 1, 4, 5, 8, 9}},
                                         // The end of a span's content stays inside its markers.
                                         PositionCase{u"**b**", {0, 0, 0, 1, 1, 1}, {2, 3}},
                                         PositionCase{u"**a**~~b~~", {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2}, {2, 3, 8}},
                                         PositionCase{u"[t](x.y)z", {0, 0, 1, 1, 1, 1, 1, 1, 1, 2}, {1, 2, 9}},
                                         // No spans: positions are the same.
                                         PositionCase{u"\\*a\\*", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
                                         // UTF-16 units: an emoji is two.
                                         PositionCase{u"\U0001F600*i*", {0, 1, 2, 2, 3, 3}, {0, 1, 3, 4}}));

TEST(InlinePositions, LeaveEmptyTextsAndFarPositionsAlone) {
  for (const std::int64_t p : {std::int64_t{-5}, std::int64_t{0}, std::int64_t{7}}) {
    EXPECT_EQ(raw_to_displayed_position(p, u""), p);
    EXPECT_EQ(displayed_position_to_raw(p, u""), p);
  }
  const std::u16string text = u"a **b** c";
  // Before the start of a text that is not empty, positions are held at 0, unlike in the empty
  // text above. Past the end the distance is kept: raw 12 is 3 beyond the 9 units of markdown and
  // becomes 8, 3 beyond the 5 shown.
  EXPECT_EQ(raw_to_displayed_position(-1, text), 0);
  EXPECT_EQ(displayed_position_to_raw(-1, text), 0);
  EXPECT_EQ(raw_to_displayed_position(9 + 3, text), 5 + 3);
  EXPECT_EQ(displayed_position_to_raw(5 + 3, text), 9 + 3);
}

TEST(InlinePositions, UseTheSpansGiven) {
  const std::u16string text = u"**b**";
  // An empty list means that there are no spans, not that the text should be parsed: raw 3 stays 3
  // with it and becomes 1 with the parsed spans.
  const std::vector<MarkdownSpan> none;
  EXPECT_EQ(raw_to_displayed_position(3, text, none), 3) << "no span applies";
  EXPECT_EQ(displayed_position_to_raw(3, text, none), 3);
  const std::vector<MarkdownSpan> spans = parse_inline(text);
  EXPECT_EQ(raw_to_displayed_position(3, text, spans), 1);
  EXPECT_EQ(displayed_position_to_raw(1, text, spans), 3);
}

// A caret moved from the rendered text to the markdown and back lands where
// it was; a markdown position inside a marker lands on the content's edge;
// and a visible character is the same character on both sides.
TEST(InlinePositions, AgreeWithTheDisplayedTextOverACorpus) {
  for (const std::u16string& text : inline_corpus::texts()) {
    SCOPED_TRACE(inline_corpus::shown(text));
    const std::vector<MarkdownSpan> spans = parse_inline(text);
    const RenderedInline rendered = render_inline_for_text_view(text, spans);
    const auto shown_length = static_cast<std::int64_t>(rendered.text.size());
    const auto raw_length = static_cast<std::int64_t>(text.size());
    if (text.empty()) continue;

    // The round trip must start from the displayed side. From the raw side it can end elsewhere:
    // raw 7 in "a **b** c" shows at 3, which goes back to raw 5. The two extra steps cover
    // positions past the end.
    for (std::int64_t p = 0; p <= shown_length + 2; ++p) {
      const std::int64_t raw = displayed_position_to_raw(p, text, spans);
      ASSERT_EQ(raw_to_displayed_position(raw, text, spans), p) << "displayed " << p;
      if (p <= shown_length) {
        ASSERT_LE(raw, raw_length);
      }
    }

    // Where each span's content begins in the displayed text.
    std::vector<std::int64_t> content_starts;
    // Walks spans and runs together. A plain run before a span is skipped, then the span's own run
    // is taken: "a **b** c" gives 2, and "**a**~~b~~", with no plain run, gives 0 and 1. This
    // relies on the text view giving no span the plain style; a new style that looked plain would
    // put the two out of step.
    for (std::size_t i = 0, run = 0; i < spans.size(); ++i, ++run) {
      const InlineRunStyle plain{.font = MarkdownFontRole::Base, .foreground = MarkdownColorRole::Text};
      if (run < rendered.runs.size() && rendered.runs[run].style == plain) ++run;
      ASSERT_LT(run, rendered.runs.size());
      content_starts.push_back(static_cast<std::int64_t>(rendered.runs[run].range.begin));
    }
    std::int64_t previous = 0;
    for (std::int64_t r = 0; r <= raw_length; ++r) {
      const std::int64_t shown = raw_to_displayed_position(r, text, spans);
      ASSERT_GE(shown, previous) << "a caret moving on never moves back";
      previous = shown;
      bool visible = true;
      for (std::size_t i = 0; i < spans.size(); ++i) {
        const auto [rs, re] = spans[i].range;
        const auto [cs, ce] = spans[i].content_range;
        const auto content_length = static_cast<std::int64_t>(ce - cs);
        const auto u = static_cast<std::size_t>(r);
        // From the marker's first unit up to the content, the caret shows at the content's start;
        // in "a **b** c" raw 2 and 3 show at 2.
        if (u >= rs && u < cs) {
          ASSERT_EQ(shown, content_starts[i]) << "inside an opening marker, raw " << r;
          visible = false;
        }
        // The content's end is also the first unit of the closing marker, so raw 5 and 6 both show
        // at 3, the start 2 plus the length 1.
        if (u >= ce && u < re) {
          ASSERT_EQ(shown, content_starts[i] + content_length) << "inside a closing marker, raw " << r;
          visible = false;
        }
      }
      // The caret after the last unit has no character to compare. Elsewhere outside the markers
      // the units must be the same: raw 8 and displayed 4 are both "c".
      if (visible && r < raw_length) {
        ASSERT_LT(shown, shown_length);
        ASSERT_EQ(rendered.text[static_cast<std::size_t>(shown)], text[static_cast<std::size_t>(r)]) << "raw " << r;
      }
    }
  }
}

TEST(InlinePositions, ParseTheTextThemselvesWhenGivenNoSpans) {
  for (const std::u16string& text : inline_corpus::texts()) {
    SCOPED_TRACE(inline_corpus::shown(text));
    const std::vector<MarkdownSpan> spans = parse_inline(text);
    const auto length = static_cast<std::int64_t>(text.size());
    for (const std::int64_t p : {std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, length / 2, length, length + 1}) {
      ASSERT_EQ(raw_to_displayed_position(p, text), raw_to_displayed_position(p, text, spans)) << p;
      ASSERT_EQ(displayed_position_to_raw(p, text), displayed_position_to_raw(p, text, spans)) << p;
    }
  }
}

TEST(InlineRendering, RunsCoverTheDisplayedTextOverACorpus) {
  for (const std::u16string& text : inline_corpus::texts()) {
    SCOPED_TRACE(inline_corpus::shown(text));
    const std::vector<MarkdownSpan> spans = parse_inline(text);
    for (const RenderedInline& rendered :
         {render_inline_for_text_view(text, spans), render_inline_for_toolkit(text, spans)}) {
      // Holds where the next run must begin, so a gap or an overlap fails at once. Ending on the
      // text's size shows that the runs reach its end, and an empty text must have no run.
      std::size_t at = 0;
      for (const InlineRun& run : rendered.runs) {
        ASSERT_EQ(run.range.begin, at);
        ASSERT_LT(run.range.begin, run.range.end) << "no empty run";
        at = run.range.end;
      }
      ASSERT_EQ(at, rendered.text.size());
      ASSERT_EQ(rendered.text, displayed_text(text));
    }
  }
}

}  // namespace
}  // namespace mw::markdown
