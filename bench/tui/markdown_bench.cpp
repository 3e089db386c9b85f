// Markdown in the note editor, on notes of 1,000 and 10,000 lines (the
// `/N`): highlighting the whole note, the incremental window and its
// refresh, the preview, and frames of a 200×60 screen drawn from the
// highlighted lines through the terminal handle into a sink that counts
// the bytes it is given.
//
// The frame benchmarks stand in for the editor pane: every row shows one
// note line cut into styled pieces, the highlights kept in a
// `NoteHighlights` as the pane keeps them (the whole note up to 1,000
// lines, the window around the view beyond). They measure what this room
// and the toolkit cost a pass; the main loop's own work is not in them.

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tui/markdown/highlighter.hpp"
#include "tui/markdown/preview.hpp"
#include "tui/toolkit/backend.hpp"
#include "tui/toolkit/terminal.hpp"

namespace {

namespace hl = mw::tui::markdown::highlighter;
using mw::tui::Frame;

constexpr std::uint16_t kWidth = 200;
constexpr std::uint16_t kHeight = 60;

// A note of `count` lines, a section of headings, prose with emphasis and
// links, a task list, a fenced block, a quote and a table, over and over.
std::vector<std::string> note_lines(std::size_t count) {
  const std::vector<std::string> section{
      "## Section",
      "",
      "Some *emphasised* prose with **strong** words, `inline code` and a [link](https://example.com/page).",
      "It runs on over a second line, with ~~struck~~ text and an entity &amp; a few more words to fill it.",
      "",
      "- [ ] a task still to do",
      "- [x] a task that is done",
      "- a plain item with **bold** text",
      "  - a nested item",
      "",
      "```cpp",
      "int main() { return 0; }",
      "```",
      "",
      "> A quoted line with *emphasis*",
      "> and a second one.",
      "",
      "| name | value |",
      "|------|-------|",
      "| a    | 1     |",
      "",
  };
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; lines.size() < count; ++i) {
    std::string line = section[i % section.size()];
    if (i % section.size() == 0) line += " " + std::to_string(i / section.size());
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// A back end that keeps nothing but the count of the bytes written.
class CountingBackend final : public mw::tui::Backend {
 public:
  mw::Result<mw::tui::Size> size() override { return size_; }
  mw::Result<void> write(std::string_view bytes) override {
    bytes_ += bytes.size();
    return {};
  }
  void set_size(mw::tui::Size size) { size_ = size; }
  std::size_t take_bytes() { return std::exchange(bytes_, 0); }

 private:
  mw::tui::Size size_{kWidth, kHeight};
  std::size_t bytes_ = 0;
};

// The editor as the pane sees it: lines, the first row shown and the
// highlights it keeps until an edit drops them.
struct Editor {
  std::vector<std::string> lines;
  std::size_t top = 0;
  std::optional<mw::tui::markdown::highlighter::NoteHighlights> cache;

  void highlight() {
    if (!cache) cache = mw::tui::markdown::highlighter::NoteHighlights::build(joined(lines), top, kHeight);
    cache->follow_view(top, kHeight);
  }

  void draw(Frame& frame) {
    highlight();
    const mw::tui::Rect area = frame.area();
    for (std::uint16_t row = 0; row < area.height && top + row < lines.size(); ++row) {
      const std::size_t line = top + row;
      const mw::tui::Line styled(hl::build_styled_spans(lines[line], cache->spans_of(line)));
      styled.render(frame.buffer(), area.x, static_cast<std::uint16_t>(area.y + row), area.width,
                    mw::tui::Alignment::Left);
    }
  }
};

struct Screen {
  Editor editor;
  CountingBackend* sink;
  mw::tui::Terminal terminal;

  explicit Screen(std::size_t line_count,
                  std::unique_ptr<CountingBackend> backend = std::make_unique<CountingBackend>())
      : editor{note_lines(line_count), line_count / 2, {}},
        sink(backend.get()),
        terminal(std::move(backend), mw::tui::ColorMode::TrueColor) {
    pass();
  }

  std::size_t pass() {
    auto drawn = terminal.draw([&](Frame& f) { editor.draw(f); });
    benchmark::DoNotOptimize(drawn);
    return sink->take_bytes();
  }
};

void BM_HighlightWholeNote(benchmark::State& state) {
  const std::string text = joined(note_lines(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(hl::DocumentHighlights::parse(text));
}
BENCHMARK(BM_HighlightWholeNote)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The window around a view of 60 rows in the middle of the note.
void BM_HighlightWindow(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string text = joined(note_lines(count));
  for (auto _ : state) benchmark::DoNotOptimize(hl::IncrementalHighlights(text, count / 2, kHeight));
}
BENCHMARK(BM_HighlightWindow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RefreshWindow(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string text = joined(note_lines(count));
  const std::size_t top = count / 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hl::IncrementalHighlights::parse_region(text, top - 50, top + kHeight + 50));
  }
}
BENCHMARK(BM_RefreshWindow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RenderPreview(benchmark::State& state) {
  const std::string text = joined(note_lines(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(mw::tui::markdown::preview::render_preview(text));
}
BENCHMARK(BM_RenderPreview)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Passes of one screen; `change(screen, odd)` comes before each, `odd`
// flipping from pass to pass so that a change can be undone.
template <class Change>
void frames(benchmark::State& state, Change change) {
  Screen screen(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  bool odd = true;
  for (auto _ : state) {
    change(screen, odd);
    odd = !odd;
    bytes = screen.pass();
  }
  state.counters["bytes_per_pass"] = static_cast<double>(bytes);
}

// A frame with nothing changed: the highlights kept, no cell different.
void BM_FrameUnchanged(benchmark::State& state) {
  frames(state, [](Screen&, bool) {});
}
BENCHMARK(BM_FrameUnchanged)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One character typed on a visible line of prose, then taken back: the
// edit drops the highlights, so the frame highlights again (the whole note
// or the window) and redraws.
void BM_FrameTypedCharacter(benchmark::State& state) {
  frames(state, [](Screen& screen, bool odd) {
    std::size_t typed = screen.editor.top + 10;
    while (screen.editor.lines[typed].size() < 10) ++typed;
    std::string& line = screen.editor.lines[typed];
    if (odd) {
      line.insert(line.begin() + 5, 'x');
    } else {
      line.erase(line.begin() + 5);
    }
    screen.editor.cache.reset();
  });
}
BENCHMARK(BM_FrameTypedCharacter)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The view one line further down and back (j, then k): most rows change.
void BM_FrameScrolledByALine(benchmark::State& state) {
  frames(state, [](Screen& screen, bool odd) { odd ? ++screen.editor.top : --screen.editor.top; });
}
BENCHMARK(BM_FrameScrolledByALine)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The view between the first and the last screen of the note (gg, G): the
// window is built again at each end.
void BM_FrameJumped(benchmark::State& state) {
  frames(state, [](Screen& screen, bool odd) { screen.editor.top = odd ? 0 : screen.editor.lines.size() - kHeight; });
}
BENCHMARK(BM_FrameJumped)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Every one of the 12,000 cells written: a size change each pass.
void BM_FrameFullRepaint(benchmark::State& state) {
  frames(state, [](Screen& screen, bool odd) {
    screen.sink->set_size({static_cast<std::uint16_t>(odd ? kWidth - 1 : kWidth), kHeight});
  });
}
BENCHMARK(BM_FrameFullRepaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
