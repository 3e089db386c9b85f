/*
 * Checks the line helpers and the detail maps behind list-like rows: bullets, numbered items, task
 * items, quotes, callouts and indented code lines. The toggle and the code line split work on the
 * raw line alone. The details need a parsed document, so a helper parses a one-line note and asks
 * for the map of its single block. Other block kinds must get an empty map, and a last check
 * confirms that the general `row_details` carries the list keys too.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <string>
#include <vector>

#include "core/markdown/document_parser.hpp"
#include "core/text/utf16.hpp"
#include "desktop/views/editor/rendered/checkbox_toggle.hpp"
#include "desktop/views/editor/rendered/code_line_parts.hpp"
#include "desktop/views/editor/rendered/row_details.hpp"

namespace mw::test::rendered_list_rows_tests {
namespace {

using views::editor::rendered::code_line_parts;
using views::editor::rendered::CodeLineParts;
using views::editor::rendered::list_row_details;
using views::editor::rendered::row_details;
using views::editor::rendered::toggled_checkbox_line;

// Tabs and CRs are spelled out because these cases differ mainly in white space.
std::string list_rows_shown(std::u16string_view text) {
  std::string out = "\"";
  for (const char ch : utf16::to_utf8(text)) {
    out += ch == '\t' ? std::string("\\t") : ch == '\r' ? std::string("\\r") : std::string(1, ch);
  }
  return out + "\"";
}

// The details of the only block of a one-line note.
QVariantMap list_rows_details_of(std::u16string_view line) {
  const markdown::ParsedMarkdownDocument document = markdown::parse_document(line);
  // An ASSERT cannot be used here, since it returns without a value from a function that has to
  // return a map. The check after it keeps `front()` from being called on an empty list.
  EXPECT_EQ(document.blocks.size(), 1U) << list_rows_shown(line);
  if (document.blocks.empty()) return {};
  return list_row_details(document.blocks.front(), document);
}

TEST(RenderedListRowsTest, TogglesTheBoxAndKeepsEverythingAroundIt) {
  struct Case {
    std::u16string line;
    std::u16string toggled;
  };
  // Toggling normalises the box. `[X]` is cleared like `[x]`, but setting it again writes a small
  // `x`, so two toggles do not restore `[X]`. An empty `[]` becomes `[x]`, which makes the line
  // one character longer. That is why the round trip below starts only from `[ ]` and `[x]`.
  const std::vector<Case> cases = {
      {u"- [ ] buy milk", u"- [x] buy milk"},
      {u"- [x] buy milk", u"- [ ] buy milk"},
      {u"- [X] buy milk", u"- [ ] buy milk"},
      {u"- [] buy milk", u"- [x] buy milk"},
      {u"  * [X] call Anna", u"  * [ ] call Anna"},
      {u"\t+ [ ] tabbed", u"\t+ [x] tabbed"},
      // The text after the box is never read: a box or markers in it stay.
      {u"- [ ] check [x] and **bold** [ ]", u"- [x] check [x] and **bold** [ ]"},
      {u"- [x] [ ] second box", u"- [ ] [ ] second box"},
      {u"- [ ]", u"- [x]"},
      {u"- [x] done\r", u"- [ ] done\r"},
      {u"- [ ] caf\u00e9 \U0001F600", u"- [x] caf\u00e9 \U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(list_rows_shown(c.line));
    const std::optional<std::u16string> once = toggled_checkbox_line(c.line);
    // Stops the test before the optional is read.
    ASSERT_TRUE(once.has_value());
    EXPECT_EQ(list_rows_shown(*once), list_rows_shown(c.toggled));
  }
  // Twice is the line again, for the boxes the toggle writes.
  for (const std::u16string line : {u"- [ ] buy milk", u"- [x] buy milk", u"    - [ ] deep"}) {
    SCOPED_TRACE(list_rows_shown(line));
    const std::optional<std::u16string> once = toggled_checkbox_line(line);
    ASSERT_TRUE(once.has_value());
    // Compared as optionals, so a second toggle that finds no box fails the check instead of being
    // dereferenced.
    EXPECT_EQ(toggled_checkbox_line(*once), std::optional<std::u16string>(line));
  }
}

TEST(RenderedListRowsTest, LeavesLinesWithoutABoxAtTheirStartAlone) {
  // A box counts only straight after a `-`, `*` or `+` bullet that has nothing but indentation
  // before it. A number, a quote mark or other text in front rules it out, and so does anything in
  // the brackets other than nothing, a space or an x.
  for (const std::u16string line :
       {u"", u"buy milk", u"- buy milk", u"- [y] buy milk", u"[ ] buy milk", u"1. [ ] numbered", u"> - [ ] quoted",
        u"text - [ ] later", u"- [ x] odd", u"# [ ] heading"}) {
    SCOPED_TRACE(list_rows_shown(line));
    // The result is an empty optional and not the unchanged line, so a caller can tell that there
    // was no box.
    EXPECT_EQ(toggled_checkbox_line(line), std::nullopt);
  }
}

TEST(RenderedListRowsTest, CutsACodeLineIntoItsIndentationAndTheRest) {
  struct Case {
    std::u16string line;
    CodeLineParts parts;
  };
  // Exactly one level is cut, either one tab or four spaces. Eight spaces give four in the prefix
  // and four left in the content, and a tab after four spaces stays in the content.
  const std::vector<Case> cases = {
      {u"\tx = 1", {u"\t", u"x = 1"}},
      {u"    x = 1", {u"    ", u"x = 1"}},
      {u"    \tx", {u"    ", u"\tx"}},
      {u"\t    x", {u"\t", u"    x"}},
      {u"        deeper", {u"    ", u"    deeper"}},
      {u"    ", {u"    ", u""}},
      {u"\t", {u"\t", u""}},
      // Not code: nothing is taken as indentation, so nothing is doubled.
      {u"  x", {u"", u"  x"}},
      {u"x", {u"", u"x"}},
      {u"", {u"", u""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(list_rows_shown(c.line));
    const CodeLineParts parts = code_line_parts(c.line);
    EXPECT_EQ(list_rows_shown(parts.prefix), list_rows_shown(c.parts.prefix));
    EXPECT_EQ(list_rows_shown(parts.content), list_rows_shown(c.parts.content));
    // The two parts together always have to give the line back, so writing a row back as prefix
    // plus content loses nothing.
    EXPECT_EQ(parts.prefix + parts.content, c.line);
  }
}

TEST(RenderedListRowsTest, ListItemsCarryTheMarkerTheRowShows) {
  struct Case {
    std::u16string line;
    QString marker;
    int depth;
  };
  // Only `-` is drawn as a round bullet, while `*` and `+` are shown as themselves. Depth is one
  // per two spaces of indentation: four spaces give 2 and six give 3.
  const std::vector<Case> cases = {
      {u"- milk", QStringLiteral("\u2022"), 0},  {u"* milk", QStringLiteral("*"), 0},
      {u"+ milk", QStringLiteral("+"), 0},       {u"    - milk", QStringLiteral("\u2022"), 2},
      {u"      * milk", QStringLiteral("*"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(list_rows_shown(c.line));
    const QVariantMap details = list_rows_details_of(c.line);
    EXPECT_EQ(details.value(QStringLiteral("marker")).toString(), c.marker);
    // The first character after the indentation is the marker as typed. It is kept apart from the
    // drawn one, because the bullet sign alone would no longer say that the source has `-`.
    EXPECT_EQ(details.value(QStringLiteral("writtenMarker")).toString(),
              QString::fromStdU16String(c.line).trimmed()[0]);
    EXPECT_EQ(details.value(QStringLiteral("depth")).toInt(), c.depth);
  }
}

TEST(RenderedListRowsTest, NumberedItemsShowTheirNumberAsWrittenWithADot) {
  struct Case {
    std::u16string line;
    // The number is text, not an integer, so that `01` keeps its zero.
    QString number;
    QString marker;
  };
  const std::vector<Case> cases = {
      {u"1. first", QStringLiteral("1"), QStringLiteral("1.")},
      {u"12. twelfth", QStringLiteral("12"), QStringLiteral("12.")},
      {u"01. padded", QStringLiteral("01"), QStringLiteral("01.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(list_rows_shown(c.line));
    const QVariantMap details = list_rows_details_of(c.line);
    EXPECT_EQ(details.value(QStringLiteral("number")).toString(), c.number);
    EXPECT_EQ(details.value(QStringLiteral("marker")).toString(), c.marker);
  }
}

TEST(RenderedListRowsTest, TaskItemsQuotesCalloutsAndCodeLinesCarryWhatTheirRowsDraw) {
  const QVariantMap open = list_rows_details_of(u"- [ ] buy milk");
  EXPECT_FALSE(open.value(QStringLiteral("checked")).toBool());
  // A task item keeps its `-` as the marker, unlike a plain item, whose `-` becomes a round
  // bullet.
  EXPECT_EQ(open.value(QStringLiteral("marker")).toString(), QStringLiteral("-"));
  const QVariantMap done = list_rows_details_of(u"    * [X] call");
  // A capital X counts as checked too.
  EXPECT_TRUE(done.value(QStringLiteral("checked")).toBool());
  EXPECT_EQ(done.value(QStringLiteral("marker")).toString(), QStringLiteral("*"));
  EXPECT_EQ(done.value(QStringLiteral("depth")).toInt(), 2);

  // One bar per level, never none.
  for (const auto& [line, bars] : std::vector<std::pair<std::u16string, int>>{
           {u"> said", 1}, {u"> > said", 2}, {u"> > > said", 3}, {u">>> said", 3}}) {
    // Levels are counted by the `>` signs, with or without spaces between them.
    SCOPED_TRACE(list_rows_shown(line));
    const QVariantMap quote = list_rows_details_of(line);
    EXPECT_EQ(quote.value(QStringLiteral("bars")).toInt(), bars);
    EXPECT_EQ(quote.value(QStringLiteral("depth")).toInt(), bars);
  }

  // A record of depth 0, which no parse gives, still has its bar.
  const markdown::ParsedMarkdownDocument flat = markdown::parse_document(u"said");
  // The record is built by hand, and the parsed note only fills the document argument.
  const QVariantMap level0 = list_row_details(markdown::MarkdownBlockquoteBlock{0, 0, u"said", u""}, flat);
  // The bar count has a minimum of 1, while the depth is still reported as 0.
  EXPECT_EQ(level0.value(QStringLiteral("bars")).toInt(), 1);
  EXPECT_EQ(level0.value(QStringLiteral("depth")).toInt(), 0);

  const QVariantMap titled = list_rows_details_of(u"> [!note] Read **this** first");
  // The kind is given in capitals, however the note writes it.
  EXPECT_EQ(titled.value(QStringLiteral("calloutKind")).toString(), QStringLiteral("NOTE"));
  EXPECT_TRUE(titled.value(QStringLiteral("hasTitle")).toBool());
  // The title is the displayed text, so the asterisks are gone.
  EXPECT_EQ(titled.value(QStringLiteral("title")).toString(), QStringLiteral("Read this first"));
  const QVariantList spans = titled.value(QStringLiteral("titleSpans")).toList();
  // Guards the call to `front()` below.
  ASSERT_EQ(spans.size(), 1);
  const QVariantMap bold = spans.front().toMap();
  // The span is counted in the displayed title: `Read ` takes five units, so `this` starts at 5
  // with length 4. In the raw title the word starts at 7, after the two asterisks.
  EXPECT_EQ(bold.value(QStringLiteral("start")).toInt(), 5);
  EXPECT_EQ(bold.value(QStringLiteral("length")).toInt(), 4);
  EXPECT_EQ(bold.value(QStringLiteral("style")).toString(), QStringLiteral("bold"));
  EXPECT_EQ(titled.value(QStringLiteral("depth")).toInt(), 1);

  // A callout without a title says so through `hasTitle`, and its title is empty. Its depth counts
  // the `>` signs, as for a plain quote.
  const QVariantMap bare = list_rows_details_of(u"> > [!warning]");
  EXPECT_EQ(bare.value(QStringLiteral("calloutKind")).toString(), QStringLiteral("WARNING"));
  EXPECT_FALSE(bare.value(QStringLiteral("hasTitle")).toBool());
  EXPECT_EQ(bare.value(QStringLiteral("title")).toString(), QString());
  EXPECT_EQ(bare.value(QStringLiteral("depth")).toInt(), 2);

  // The line's final CR does not reach the content.
  const QVariantMap tabbed = list_rows_details_of(u"\tx = 1\r");
  EXPECT_EQ(tabbed.value(QStringLiteral("prefix")).toString(), QStringLiteral("\t"));
  EXPECT_EQ(tabbed.value(QStringLiteral("content")).toString(), QStringLiteral("x = 1"));
  // In a code line the asterisks are ordinary characters and stay in the content.
  const QVariantMap spaced = list_rows_details_of(u"    **x**");
  EXPECT_EQ(spaced.value(QStringLiteral("prefix")).toString(), QStringLiteral("    "));
  EXPECT_EQ(spaced.value(QStringLiteral("content")).toString(), QStringLiteral("**x**"));
}

TEST(RenderedListRowsTest, OtherKindsGetNothingFromTheListFamily) {
  // One note holds plain text, a heading, a fenced block, a rule and a table, so a single loop
  // covers these kinds.
  const markdown::ParsedMarkdownDocument document =
      markdown::parse_document(u"Hello\n# Title\n\n```\ncode\n```\n---\n| a | b |\n|---|---|\n| 1 | 2 |");
  ASSERT_FALSE(document.blocks.empty());
  for (const markdown::MarkdownBlockNode& block : document.blocks) {
    // Names the block by its first line, since the loop has no case label.
    SCOPED_TRACE(markdown::first_line(block));
    // The map must have no keys at all; keys with empty values would fail here.
    EXPECT_TRUE(list_row_details(block, document).isEmpty());
  }
  // And the row's details hold the list family's keys for its kinds.
  const markdown::ParsedMarkdownDocument list = markdown::parse_document(u"- milk");
  EXPECT_EQ(row_details(list.blocks.front(), list).value(QStringLiteral("marker")).toString(),
            QStringLiteral("\u2022"));
}

}  // namespace
}  // namespace mw::test::rendered_list_rows_tests
