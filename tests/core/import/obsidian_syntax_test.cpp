/*
 * Checks the rewriting of Obsidian markup into Markdown and HTML by comparing exact output text.
 * The table tests run with each conversion switched on and no linking note, so a link's URL comes
 * from its own spelling; one test passes a LinkSource with a resolver, which makes the URLs
 * relative to the note that holds the link. The functions that find code regions, form anchors and
 * encode URLs are also called directly, to pin their edge cases. The closing test walks the sample
 * vault, converts each file and sums the counts, and its indexes depend on the sorted order of the
 * walk.
 */
#include "core/import/obsidian/syntax.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/import/obsidian/vault.hpp"
#include "tests/core/import/sample_vault.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::obsidian {
namespace {

// Keeps just the text: counts and warnings are dropped, so a test that needs them has to call
// convert_content itself.
std::string convert(std::string_view text) { return convert_content(text, ConversionOptions::all()).content; }

struct Row {
  const char* in;
  const char* out;
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row. A failure
// is reported at the line in this loop, and the streamed input tells which row it was.
void expect_table(std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    EXPECT_EQ(convert(row.in), row.out) << "input: " << row.in;
  }
}

TEST(ObsidianSyntaxTest, WikiLinks) {
  // Display text and URL are derived separately. In "[[Note#A#B]]" the display joins the parts
  // with " > ", while the anchor joins them with a hyphen, giving "a-b". A "%20" already in a
  // target is kept, but the bare percent in "100% done" becomes "%25". The ".md" is added unless
  // the target ends in a known extension such as ".md" or ".canvas", so "file.txt" becomes
  // "file.txt.md". In a table cell the backslash before the pipe stays in the target and is
  // encoded as "%5C".
  expect_table({
      {"[[My Note]]", "[My Note](My%20Note.md)"},
      {"[[My Note|Alias]]", "[Alias](My%20Note.md)"},
      {"[[My Note#Some Heading]]", "[My Note > Some Heading](My%20Note.md#some-heading)"},
      {"[[#Local Heading]]", "[Local Heading](#local-heading)"},
      {"[[#Local Heading|here]]", "[here](#local-heading)"},
      {"[[Note#^abc123]]", "[Note](Note.md#^abc123)"},
      {"[[#^abc123]]", "[^abc123](#^abc123)"},
      {"[[Note#A#B]]", "[Note > A > B](Note.md#a-b)"},
      {"[[Note#Step 1: Setup & Go!]]", "[Note > Step 1: Setup & Go!](Note.md#step-1-setup-go)"},
      {"[[folder/Note]]", "[folder/Note](folder/Note.md)"},
      {"[[Note.md]]", "[Note.md](Note.md)"},
      {"[[file.txt]]", "[file.txt](file.txt.md)"},
      {"[[Chapter 1.2]]", "[Chapter 1.2](Chapter%201.2.md)"},
      {"[[Board.canvas]]", "[Board.canvas](Board.canvas)"},
      {"[[Note (old)]]", "[Note (old)](Note%20%28old%29.md)"},
      {"[[Caf\xC3\xA9]]", "[Caf\xC3\xA9](Caf%C3%A9.md)"},
      {"[[100% done]]", "[100% done](100%25%20done.md)"},
      {"[[a%20b]]", "[a%20b](a%20b.md)"},
      {"[[]]", "[](.md)"},
      {"[[Note|   ]]", "[](Note.md)"},
      {"| [[Note\\|Alias]] |", "| [Alias](Note%5C.md) |"},
      {"\\[[Note]]", "\\[Note](Note.md)"},
      {"\\[\\[Note\\]\\]", "\\[\\[Note\\]\\]"},
      {"[[a [b] c]]", "[[a [b] c]]"},
      {"[[My\nNote]]", "[My\nNote](My%0ANote.md)"},
      {"> [!note] Title", "> [!note] Title"},
  });
}

// From notes in folders: each target found as the vault finds it (by name
// anywhere, the nearest of repeated names) and written relative to the
// linking note.
TEST(ObsidianSyntaxTest, LinksFromNestedNotesLeadToTheFilesTheVaultMeans) {
  // The resolver gets relative paths as plain strings and the test creates no files. Notes.md
  // occurs three times, so the same "[[Notes]]" must lead to a different copy from sub, sub/deep
  // and other.
  const LinkResolver vault({"Home.md", "Notes.md", "Daily Notes.md", "sub/Ideas.md", "sub/Notes.md",
                            "sub/deep/Notes.md", "sub/deep/Todo.md", "other/Plan.md", "attachments/diagram.png"});
  struct Case {
    const char* source;
    const char* in;
    const char* out;
    // When set, the folders are left out of the URL: Plan becomes "Plan.md" instead of
    // "../other/Plan.md". The default lets the other rows omit it.
    bool flat = false;
  };
  const Case cases[] = {
      {"sub/Ideas.md", "[[Home#Section]]", "[Home > Section](../Home.md#section)"},
      {"sub/Ideas.md", "[[home]]", "[home](../Home.md)"},
      {"sub/Ideas.md", "[[Notes]]", "[Notes](Notes.md)"},
      {"sub/Ideas.md", "[[./Notes]]", "[./Notes](Notes.md)"},
      {"sub/Ideas.md", "[[Plan]]", "[Plan](../other/Plan.md)"},
      {"sub/Ideas.md", "[[Plan#Step 1|the plan]]", "[the plan](../other/Plan.md#step-1)"},
      {"sub/Ideas.md", "[[Daily Notes]]", "[Daily Notes](../Daily%20Notes.md)"},
      {"sub/Ideas.md", "[[Ideas#^block]]", "[Ideas](Ideas.md#^block)"},
      {"sub/deep/Todo.md", "[[Notes]]", "[Notes](Notes.md)"},
      {"other/Plan.md", "[[Notes]]", "[Notes](../Notes.md)"},
      {"other/Plan.md", "[[sub/Notes]]", "[sub/Notes](../sub/Notes.md)"},
      {"other/Plan.md", "[[deep/Notes.md]]", "[deep/Notes.md](../sub/deep/Notes.md)"},
      {"Home.md", "[[Ideas]]", "[Ideas](sub/Ideas.md)"},
      {"sub/Ideas.md", "![[Home]]", "![Home](../Home.md)"},
      {"sub/Ideas.md", "![[Plan#Goals]]", "![Plan > Goals](../other/Plan.md#goals)"},
      {"sub/Ideas.md", "![[diagram.png|300]]", "![](../attachments/diagram.png)"},
      // Names no file: written from the target, as without a vault.
      {"sub/Ideas.md", "[[Missing]]", "[Missing](Missing.md)"},
      {"sub/Ideas.md", "[[../../outside]]", "[../../outside](../../outside.md)"},
      // Copies side by side: the file's name alone.
      {"sub/Ideas.md", "[[Plan]] and [[Home]]", "[Plan](Plan.md) and [Home](Home.md)", true},
  };
  for (const Case& c : cases) {
    // The source holds a pointer to the resolver, so vault has to outlive the conversion. The path
    // is that of the note containing the link, from whose folder the URL is written: from
    // sub/Ideas.md, Home.md is "../Home.md".
    const LinkSource source{.resolver = &vault, .path = c.source, .flat = c.flat};
    EXPECT_EQ(convert_content(c.in, ConversionOptions::all(), source).content, c.out) << c.source << ": " << c.in;
  }
}

TEST(ObsidianSyntaxTest, Embeds) {
  // What follows the pipe depends on the kind of target. For an image it becomes the alt text,
  // with a trailing size removed; for a note it is ignored, and the name with its heading is
  // shown. Fragments differ too: a note's heading is turned into an anchor, while that of a media
  // file or PDF is just encoded, so "t=1 2" gives "t=1%202".
  expect_table({
      {"![[image.png]]", "![](image.png)"},
      // A size is no text for the reader; words before it are.
      {"![[image.png|300]]", "![](image.png)"},
      {"![[photo.jpg|200x100]]", "![](photo.jpg)"},
      {"![[photo.jpg|A photo|200]]", "![A photo](photo.jpg)"},
      {"![[photo.jpg|A photo]]", "![A photo](photo.jpg)"},
      {"![[photo.jpg|2024 trip]]", "![2024 trip](photo.jpg)"},
      {"![[image.png|  ]]", "![](image.png)"},
      {"![[My Image.JPG]]", "![](My%20Image.JPG)"},
      {"![[doc.pdf#page=3]]", "![](doc.pdf#page=3)"},
      {"![[clip.mp4#t=1 2]]", "![](clip.mp4#t=1%202)"},
      {"![[song.mp3]]", "![](song.mp3)"},
      {"![[Other Note]]", "![Other Note](Other%20Note.md)"},
      {"![[Other Note#Section]]", "![Other Note > Section](Other%20Note.md#section)"},
      {"![[Other Note#^block]]", "![Other Note](Other%20Note.md#^block)"},
      {"![[Other Note|alias]]", "![Other Note](Other%20Note.md)"},
      {"![[Board.canvas]]", "![Board.canvas](Board.canvas)"},
  });
}

TEST(ObsidianSyntaxTest, CommentsAndHighlights) {
  // Markers pair up from left to right, across line breaks and even with spaces beside them, so
  // the two comparisons in "a == b and c == d" become one highlight. A pair with nothing between
  // stays as text.
  expect_table({
      {"%%check later%%", "<!-- check later -->"},
      {"a %%two\nlines%% b", "a <!-- two\nlines --> b"},
      {"%%a%% and %%b%%", "<!-- a --> and <!-- b -->"},
      {"==important==", "<mark>important</mark>"},
      {"a == b and c == d", "a <mark> b and c </mark> d"},
      {"==a\nb==", "<mark>a\nb</mark>"},
      {"====", "===="},
  });
}

TEST(ObsidianSyntaxTest, CodeIsNeverRewritten) {
  expect_table({
      {"`[[Note]]`", "`[[Note]]`"},
      {"```\n[[Note]] ==x== %%c%%\n```", "```\n[[Note]] ==x== %%c%%\n```"},
      {"~~~python\n![[img.png]]\n~~~", "~~~python\n![[img.png]]\n~~~"},
      // A fence closes only with its own kind.
      {"~~~\n[[A]]\n```\n[[B]]\n~~~", "~~~\n[[A]]\n```\n[[B]]\n~~~"},
      // The closing three need not start a line.
      {"```\ncode``` [[After]]", "```\ncode``` [After](After.md)"},
      // An unclosed fence protects nothing.
      {"```\n[[Note]]\n", "```\n[Note](Note.md)\n"},
      {"before `code` [[Note]] after", "before `code` [Note](Note.md) after"},
      // A span that overlaps code is left whole, even partly outside it.
      {"==a `b== c`", "==a `b== c`"},
  });
  // The link inside the code span must not be counted either: two links stand in the text and one
  // is converted.
  const ConversionResult counted = convert_content("`[[a]]` [[b]]", ConversionOptions::all());
  EXPECT_EQ(counted.links_converted, 1u);
}

TEST(ObsidianSyntaxTest, SwitchesAndCounts) {
  const std::string text = "[[a]] ![[b.png]] ![[c]] %%d%% ==e== ==f==";
  // Value-initialised options leave the conversions off. The comparison below covers the whole
  // result, so a stray count would fail the test even if the text came back unchanged.
  const ConversionResult off = convert_content(text, {});
  EXPECT_EQ(off, (ConversionResult{.content = text}));

  const ConversionResult all = convert_content(text, ConversionOptions::all());
  EXPECT_EQ(all.content, "[a](a.md) ![](b.png) ![c](c.md) <!-- d --> <mark>e</mark> <mark>f</mark>");
  EXPECT_EQ(all.links_converted, 1u);
  EXPECT_EQ(all.embeds_converted, 2u);
  EXPECT_EQ(all.comments_converted, 1u);
  EXPECT_EQ(all.highlights_converted, 2u);
  EXPECT_TRUE(all.warnings.empty());

  // With embeds switched off, the "[[x.png]]" inside the embed must not be picked up as a link.
  // That would leave the exclamation mark in front of a rewritten link and count one too many.
  const ConversionResult links_only = convert_content("![[x.png]]", {.convert_wiki_links = true});
  EXPECT_EQ(links_only.content, "![[x.png]]");
  EXPECT_EQ(links_only.links_converted, 0u);
}

TEST(ObsidianSyntaxTest, CodeRegionsAreFencesThenFreeInlineSpans) {
  const std::string text = "`a` ```\n`b`\n```\n`c`";
  const std::vector<CodeRegion> regions = find_code_regions(text);
  // Stops the test here on a wrong size, as the lines below index the vector.
  ASSERT_EQ(regions.size(), 3u);
  // Regions are byte offsets, with the end one past the last byte, in text order. "`a`" fills
  // bytes 0 to 2; the fence runs from 4 to 14 and takes in "`b`", which gets no region of its own;
  // "`c`" fills 16 to 18.
  EXPECT_EQ(regions[0], (CodeRegion{0, 3}));
  EXPECT_EQ(regions[1], (CodeRegion{4, 15}));
  EXPECT_EQ(regions[2], (CodeRegion{16, 19}));
  // A fence that is never closed gives no region, and its three backticks do not form an inline
  // span by themselves.
  EXPECT_TRUE(find_code_regions("no code ```\nopen").empty());
  // Matches go left to right without overlap: the backtick that closes the
  // fence opens "` `", which overlaps the fence and is dropped, and "`c`"
  // has lost its opening backtick.
  EXPECT_EQ(find_code_regions("```\nx\n``` `c`"), (std::vector<CodeRegion>{{0, 9}}));
}

TEST(ObsidianSyntaxTest, AnchorsDisplaysAndEncoders) {
  // Runs of spaces, hyphens and "#" shrink to one hyphen, and none is left at either end.
  EXPECT_EQ(sanitize_heading_anchor("  Hello -- World  "), "hello-world");
  EXPECT_EQ(sanitize_heading_anchor("#A##B#"), "a-b");
  // The literal is split because "b" and "e" are hex digits and would otherwise be read as part of
  // the escape before them. Lowercasing goes beyond ASCII: U+00DC becomes U+00FC, and the Roman
  // numeral U+2160 becomes U+2170.
  EXPECT_EQ(sanitize_heading_anchor("\xC3\x9C"
                                    "ber_2 \xE2\x85\xA0"),
            "\xC3\xBC"
            "ber_2-\xE2\x85\xB0");
  // The dotted capital I (U+0130) must give a plain "i". Full Unicode lowercasing adds a combining
  // dot (U+0307), which may not remain in the anchor.
  EXPECT_EQ(sanitize_heading_anchor("\xC4\xB0stanbul"), "istanbul");
  EXPECT_EQ(sanitize_heading_anchor("!!!"), "");
  // A tab is removed and leaves no hyphen, unlike a space.
  EXPECT_EQ(sanitize_heading_anchor("a\tb"), "ab");
  EXPECT_EQ(format_heading_display(" A # B ## C "), "A > B > C");
  EXPECT_EQ(build_link_url("x", std::nullopt), "x.md");
  EXPECT_EQ(build_link_url("x", "^id"), "x.md#^id");
  // An empty fragment is not the same as none: it still writes the "#", which std::nullopt leaves
  // out.
  EXPECT_EQ(build_link_url("x", ""), "x.md#");
  // A percent sign is kept just where two hex digits follow. "%41" passes through, while "%4g" and
  // the final "%" have theirs encoded as "%25".
  EXPECT_EQ(encode_path_for_markdown_destination("a b/c~d_e.f-%41%4g%"), "a%20b/c~d_e.f-%41%254g%25");
  EXPECT_EQ(encode_fragment_for_markdown_destination("a&b,c:d=e^f g"), "a&b,c:d=e^f%20g");
  // An ampersand is encoded in a path but kept in a fragment, as the line above shows.
  EXPECT_EQ(encode_path_for_markdown_destination("a&b"), "a%26b");
}

TEST(ObsidianSyntaxTest, ConvertsFromSeveralThreadsAtOnce) {
  const std::string text = test::sample_plan;
  // Computed before any thread starts, so 8 threads of 50 rounds compare 400 results with one made
  // without concurrency.
  const std::string expected = convert(text);
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t) {
    // The lambda captures by reference. The strings are only read, and the atomic counter is the
    // one thing the threads write. They must be joined before these locals go out of scope, and
    // before the counter is checked.
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        if (convert(text) != expected) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// ---- the sample vault, converted as the front ends do ---------------------------------

TEST(ObsidianSampleVaultTest, ConvertsAsTheFrontEndsDo) {
  mw::test::TempDir temp;
  test::build_sample_vault(temp.path());
  auto files = walk_vault(temp.path(), ScanOptions::front_end_defaults());
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 3u);

  ImportResult result;
  std::vector<std::string> converted;
  for (const ObsidianFile& file : *files) {
    // No LinkSource is given, so Projects/Plan.md links to "Welcome.md" and not to
    // "../Welcome.md", as the expected text below shows.
    const ConversionResult c = convert_content(mw::test::read_file(file.path), ConversionOptions::all());
    converted.push_back(c.content);
    result.add_converted(c.links_converted, c.embeds_converted);
    ++result.success_count;
  }
  // The walk sorts by path, so index 0 is Daily Notes.md, 1 is Projects/Plan.md and 2 is
  // Welcome.md.
  EXPECT_EQ(converted[0],
            "## Morning routine\n"
            "\n"
            "Coffee, then [Evening](#evening) and [Caf\xC3\xA9](Caf%C3%A9.md).\n"
            "\n"
            "~~~\n"
            "[[in tildes]]\n"
            "~~~ and [Welcome](Welcome.md) after it.\n"
            "```\n"
            "an opening fence that never closes: [Plan](Plan.md)\n");
  EXPECT_EQ(converted[1],
            "# Plan\n"
            "\n"
            "Back to [Welcome](Welcome.md). Status: [100% done](100%25%20done.md).\n"
            "\n"
            "```markdown\n"
            "[[not a link inside a fence]] ==nor a highlight==\n"
            "```\n"
            "\n"
            "Inline `[[code]]` stays, ![Welcome](Welcome.md#^intro) embeds a block.\n");
  EXPECT_EQ(converted[2],
            "---\n"
            "title: Welcome\n"
            "---\n"
            "\n"
            "# Welcome to the vault\n"
            "\n"
            "See [the plan](Projects/Plan.md) and [Daily Notes > Morning routine](Daily%20Notes.md#morning-routine).\n"
            "![](diagram.png)\n"
            "<!-- remember to tidy up -->\n"
            "This is <mark>important</mark>.\n"
            "\n"
            "> [!note] A callout\n"
            "> stays as it is\n");
  EXPECT_EQ(result.success_count, 3u);
  // Daily Notes.md gives four links, and Projects/Plan.md and Welcome.md two each. Links inside
  // code are not among them.
  EXPECT_EQ(result.links_converted, 8u);
  EXPECT_EQ(result.embeds_converted, 2u);
}

}  // namespace
}  // namespace mw::obsidian
