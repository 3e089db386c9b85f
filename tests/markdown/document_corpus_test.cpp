/*
 * Parses many markdown notes and checks properties that must hold for whatever text goes in,
 * instead of comparing against stored results. Notes come either from disk or from a seeded
 * generator, and both kinds pass through expect_sound, which parses the text and rebuilds it from
 * the result. Lines are checked first, because the block checks then use them to work out what the
 * code and table blocks should hold.
 */
#include "core/markdown/document_parser.hpp"
#include "core/markdown/line_patterns.hpp"

#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace mw::markdown {
namespace document_corpus_test {

struct Note {
  std::string name;
  std::u16string text;
};

std::u16string read_file(const std::filesystem::path& path) {
  // Binary mode keeps CRLF pairs intact on platforms whose text mode would turn them into LF.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return utf16::from_utf8(bytes.str());
}

// The repository's own markdown: the README and every fixture note.
std::vector<Note> repository_notes() {
  const std::filesystem::path source(MW_SOURCE_DIR);
  std::vector<Note> notes{{"README.md", read_file(source / "README.md")}};
  std::vector<std::filesystem::path> fixtures;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(source / "tests" / "fixtures")) {
    if (entry.is_regular_file() && entry.path().extension() == ".md") fixtures.push_back(entry.path());
  }
  // Directory iteration order is unspecified, so sorting keeps the order of the notes stable
  // between runs.
  std::sort(fixtures.begin(), fixtures.end());
  for (const auto& path : fixtures) {
    notes.push_back({std::filesystem::relative(path, source).string(), read_file(path)});
  }
  return notes;
}

// A small fixed-seed generator, the same on every platform.
class Mixer {
 public:
  explicit Mixer(std::uint64_t seed) : state_(seed) {}

  // Returns a value from 0 to bound - 1; bound must not be zero. The state wraps modulo 2^64,
  // where the low bits repeat with short periods, so the result is taken from the high bits.
  std::size_t below(std::size_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::size_t>((state_ >> 33) % bound);
  }

 private:
  std::uint64_t state_;
};

// Notes made of every line shape the reader knows, their near misses, and
// odd units (lone surrogates, CRs, marks), in random order.
std::vector<Note> generated_notes() {
  // Adding, removing or reordering shapes changes what the same draws select, so a name such as
  // "generated 17" then stands for a different text.
  const std::vector<std::u16string> shapes = {
      u"",
      u"   ",
      u"\t",
      u"\r",
      u"# Heading",
      u"   ### Indented heading",
      u"#NoSpace",
      u"####### seven",
      u"- item",
      u"  * nested",
      u"\t+ tabbed",
      u"- [ ] open",
      u"* [X] done",
      u"- []",
      u"- [link](x)",
      u"1. one",
      u"01. two",
      u"1.",
      u"> quote",
      u">> deep",
      u"> > spaced",
      u">",
      u"> [!note] Title",
      u"> [!] empty",
      u"```",
      u"```python",
      u"````",
      u"  ```",
      u"~~~",
      u"| a | b |",
      u"|---|---|",
      u"| :--- | ---: |",
      u"a | b",
      u"--- | ---",
      u"| -- | -- |",
      u"\u201C| q | r |\u201D",
      u"| `x | y` | \\| |",
      u"---",
      u"- - -",
      u"***",
      u"___",
      u"--",
      u"![alt](img.png)",
      u"![alt](img.png \"title\")",
      u"![bad](a b)",
      u"[^1]: note",
      u"    code",
      u"\tcode",
      u"plain text",
      u"\U0001F600 emoji",
      u"e\u0301 mark",
      u"- \u0301x",
      u"\xD800 lone",
      u"\xDC00",
      u"| end \\",
      u"text\r",
      u"\u2028",
      u"[^]: x",
  };
  std::vector<Note> notes;
  Mixer mixer(124);
  for (int n = 0; n < 400; ++n) {
    std::u16string text;
    // Zero lines is a possible draw and gives an empty note, which expect_sound requires to parse
    // as one empty line.
    const std::size_t lines = mixer.below(30);
    for (std::size_t line = 0; line < lines; ++line) {
      if (line > 0) text += mixer.below(5) == 0 ? u"\r\n" : u"\n";
      text += shapes[mixer.below(shapes.size())];
      // Glues a second shape on without a line break, giving lines such as "# Heading| a | b |".
      if (mixer.below(6) == 0) text += shapes[mixer.below(shapes.size())];
    }
    notes.push_back({"generated " + std::to_string(n), std::move(text)});
  }
  return notes;
}

