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

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "bench/tui/markdown_note.hpp"
#include "core/markdown/highlighter.hpp"
#include "core/platform/clock.hpp"
#include "core/text/utf16.hpp"
#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/kit/view_timers.hpp"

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
  highlighter.finish_restyle();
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
  highlighter.finish_restyle();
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


// ---- the whole keystroke path ----
//
// What the raw editor does for one key: the view's document takes the
// edit (the highlighter carries the edited line's formats), the screen's
// controller takes the change (its text, the undo history, the formatting
// state at the caret, the selection report), and the debounced pass
// restyles what the edit changed. Notes of 10 KB, 100 KB and 1 MB.

// A clock that moves only when told: 600 ms per key makes every key an
// undo step of its own, the history's worst case.
class SteppedClock final : public mw::platform::Clock {
 public:
  [[nodiscard]] Instant monotonic_now() const override { return monotonic_; }
  [[nodiscard]] Time wall_now() const override { return Time{} + (monotonic_ - Instant{}); }
  void advance(std::chrono::milliseconds by) { monotonic_ += by; }

 private:
  Instant monotonic_{std::chrono::hours(1000)};
};

// Everything Qt posted (the first pass, the slices of a long restyle) run.
void settle(const mw::views::editor::MarkdownSyntaxHighlighter& highlighter) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  while (highlighter.restyling()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class KeystrokePath {
 public:
  explicit KeystrokePath(std::size_t bytes)
      : note_(mixed_note(bytes)),
        document_(QString::fromStdU16String(note_)),
        controller_(mw::views::editor::NoteEditorEnvironment{nullptr, &timers_, &clock_, nullptr, {}},
                    editor_note(), {}, mw::models::DisplayContent{mw::utf16::to_utf8(note_)}),
        highlighter_(theme_) {
    // As the raw view runs it: the pass waits for a pause in typing.
    highlighter_.set_deferred(true);
    highlighter_.attach(&document_);
    settle();
    highlighter_.highlight();
    settle();
  }

  void settle() { ::settle(highlighter_); }

  // The edit through the view's document, then everything the editor does
  // for it up to the debounced pass (`pass`: run it too).
  void replace(int position, int removed, const QString& inserted, bool pass = true) {
    QTextCursor cursor(&document_);
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    report(position, removed, inserted, cursor.position());
    if (pass) highlighter_.highlight();
    clock_.advance(std::chrono::milliseconds(600));
  }

  // The view's document and the highlighter alone, without the controller.
  void replace_in_view(int position, int removed, const QString& inserted) {
    QTextCursor cursor(&document_);
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(inserted);
    highlighter_.highlight();
  }

  [[nodiscard]] int middle() const {
    return document_.findBlockByNumber(document_.blockCount() / 2).position();
  }
  [[nodiscard]] QTextDocument& document() { return document_; }
  [[nodiscard]] mw::views::editor::NoteEditorController& controller() { return controller_; }

 private:
  static mw::models::Note editor_note() {
    mw::models::Note note;
    note.id = "bench-note";
    note.name = "Bench";
    note.version_number = 1;
    return note;
  }

  void report(int position, int removed, const QString& inserted, int cursor) {
    static_cast<void>(position);
    static_cast<void>(removed);
    static_cast<void>(inserted);
    controller_.view_edited(document_.toPlainText(), cursor);
    controller_.view_selection_changed(cursor, 0);
  }

  std::u16string note_;
  QTextDocument document_;
  mw::kit::ThemeManager theme_;
  SteppedClock clock_;
  mw::kit::QtViewTimers timers_;
  mw::views::editor::NoteEditorController controller_;
  mw::views::editor::MarkdownSyntaxHighlighter highlighter_;
};

// One key per iteration: a character typed in the middle, then taken out.
void BM_KeystrokeTypedCharacter(benchmark::State& state) {
  KeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  const int at = path.middle();
  bool typed = false;
  for (auto _ : state) {
    if (!typed) {
      path.replace(at, 0, QStringLiteral("x"));
    } else {
      path.replace(at, 1, QString());
    }
    typed = !typed;
  }
  state.counters["lines"] = path.document().blockCount();
}
BENCHMARK(BM_KeystrokeTypedCharacter)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The same key with the view's document and the highlighter alone: Qt's
// own edit and layout, the carried formats and the restyle of the line.
void BM_KeystrokeTypedCharacterViewOnly(benchmark::State& state) {
  KeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  const int at = path.middle();
  bool typed = false;
  for (auto _ : state) {
    if (!typed) {
      path.replace_in_view(at, 0, QStringLiteral("x"));
    } else {
      path.replace_in_view(at, 1, QString());
    }
    typed = !typed;
  }
}
BENCHMARK(BM_KeystrokeTypedCharacterViewOnly)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A fence opened at the top, then closed (taken out) again: one key each.
// The time is the key's path with what is visible restyled (the rest
// follows on the event loop, outside the timing: see the next one).
void BM_KeystrokeFenceAtTheTop(benchmark::State& state) {
  KeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  bool open = false;
  for (auto _ : state) {
    if (!open) {
      path.replace(0, 0, QStringLiteral("```\n"));
    } else {
      path.replace(0, 4, QString());
    }
    open = !open;
    state.PauseTiming();
    path.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeystrokeFenceAtTheTop)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The same with the whole note's restyle run to its end.
void BM_KeystrokeFenceAtTheTopToTheEnd(benchmark::State& state) {
  KeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  bool open = false;
  for (auto _ : state) {
    if (!open) {
      path.replace(0, 0, QStringLiteral("```\n"));
    } else {
      path.replace(0, 4, QString());
    }
    open = !open;
    path.settle();
  }
}
BENCHMARK(BM_KeystrokeFenceAtTheTopToTheEnd)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// 2,000 lines pasted in the middle, then cut again: one edit each.
void BM_KeystrokePaste2000Lines(benchmark::State& state) {
  KeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  const QString pasted = QString::fromStdU16String(mixed_note(100 * 1024)).section(QLatin1Char('\n'), 0, 1999) +
                         QLatin1Char('\n');
  const int at = path.middle();
  bool in = false;
  for (auto _ : state) {
    if (!in) {
      path.replace(at, 0, pasted);
    } else {
      path.replace(at, static_cast<int>(pasted.size()), QString());
    }
    in = !in;
    state.PauseTiming();
    path.settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeystrokePaste2000Lines)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

std::int64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t pages = 0;
  std::int64_t resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

// 1,000 keys typed in the middle of a 130 KB note (2,000 lines), each an
// undo step of its own: the resident bytes they add.
void BM_KeystrokeMemory(benchmark::State& state) {
  for (auto _ : state) {
    KeystrokePath path(130 * 1024);
    const int at = path.middle();
    const std::int64_t before = resident_bytes();
    for (int key = 0; key < 1000; ++key) path.replace(at + key, 0, QStringLiteral("y"));
    path.settle();
    state.counters["added_MB"] = static_cast<double>(resident_bytes() - before) / (1024.0 * 1024.0);
    state.counters["lines"] = path.document().blockCount();
  }
}
BENCHMARK(BM_KeystrokeMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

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
