// The raw editor's highlighting: one whole pass (the document parse and
// the three layers) over notes of 100 KB and 1 MB that mix every kind of
// block, and the Qt adapter answering an edit: a character typed, and a
// fence opened above the whole note. The editor highlights after a 50 ms
// pause in typing; with the pass deferred, a typed character costs only
// its own line.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/tui/markdown_note.hpp"
#include "core/markdown/highlighter.hpp"
#include "core/platform/clock.hpp"
#include "core/text/utf16.hpp"
#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"
#include "desktop/views/editor/markdown/qml_types.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/editor/raw_text_document.hpp"
#include "desktop/views/editor/raw_text_layout.hpp"
#include "desktop/views/editor/rendered/rendered_editor_model.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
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
// controller takes the edit as the view reports it (its text, the undo
// history, the formatting state at the caret, the selection report), and
// the debounced pass restyles what the edit changed. Notes of 10 KB,
// 100 KB and 1 MB.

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

mw::models::Note bench_editor_note() {
  mw::models::Note note;
  note.id = "bench-note";
  note.name = "Bench";
  note.version_number = 1;
  return note;
}

class KeystrokePath {
 public:
  // The raw view's lines in a window of 900 by 700 (`ScreenPath`).
  static constexpr int kLinesShown = 30;

  explicit KeystrokePath(std::size_t bytes)
      : note_(mixed_note(bytes)),
        controller_(mw::views::editor::NoteEditorEnvironment{nullptr, &timers_, &clock_, nullptr, {}},
                    bench_editor_note(), {}, mw::models::DisplayContent{mw::utf16::to_utf8(note_)}),
        highlighter_(theme_) {
    // As the raw view runs it: the pass waits for a pause in typing.
    highlighter_.set_deferred(true);
    highlighter_.attach(&document_);
    raw_.watch(&document_);
    // Held as the raw view holds it, several lines to a block.
    document_.setPlainText(raw_.document_text(QString::fromStdU16String(note_)));
    highlighter_.set_lines_grouped(raw_.grouped());
    QObject::connect(&raw_, &mw::views::editor::RawTextDocument::edited,
                     [this](int position, int removed, const QString& inserted) {
                       if (!to_controller_) return;
                       controller_.view_changed(position, removed, inserted,
                                                position + static_cast<int>(inserted.size()));
                     });
    settle();
    highlighter_.highlight();
    settle();
  }

  void settle() { ::settle(highlighter_); }

  // The edit through the view's document, then everything the editor does
  // for it up to the debounced pass (`pass`: run it too).
  void replace(int position, int removed, const QString& inserted, bool pass = true) {
    // As the view puts a key or a paste in: its lines grouped.
    raw_.replace(position, position + removed, inserted);
    controller_.view_selection_changed(position + static_cast<int>(inserted.size()), 0);
    if (pass) highlighter_.highlight();
    clock_.advance(std::chrono::milliseconds(600));
  }

  // The view's document and the highlighter alone, without the controller.
  void replace_in_view(int position, int removed, const QString& inserted) {
    to_controller_ = false;
    raw_.replace(position, position + removed, inserted);
    highlighter_.highlight();
    to_controller_ = true;
  }

  // What a view of the editor's size shows, from the line at `position`
  // on, told to the highlighter as the view tells it.
  void show_from(int position) {
    const QString text = document_.toRawText();
    int end = position;
    for (int lines = 0; lines < kLinesShown && end < text.size(); ++end) {
      const QChar at = text.at(end);
      if (at == QChar::LineSeparator || at == QChar::ParagraphSeparator) ++lines;
    }
    highlighter_.set_visible_start(position);
    highlighter_.set_visible_end(end);
  }

  [[nodiscard]] int middle() const {
    return document_.findBlockByNumber(document_.blockCount() / 2).position();
  }
  [[nodiscard]] QTextDocument& document() { return document_; }
  // Blocks the view's layout has laid out so far.
  [[nodiscard]] long long blocks_laid_out() const {
    const auto* layout = qobject_cast<const mw::views::editor::RawTextLayout*>(document_.documentLayout());
    return layout != nullptr ? layout->blocks_laid_out() : 0;
  }
  [[nodiscard]] mw::views::editor::NoteEditorController& controller() { return controller_; }

