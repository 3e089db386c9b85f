// The raw editor's highlighting: one whole pass (the document parse and
// the three layers) over notes of 100 KB and 1 MB that mix every kind of
// block, and the Qt adapter answering an edit: a character typed, and a
// fence opened above the whole note. The editor highlights after a 50 ms
// pause in typing; with the pass deferred, a typed character costs only
// its own line.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cstddef>
#include <string>
#include <vector>

#include "bench/tui/markdown_note.hpp"
#include "core/markdown/highlighter.hpp"
#include "core/text/utf16.hpp"
#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"
#include "desktop/views/kit/theme.hpp"

namespace {

// The terminal UI's benchmark section, with the blocks only the desktop
// reads added: callouts, footnotes and images.
std::u16string mixed_note(std::size_t bytes) {
  const std::vector<std::string> section = mw::tui::bench::markdown_note_lines(mw::tui::bench::kSectionLines);
  const std::vector<std::string> extra{
      "> [!note] A callout with a title",
      "> and a line of its body with `code`.",
      "",
      "A sentence with a footnote.[^1]",
      "[^1]: The footnote's text, with a [link](https://example.com).",
      "",
      "![A diagram](images/diagram.png \"The diagram\")",
      "",
      "1. a numbered item",
      "2. another one with *emphasis*",
      "---",
      "",
  };
  std::string text;
  while (text.size() < bytes) {
    for (const auto& line : section) text += line + "\n";
    for (const auto& line : extra) text += line + "\n";
  }
  return mw::utf16::from_utf8(text);
}

void BM_HighlightPass(benchmark::State& state) {
  const std::u16string note = mixed_note(static_cast<std::size_t>(state.range(0)) * 1024);
  for (auto _ : state) {
    mw::markdown::MarkdownHighlight highlight = mw::markdown::highlight_markdown(note);
    benchmark::DoNotOptimize(highlight);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(note.size()) * 2);
  state.counters["lines"] = static_cast<double>(mw::utf16::line_starts(note).size());
}
BENCHMARK(BM_HighlightPass)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// One character typed in the middle of a 100 KB note and taken out again:
// two edits, each a whole pass and the edited block's formats (0), or with
// the pass deferred to a pause in typing as the editor runs it (1): each
// edit carries the edited block's formats along, no pass.
void BM_AdapterTypingOneCharacter(benchmark::State& state) {
  const std::u16string note = mixed_note(100 * 1024);
  QTextDocument document(QString::fromStdU16String(note));
  mw::kit::ThemeManager theme;
  mw::views::editor::MarkdownSyntaxHighlighter highlighter(theme);
  highlighter.set_deferred(state.range(0) != 0);
  highlighter.attach(&document);
  QCoreApplication::processEvents();
  QTextCursor cursor(document.findBlockByNumber(document.blockCount() / 2));
  cursor.movePosition(QTextCursor::EndOfBlock);
  for (auto _ : state) {
    cursor.insertText(QStringLiteral("x"));
    cursor.deletePreviousChar();
  }
}
BENCHMARK(BM_AdapterTypingOneCharacter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A fence opened at the top of a 100 KB note and closed again: every block
// below changes its look twice.
void BM_AdapterOpeningAFenceAtTheTop(benchmark::State& state) {
  const std::u16string note = mixed_note(100 * 1024);
  QTextDocument document(QString::fromStdU16String(note));
  mw::kit::ThemeManager theme;
  mw::views::editor::MarkdownSyntaxHighlighter highlighter(theme);
  highlighter.attach(&document);
  QCoreApplication::processEvents();
  QTextCursor cursor(&document);
  for (auto _ : state) {
    cursor.setPosition(0);
    cursor.insertText(QStringLiteral("```\n"));
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
}
BENCHMARK(BM_AdapterOpeningAFenceAtTheTop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