// A failed ASSERT leaves only this function, so the calling loop still goes on to the next note.
void expect_sound(const Note& note) {
  SCOPED_TRACE(note.name);
  const ParsedMarkdownDocument document = parse_document(note.text);
  const auto& lines = document.lines;
  ASSERT_FALSE(lines.empty());

  // The lines are the text cut at its LFs, and their starts lie where they are.
  ASSERT_EQ(document.line_starts_utf16.size(), lines.size());
  // Only LF separates lines, so a CR stays in its line: "a\r\nb" gives "a\r" and "b", starting at
  // 0 and 3.
  std::u16string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t start = document.line_starts_utf16[i];
    EXPECT_EQ(start, joined.size()) << "line " << i;
    // Must stop here on failure, since substr throws when start lies past the end of the text.
    ASSERT_LE(start + lines[i].size(), note.text.size());
    EXPECT_EQ(std::u16string_view(note.text).substr(start, lines[i].size()), lines[i]) << "line " << i;
    EXPECT_EQ(lines[i].find(u'\n'), std::u16string::npos);
    joined += lines[i];
    if (i + 1 < lines.size()) joined += u'\n';
  }
  EXPECT_EQ(joined, note.text);

  // Every line in exactly one block, in order.
  std::size_t next = 0;
  std::set<std::size_t> fenced;
  for (const MarkdownBlockNode& block : document.blocks) {
    ASSERT_EQ(first_line(block), next) << "block " << block.index();
    ASSERT_GE(last_line(block), first_line(block));
    ASSERT_LT(last_line(block), lines.size());
    next = last_line(block) + 1;
    if (const auto* code = std::get_if<MarkdownCodeBlock>(&block)) {
      // The fence lines themselves count as fenced, not just the code between them.
      for (std::size_t line = code->start_line; line <= code->end_line; ++line) fenced.insert(line);
      // A closed block's code is the lines between its fences, an open one's
      // every line after its opening fence.
      // Closed by a run of backticks as long as the one that opened it.
      const std::u16string_view opening = patterns::trim_leading_spaces_and_tabs(lines[code->start_line]);
      // A line of nothing but backticks makes the search return npos, which min cuts to the line's
      // length: "```python" gives 3, "````" gives 4.
      const std::u16string fence(std::min(opening.find_first_not_of(u'`'), opening.size()), u'`');
      // Without the first test, an opening fence on the block's only line would match itself as
      // its own close. The prefix test lets a longer run close a shorter one, but not the reverse.
      const bool closed = code->end_line > code->start_line &&
                          patterns::starts_with(patterns::trim_leading_spaces_and_tabs(lines[code->end_line]), fence);
      std::u16string code_lines;
      for (std::size_t line = code->start_line + 1; line < code->end_line + (closed ? 0 : 1); ++line) {
        if (line > code->start_line + 1) code_lines += u'\n';
        code_lines += lines[line];
      }
      EXPECT_EQ(code->code, code_lines) << "code block at " << code->start_line;
    }
    if (const auto* table = std::get_if<MarkdownTableBlock>(&block)) {
      const std::vector<std::u16string> raw(lines.begin() + static_cast<std::ptrdiff_t>(table->start_line),
                                            lines.begin() + static_cast<std::ptrdiff_t>(table->end_line) + 1);
      EXPECT_EQ(table->raw_lines, raw);
      EXPECT_EQ(table->alignments.size(), table->headers.size());
      // The header and delimiter lines are raw lines but not rows, so four raw lines mean two
      // rows. Adding on the left avoids an unsigned wrap if raw were shorter than two.
      EXPECT_EQ(table->rows.size() + 2, raw.size());
    }
  }
  EXPECT_EQ(next, lines.size()) << "the blocks end at the last line";
  EXPECT_EQ(document.fenced_code_lines, fenced);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The range leaves out the LF but counts a trailing CR.
    EXPECT_EQ(line_range_utf16(i, document).length(), lines[i].size());
  }
}

TEST(MarkdownDocumentCorpus, RepositoryNotesAreCoveredLineByLine) {
  const auto notes = repository_notes();
  // The README entry is always present, so a second note proves that at least one fixture was
  // found.
  ASSERT_GE(notes.size(), 2U) << "the README and the fixture notes are read";
  for (const Note& note : notes) expect_sound(note);
}

TEST(MarkdownDocumentCorpus, GeneratedMixesAreCoveredLineByLine) {
  for (const Note& note : generated_notes()) expect_sound(note);
}

}  // namespace document_corpus_test
}  // namespace mw::markdown