 private:
  std::u16string note_;
  QTextDocument document_;
  mw::kit::ThemeManager theme_;
  SteppedClock clock_;
  mw::kit::QtViewTimers timers_;
  mw::views::editor::NoteEditorController controller_;
  mw::views::editor::MarkdownSyntaxHighlighter highlighter_;
  mw::views::editor::RawTextDocument raw_;
  bool to_controller_ = true;
};

// One key per iteration through `key`: a character typed in the middle,
// then taken out.
template <class Key>
void type_and_take_out(benchmark::State& state, KeystrokePath& path, Key key) {
  const int at = path.middle();
  path.show_from(at);
  bool typed = false;
  const long long laid_before = path.blocks_laid_out();
  for (auto _ : state) {
    if (!typed) {
      key(at, 0, QStringLiteral("x"));
    } else {
      key(at, 1, QString());
    }
    typed = !typed;
  }
  state.counters["laid_out_per_key"] = benchmark::Counter(static_cast<double>(path.blocks_laid_out() - laid_before),
                                                          benchmark::Counter::kAvgIterations);
}

void BM_KeystrokeTypedCharacter(benchmark::State& state) {
  KeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  type_and_take_out(state, path,
                    [&](int position, int removed, const QString& text) { path.replace(position, removed, text); });
  state.counters["blocks"] = path.document().blockCount();
}
BENCHMARK(BM_KeystrokeTypedCharacter)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The same key with the view's document and the highlighter alone: Qt's
// own edit and layout, the carried formats and the restyle of the line.
void BM_KeystrokeTypedCharacterViewOnly(benchmark::State& state) {
  KeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  type_and_take_out(state, path, [&](int position, int removed, const QString& text) {
    path.replace_in_view(position, removed, text);
  });
}
BENCHMARK(BM_KeystrokeTypedCharacterViewOnly)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// A fence opened at the top, then closed (taken out) again: one key each.
// The time is the key's path with what is visible restyled (the rest
// follows on the event loop, outside the timing: see the next one).
void BM_KeystrokeFenceAtTheTop(benchmark::State& state) {
  KeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  path.show_from(0);
  bool open = false;
  long long laid = 0;
  for (auto _ : state) {
    const long long before = path.blocks_laid_out();
    if (!open) {
      path.replace(0, 0, QStringLiteral("```\n"));
    } else {
      path.replace(0, 4, QString());
    }
    open = !open;
    state.PauseTiming();
    laid += path.blocks_laid_out() - before;
    path.settle();
    state.ResumeTiming();
  }
  state.counters["laid_out_per_key"] = benchmark::Counter(static_cast<double>(laid), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_KeystrokeFenceAtTheTop)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The same with the whole note's restyle run to its end.
void BM_KeystrokeFenceAtTheTopToTheEnd(benchmark::State& state) {
  KeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  path.show_from(0);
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
BENCHMARK(BM_KeystrokePaste2000Lines)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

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
    state.counters["blocks"] = path.document().blockCount();
  }
}
BENCHMARK(BM_KeystrokeMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- the rendered editor's rows ----
//
// The rendered editor keeps one row per block of the note. The note loaded
// into its model; one character typed into a paragraph row in the middle
// the way the row's text field reports it (its whole displayed text, then
// its caret); Return pressed there and the new line taken back with
// Backspace; a fence opened at the top by typing "```" into the empty row
// there, and the text put back as undo does it.

std::u16string note_of_lines(int line, int megabytes);

std::unique_ptr<mw::views::editor::rendered::RenderedEditorModel> rendered_bench_model(const QString& note) {
  auto model = std::make_unique<mw::views::editor::rendered::RenderedEditorModel>();
  model->set_editable(true);
  model->set_content(note);
  return model;
}

// A paragraph row with text, from the middle of the note down.
int rendered_bench_middle_paragraph(const mw::views::editor::rendered::RenderedEditorModel& model) {
  const auto& rows = model.blocks()->rows();
  for (std::size_t at = rows.size() / 2; at < rows.size(); ++at) {
    if (rows[at].kind == mw::views::editor::rendered::BlockKind::Paragraph && !rows[at].displayed_text.isEmpty()) {
      return static_cast<int>(at);
    }
  }
  return -1;
}

void BM_RenderedModelLoad(benchmark::State& state) {
  const QString note = QString::fromStdU16String(mixed_note(static_cast<std::size_t>(state.range(0)) * 1024));
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto model = rendered_bench_model(note);
    rows = model->blocks()->rows().size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_RenderedModelLoad)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// One key per iteration: a character typed at the end of the row, then
// taken out.
// The same on a note of one paragraph line of `N` KB, typed at its end.
void BM_RenderedModelTypedInALongLine(benchmark::State& state) {
  const auto model = rendered_bench_model(
      QString::fromStdU16String(note_of_lines(0, 1).substr(0, static_cast<std::size_t>(state.range(0)) * 1024)));
  const QString shown = model->blocks()->rows().front().displayed_text;
  const QString typed = shown + QLatin1Char('x');
  model->rowFocusChanged(0, true);
  bool in = false;
  for (auto _ : state) {
    in = !in;
    model->rowEdited(0, in ? typed : shown);
    model->rowSelectionChanged(0, static_cast<int>(in ? typed.size() : shown.size()), 0);
  }
}
BENCHMARK(BM_RenderedModelTypedInALongLine)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_RenderedModelTypedCharacter(benchmark::State& state) {
  const auto model =
      rendered_bench_model(QString::fromStdU16String(mixed_note(static_cast<std::size_t>(state.range(0)) * 1024)));
  const int row = rendered_bench_middle_paragraph(*model);
  const QString shown = model->blocks()->rows()[static_cast<std::size_t>(row)].displayed_text;
  const QString typed = shown + QLatin1Char('x');
  model->rowFocusChanged(row, true);
  bool in = false;
  for (auto _ : state) {
    in = !in;
    model->rowEdited(row, in ? typed : shown);
    model->rowSelectionChanged(row, static_cast<int>(in ? typed.size() : shown.size()), 0);
  }
  state.counters["rows"] = static_cast<double>(model->blocks()->rows().size());
}
BENCHMARK(BM_RenderedModelTypedCharacter)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// Return at the end of the row, then Backspace at the start of the new
// line: one key each.
void BM_RenderedModelReturnInTheMiddle(benchmark::State& state) {
  const auto model =
      rendered_bench_model(QString::fromStdU16String(mixed_note(static_cast<std::size_t>(state.range(0)) * 1024)));
  const int row = rendered_bench_middle_paragraph(*model);
  const int end = static_cast<int>(model->blocks()->rows()[static_cast<std::size_t>(row)].displayed_text.size());
  bool split = false;
  for (auto _ : state) {
    split = !split;
    if (split) {
      model->rowAction(row, QStringLiteral("enterPressed"), end, 0);
    } else {
      model->rowAction(row + 1, QStringLiteral("backspaceAtStart"), 0, 0);
    }
    // The focus the key moves, outside the timing.
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RenderedModelReturnInTheMiddle)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// 0: "```" typed into the empty first row (every block below becomes the
// fence's code); 1: the text before it put back whole, as undo does.
void BM_RenderedModelFenceAtTheTop(benchmark::State& state) {
  const QString note =
      QLatin1Char('\n') + QString::fromStdU16String(mixed_note(static_cast<std::size_t>(state.range(1)) * 1024));
  const auto model = rendered_bench_model(note);
  const bool timing_the_close = state.range(0) != 0;
  for (auto _ : state) {
    if (timing_the_close) state.PauseTiming();
    model->rowEdited(0, QStringLiteral("```"));
    if (!timing_the_close) state.PauseTiming();
    QCoreApplication::processEvents();
    if (timing_the_close) state.ResumeTiming();
    model->set_content(note);
    if (!timing_the_close) state.ResumeTiming();
  }
}
BENCHMARK(BM_RenderedModelFenceAtTheTop)
    ->Args({0, 10})
    ->Args({0, 100})
    ->Args({0, 1024})
    ->Args({1, 100})
    ->Args({1, 1024})
    ->Unit(benchmark::kMicrosecond);

// ---- the rendered editor's whole keystroke path ----
//
// A key typed into a paragraph row in the middle of the note as the
// screen runs it: the row's report to the model, the model's edit of the
// text, and the controller taking that edit (its text, the undo history,
// the unsaved state, the formatting at the caret). 10 KB, 100 KB, 1 MB.
class RenderedKeystrokePath {
 public:
  explicit RenderedKeystrokePath(std::size_t bytes)
      : note_(mixed_note(bytes)),
        controller_(mw::views::editor::NoteEditorEnvironment{nullptr, &timers_, &clock_, nullptr, {}},
                    bench_editor_note(), {}, mw::models::DisplayContent{mw::utf16::to_utf8(note_)}) {
    controller_.perform_action(QStringLiteral("togglePreview"));
    QCoreApplication::processEvents();
  }

  [[nodiscard]] mw::views::editor::rendered::RenderedEditorModel& model() { return *controller_.rendered_model(); }
  [[nodiscard]] mw::views::editor::NoteEditorController& controller() { return controller_; }
  void next_key() { clock_.advance(std::chrono::milliseconds(600)); }

 private:
  std::u16string note_;
  SteppedClock clock_;
  mw::kit::QtViewTimers timers_;
  mw::views::editor::NoteEditorController controller_;
};

// One key per iteration: a character typed at the end of the row, then
// taken out.
void BM_RenderedKeystrokeTypedCharacter(benchmark::State& state) {
  RenderedKeystrokePath path(static_cast<std::size_t>(state.range(0)) * 1024);
  auto& model = path.model();
  const int row = rendered_bench_middle_paragraph(model);
  const QString shown = model.blocks()->rows()[static_cast<std::size_t>(row)].displayed_text;
  const QString typed = shown + QLatin1Char('x');
  model.rowFocusChanged(row, true);
  bool in = false;
  for (auto _ : state) {
    in = !in;
    model.rowEdited(row, in ? typed : shown);
    model.rowSelectionChanged(row, static_cast<int>(in ? typed.size() : shown.size()), 0);
    path.next_key();
  }
  if (path.controller().content() != model.content()) state.SkipWithError("the controller lost the text");
  state.counters["rows"] = static_cast<double>(model.blocks()->rows().size());
}
BENCHMARK(BM_RenderedKeystrokeTypedCharacter)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMicrosecond);

// ---- the editor screen, drawn ----
//
// The note editor's screen in a window, one key at a time: the key event,
// the view's items and everything behind them, then a frame (polish, sync
// and render, grabbed). Raw mode (0) and rendered mode (1); a character
// typed in the middle of the note, then taken out with Backspace.
class ScreenPath {
 public:
  ScreenPath(std::size_t bytes, bool rendered) : ScreenPath(mixed_note(bytes), rendered) {}
  ScreenPath(std::u16string note, bool rendered)
      : note_(std::move(note)),
        controller_(mw::views::editor::NoteEditorEnvironment{nullptr, &timers_, &clock_, nullptr, {}},
                    bench_editor_note(), {}, mw::models::DisplayContent{mw::utf16::to_utf8(note_)}) {
    mw::kit::register_kit(*view_.engine());
    mw::views::sheets::register_note_sheets(*view_.engine());
    mw::views::editor::register_editor_views(*view_.engine());
    if (rendered) controller_.perform_action(QStringLiteral("togglePreview"));
    view_.setResizeMode(QQuickView::SizeRootObjectToView);
    view_.resize(900, 700);
    view_.setSource(QUrl(QStringLiteral("qrc:/views/editor/NoteEditorScreen.qml")));
    // Given after the screen is made: the controller holds its text already
    // and has no provider to load it from or save it to.
    if (view_.rootObject() != nullptr) view_.rootObject()->setProperty("controller", QVariant::fromValue<QObject*>(&controller_));
    view_.show();
    settle();
    field_ = rendered ? middle_row_field() : raw_field();
    if (field_ != nullptr) field_->forceActiveFocus();
    frame();
  }

  ~ScreenPath() {
    if (view_.rootObject() != nullptr) view_.rootObject()->setProperty("controller", QVariant::fromValue<QObject*>(nullptr));
  }
  ScreenPath(const ScreenPath&) = delete;
  ScreenPath& operator=(const ScreenPath&) = delete;

  [[nodiscard]] bool ready() const { return field_ != nullptr && field_->hasActiveFocus(); }

  void key(Qt::Key key, const QString& text) { key_with(key, Qt::NoModifier, text); }

  [[nodiscard]] QString content() const { return controller_.content(); }

  // The caret put at `position` of the raw view, and a frame.
  void place_caret(int position) {
    field_->setProperty("cursorPosition", position);
    frame();
  }

  void place_caret_at_end() { place_caret(field_->property("length").toInt()); }

  // A restyle's slices run to its end.
  void finish_restyle() {
    if (MarkdownSyntaxHighlighterPtr highlighter = raw_highlighter()) highlighter->finish_restyle();
    frame();
  }

  // The restyle the pause after typing runs, and the frame that shows it
  // (before the restyle's slices, which the event loop runs next).
  void highlight_now() {
    if (MarkdownSyntaxHighlighterPtr highlighter = raw_highlighter()) highlighter->highlight();
    benchmark::DoNotOptimize(view_.grabWindow());
  }

  // Blocks the raw view's layout has laid out so far.
  [[nodiscard]] long long blocks_laid_out() const {
    auto* area = view_.rootObject()->findChild<QQuickItem*>(QStringLiteral("rawTextArea"));
    auto* quick = area != nullptr ? qvariant_cast<QQuickTextDocument*>(area->property("textDocument")) : nullptr;
    const auto* layout = quick != nullptr ? qobject_cast<const mw::views::editor::RawTextLayout*>(
                                                quick->textDocument()->documentLayout())
                                          : nullptr;
    return layout != nullptr ? layout->blocks_laid_out() : 0;
  }

  // The raw view's lines in view, as its highlighter hears of them.
  [[nodiscard]] int lines_shown() const {
    MarkdownSyntaxHighlighterPtr highlighter = raw_highlighter();
    if (highlighter == nullptr || highlighter->visible_end() < highlighter->visible_start()) return 0;
    const QString shown = controller_.view_text().mid(highlighter->visible_start(),
                                                      highlighter->visible_end() - highlighter->visible_start());
    return static_cast<int>(shown.count(QLatin1Char('\n'))) + 1;
  }

  // Ctrl+P, and frames until the view it shows has settled.
  void toggle_view() {
    key_with(Qt::Key_P, Qt::ControlModifier);
    settle();
  }

  // The view's field that has the keys: the raw view's, or the rendered
  // row's with the caret, in view.
  [[nodiscard]] QQuickItem* focused_field() const {
    QQuickItem* item = view_.activeFocusItem();
    return item != nullptr && item->property("cursorPosition").isValid() ? item : nullptr;
  }

  // A character typed at the caret of whatever field has the keys, with
  // its frame.
  void type_at_caret(Qt::Key key, const QString& text) { key_with(key, Qt::NoModifier, text); }

  // `text` pasted at the caret through the clipboard and Ctrl+V, then the
  // pasted part selected and cut with Delete: a frame after each.
  void paste_and_cut(const QString& text, bool cut) {
    if (!cut) {
      QGuiApplication::clipboard()->setText(text);
      pasted_at_ = field_->property("cursorPosition").toInt();
      key_with(Qt::Key_V, Qt::ControlModifier);
    } else {
      QMetaObject::invokeMethod(field_, "select", Q_ARG(int, pasted_at_),
                                Q_ARG(int, pasted_at_ + static_cast<int>(text.size())));
      key_with(Qt::Key_Delete, Qt::NoModifier);
    }
  }

 private:
  void key_with(Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text = {}) const {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QGuiApplication::sendEvent(&view_, &press);
    QGuiApplication::sendEvent(&view_, &release);
    clock_.advance(std::chrono::milliseconds(600));
    frame();
  }

  void frame() const {
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(view_.grabWindow());
  }

  QQuickItem* raw_field() {
    auto* area = view_.rootObject()->findChild<QQuickItem*>(QStringLiteral("rawTextArea"));
    if (area == nullptr) return nullptr;
    const int middle = area->property("length").toInt() / 2;
    const QString text = controller_.view_text();
    area->setProperty("cursorPosition", static_cast<int>(text.indexOf(QLatin1Char('\n'), middle)));
    return area;
  }

  // The text field of a paragraph row in the middle, in view, the caret at
  // its end.
  QQuickItem* middle_row_field() {
    auto* list = view_.rootObject()->findChild<QQuickItem*>(QStringLiteral("renderedRows"));
    const int row = rendered_bench_middle_paragraph(*controller_.rendered_model());
    if (list == nullptr || row < 0) return nullptr;
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
    frame();
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
    QQuickItem* field = item != nullptr ? item->findChild<QQuickItem*>(QStringLiteral("blockTextEdit")) : nullptr;
    if (field != nullptr) field->setProperty("cursorPosition", field->property("length"));
    return field;
  }

  using MarkdownSyntaxHighlighterPtr = mw::views::editor::MarkdownSyntaxHighlighter*;
  [[nodiscard]] MarkdownSyntaxHighlighterPtr raw_highlighter() const {
    auto* raw = view_.rootObject()->findChild<QObject*>(QStringLiteral("rawEditor"));
    return raw != nullptr ? qvariant_cast<MarkdownSyntaxHighlighterPtr>(raw->property("highlighter")) : nullptr;
  }

  // The raw view's restyle of the whole note run to its end, as it is once
  // the note has been open a moment.
  void settle() const {
    MarkdownSyntaxHighlighterPtr highlighter = raw_highlighter();
    frame();
    while (highlighter != nullptr && highlighter->restyling()) QCoreApplication::processEvents();
    frame();
  }

  std::u16string note_;
  mutable SteppedClock clock_;
  mw::kit::QtViewTimers timers_;
  mw::views::editor::NoteEditorController controller_;
  mutable QQuickView view_;
  QQuickItem* field_ = nullptr;
  int pasted_at_ = 0;
};

void BM_ScreenTypedCharacter(benchmark::State& state) {
  ScreenPath path(static_cast<std::size_t>(state.range(1)) * 1024, state.range(0) != 0);
  if (!path.ready()) {
    state.SkipWithError("no text field took the focus");
    return;
  }
  const QString before = path.content();
  bool typed = false;
  for (auto _ : state) {
    typed = !typed;
    if (typed) {
      path.key(Qt::Key_X, QStringLiteral("x"));
    } else {
      path.key(Qt::Key_Backspace, QString());
    }
  }
  if (typed) path.key(Qt::Key_Backspace, QString());
  if (path.content() != before) state.SkipWithError("the keys did not reach the note as typed");
}
BENCHMARK(BM_ScreenTypedCharacter)
    ->ArgsProduct({{0, 1}, {10, 100, 1024}})
    ->Unit(benchmark::kMillisecond);

// The same key in the raw view with the restyle the pause after typing
// runs, and its frame: what a fence's figure below holds too.
void BM_ScreenTypedCharacterRestyled(benchmark::State& state) {
  ScreenPath path(static_cast<std::size_t>(state.range(0)) * 1024, false);
  if (!path.ready()) {
    state.SkipWithError("no text field took the focus");
    return;
  }
  const QString before = path.content();
  bool typed = false;
  long long laid = 0;
  for (auto _ : state) {
    const long long laid_before = path.blocks_laid_out();
    typed = !typed;
    if (typed) {
      path.key(Qt::Key_X, QStringLiteral("x"));
    } else {
      path.key(Qt::Key_Backspace, QString());
    }
    path.highlight_now();
    laid += path.blocks_laid_out() - laid_before;
  }
  if (typed) path.key(Qt::Key_Backspace, QString());
  state.counters["laid_out_per_key"] = benchmark::Counter(static_cast<double>(laid), benchmark::Counter::kAvgIterations);
  if (path.content() != before) state.SkipWithError("the keys did not reach the note as typed");
}
BENCHMARK(BM_ScreenTypedCharacterRestyled)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// A fence opened at the top of the raw view ("```" and a line break pasted
// at the caret) and taken out again (selected, Delete), each followed by
// the restyle the pause after typing runs: the lines in view at once, the
// rest in slices (run outside the timing). A frame after each.
void BM_ScreenFenceAtTheTop(benchmark::State& state) {
  ScreenPath path(static_cast<std::size_t>(state.range(0)) * 1024, false);
  if (!path.ready()) {
    state.SkipWithError("no text field took the focus");
    return;
  }
  const QString fence = QStringLiteral("```\n");
  const QString before = path.content();
  path.place_caret(0);
  bool open = false;
  long long laid = 0;
  for (auto _ : state) {
    const long long before = path.blocks_laid_out();
    path.paste_and_cut(fence, open);
    path.highlight_now();
    open = !open;
    state.PauseTiming();
    laid += path.blocks_laid_out() - before;
    path.finish_restyle();
    state.ResumeTiming();
  }
  state.counters["laid_out_per_key"] = benchmark::Counter(static_cast<double>(laid), benchmark::Counter::kAvgIterations);
  if (open) path.paste_and_cut(fence, true);
  state.counters["lines_shown"] = path.lines_shown();
  if (path.content() != before) state.SkipWithError("the fence did not leave the note as it was");
}
BENCHMARK(BM_ScreenFenceAtTheTop)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// 2,000 lines pasted into the raw view's field in the middle of the note
// through the clipboard, then selected and cut: one edit and a frame each.
void BM_ScreenPaste2000Lines(benchmark::State& state) {
  ScreenPath path(static_cast<std::size_t>(state.range(0)) * 1024, false);
  if (!path.ready()) {
    state.SkipWithError("no text field took the focus");
    return;
  }
  const QString pasted = QString::fromStdU16String(mixed_note(100 * 1024)).section(QLatin1Char('\n'), 0, 1999) +
                         QLatin1Char('\n');
  const QString before = path.content();
  bool in = false;
  for (auto _ : state) {
    path.paste_and_cut(pasted, in);
    in = !in;
  }
  if (in) path.paste_and_cut(pasted, true);
  if (path.content() != before) state.SkipWithError("the paste and the cut did not leave the note as it was");
}
BENCHMARK(BM_ScreenPaste2000Lines)->Arg(10)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond);

// A long note opened in the raw view until its restyle has settled, then a
// character typed and the restyle after it: one line of `N` KB of words
// with some markup, or (`N` 0) "a" and a line feed repeated to 4 MB. Each
// block is laid out once for each change of it, so opening and typing
// grow with the note, not with its square. `laid_out` counts the blocks
// laid out, `open_ms` and `key_ms` the wall time.
void BM_ScreenOpenLongNote(benchmark::State& state) {
  const auto kilobytes = static_cast<std::size_t>(state.range(0));
  std::u16string note;
  if (kilobytes == 0) {
    while (note.size() < 4 * 1024 * 1024) note += u"a\n";
  } else {
    while (note.size() < kilobytes * 1024) note += u"words of a line, **bold** and `code` ";
  }
  for (auto _ : state) {
    const auto opening = std::chrono::steady_clock::now();
    ScreenPath path(note, false);
    const auto opened = std::chrono::steady_clock::now();
    if (!path.ready()) {
      state.SkipWithError("no text field took the focus");
      return;
    }
    const long long laid_at_open = path.blocks_laid_out();
    path.place_caret(static_cast<int>(note.size() / 2));
    const auto typing = std::chrono::steady_clock::now();
    path.key(Qt::Key_X, QStringLiteral("x"));
    path.highlight_now();
    path.finish_restyle();
    const auto typed = std::chrono::steady_clock::now();
    // And at the end of the note, without the restyle the pause brings.
    path.place_caret_at_end();
    const auto at_end = std::chrono::steady_clock::now();
    path.key(Qt::Key_Y, QStringLiteral("y"));
    const auto typed_at_end = std::chrono::steady_clock::now();
    using Ms = std::chrono::duration<double, std::milli>;
    state.counters["open_ms"] = Ms(opened - opening).count();
    state.counters["key_ms"] = Ms(typed - typing).count();
    state.counters["end_key_ms"] = Ms(typed_at_end - at_end).count();
    state.counters["laid_out_at_open"] = static_cast<double>(laid_at_open);
    state.counters["laid_out_for_key"] = static_cast<double>(path.blocks_laid_out() - laid_at_open);
  }
}
BENCHMARK(BM_ScreenOpenLongNote)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A note of lines `line` characters long (0: one line; 2: "a" lines) to
// `megabytes`, opened in the raw view (0), in the rendered view (1) or in
// the raw view and then shown rendered by Ctrl+P (2), until it settles;
// then a key typed at the caret, a frame with each. `open_ms` and `key_ms`
// are wall time, `rss_MB` the resident memory once open above that before
// it, `key_MB` what the key added, `peak_MB` the peak above the start.
// Run one at a time (`--benchmark_filter`) for memory figures that owe
// nothing to the one before.
std::int64_t status_bytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == field) {
      std::int64_t kilobytes = 0;
      status >> kilobytes;
      return kilobytes * 1024;
    }
  }
  return 0;
}

std::u16string note_of_lines(int line, int megabytes) {
  const std::size_t size = static_cast<std::size_t>(megabytes) * 1024 * 1024;
  const std::u16string words = u"words of a line, **bold** and `code` ";
  std::u16string note;
  note.reserve(size + static_cast<std::size_t>(line) + words.size());
  if (line == 2) {
    while (note.size() < size) note += u"a\n";
    return note;
  }
  std::u16string one;
  while (one.size() < static_cast<std::size_t>(line == 0 ? size : static_cast<std::size_t>(line))) one += words;
  if (line == 0) return one;
  one.resize(static_cast<std::size_t>(line));
  while (note.size() < size) note += one + u"\n";
  return note;
}

void BM_ScreenOpenLines(benchmark::State& state) {
  const auto view = state.range(0);
  const std::u16string note = note_of_lines(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::int64_t start = resident_bytes();
    const auto opening = std::chrono::steady_clock::now();
    ScreenPath path(note, view == 1);
    if (view == 2) path.toggle_view();
    const auto opened = std::chrono::steady_clock::now();
    const std::int64_t open_rss = resident_bytes();
    QQuickItem* field = path.focused_field();
    if (field == nullptr) {
      state.SkipWithError("no text field has the keys");
      return;
    }
    const QString before = path.content();
    const auto typing = std::chrono::steady_clock::now();
    path.type_at_caret(Qt::Key_X, QStringLiteral("x"));
    const auto typed = std::chrono::steady_clock::now();
    if (path.content().size() != before.size() + 1) state.SkipWithError("the key did not reach the note");
    using Ms = std::chrono::duration<double, std::milli>;
    constexpr double kMb = 1024.0 * 1024.0;
    state.counters["open_ms"] = Ms(opened - opening).count();
    state.counters["key_ms"] = Ms(typed - typing).count();
    state.counters["rss_MB"] = static_cast<double>(open_rss - start) / kMb;
    state.counters["key_MB"] = static_cast<double>(resident_bytes() - open_rss) / kMb;
    state.counters["peak_MB"] = static_cast<double>(status_bytes("VmHWM:") - start) / kMb;
  }
}
BENCHMARK(BM_ScreenOpenLines)
    ->ArgsProduct({{0, 1, 2}, {0, 2, 80, 16 * 1024, 64 * 1024, 127 * 1024, 129 * 1024}, {1, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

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
