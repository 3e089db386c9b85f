// Markdown in the note editor, on notes of 1,000 and 10,000 lines (the
// `/N`): highlighting the whole note, the incremental window and its
// refresh, and the preview. What these cost a pass of the main loop with
// the note open is measured in app_pass_bench.cpp.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

#include "bench/tui/markdown_note.hpp"
#include "core/markdown/events.hpp"
#include "tui/context/editor_caches.hpp"
#include "tui/markdown/highlighter.hpp"
#include "tui/markdown/preview.hpp"

namespace {

namespace hl = mw::tui::markdown::highlighter;
using mw::tui::bench::joined_lines;
using mw::tui::bench::markdown_note_lines;

constexpr std::size_t kWindowHeight = 60;

std::string note_text(const benchmark::State& state) {
  return joined_lines(markdown_note_lines(static_cast<std::size_t>(state.range(0))));
}

void BM_HighlightWholeNote(benchmark::State& state) {
  const std::string text = note_text(state);
  for (auto _ : state) benchmark::DoNotOptimize(hl::DocumentHighlights::parse(text));
}
BENCHMARK(BM_HighlightWholeNote)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The window around a view of 60 rows in the middle of the note.
void BM_HighlightWindow(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string text = note_text(state);
  for (auto _ : state) benchmark::DoNotOptimize(hl::IncrementalHighlights(text, count / 2, kWindowHeight));
}
BENCHMARK(BM_HighlightWindow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RefreshWindow(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string text = note_text(state);
  const std::size_t top = count / 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hl::IncrementalHighlights::parse_region(text, top - 50, top + kWindowHeight + 50));
  }
}
BENCHMARK(BM_RefreshWindow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One line of inline syntax, `N` KB of it: emphasis ("*a" repeated) or
// nested quotes ("> " repeated); its cost should grow with its length.
void highlight_one_line(benchmark::State& state, std::string_view unit) {
  std::string text;
  const auto bytes = static_cast<std::size_t>(state.range(0)) * 1024;
  while (text.size() < bytes) text += unit;
  for (auto _ : state) benchmark::DoNotOptimize(hl::DocumentHighlights::parse(text));
}
void BM_HighlightOneLineOfEmphasis(benchmark::State& state) { highlight_one_line(state, "*a"); }
void BM_HighlightOneLineOfQuotes(benchmark::State& state) { highlight_one_line(state, "> "); }
BENCHMARK(BM_HighlightOneLineOfEmphasis)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighlightOneLineOfQuotes)->Arg(10)->Arg(20)->Arg(40)->Arg(80)->Unit(benchmark::kMillisecond);

void BM_RenderPreview(benchmark::State& state) {
  const std::string text = note_text(state);
  for (auto _ : state) benchmark::DoNotOptimize(mw::tui::markdown::preview::render_preview(text));
}
BENCHMARK(BM_RenderPreview)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Notes whose preview once grew in the square of their bytes: a line of
// 32,768 list markers (64 KB) and a header of 4,000 cells over 990 rows of
// one (18 KB), drawn into an 80-column pane. `held_per_byte` is the heap
// the wrapped rows keep for each byte of the note, `peak_per_byte` the
// growth of the process's peak resident memory while they are made.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// The resident high-water mark is set back to the current size first.
std::size_t peak_resident_growth(const std::function<void()>& work) {
  const auto read_kb = [](std::string_view field) -> std::size_t {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(field)) return std::stoul(line.substr(field.size()));
    }
    return 0;
  };
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const std::size_t before = read_kb("VmRSS:");
  work();
  const std::size_t peak = read_kb("VmHWM:");
  return peak > before ? (peak - before) * 1024 : 0;
}

void preview_memory(benchmark::State& state, const std::string& text) {
  std::size_t held = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    peak = std::max(peak, peak_resident_growth([&] {
      const std::size_t before = heap_in_use();
      const auto preview = mw::tui::render_preview_rows(text, 80);
      held = heap_in_use() - std::min(before, heap_in_use());
      benchmark::DoNotOptimize(preview.rows.size());
    }));
  }
  state.counters["note_bytes"] = static_cast<double>(text.size());
  state.counters["held_per_byte"] = static_cast<double>(held) / static_cast<double>(text.size());
  state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(text.size());
}

void BM_PreviewMemoryOfNestedListMarkers(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 32768; ++i) text += "- ";
  preview_memory(state, text + "a");
}
BENCHMARK(BM_PreviewMemoryOfNestedListMarkers)->Unit(benchmark::kMillisecond);

void BM_PreviewMemoryOfAWideTable(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "x|";
  text += "\n";
  for (int i = 0; i < 4000; ++i) text += "-|";
  text += "\n";
  for (int i = 0; i < 990; ++i) text += "x\n";
  preview_memory(state, text);
}
BENCHMARK(BM_PreviewMemoryOfAWideTable)->Unit(benchmark::kMillisecond);

// A note of `N` MB of one short line repeated, each kind of block in turn:
// what the kept preview holds and the peak while it is made, per byte of
// the note. The parse's own tree is part of the peak, not of what is kept.
struct ShortLines {
  const char* name;
  const char* head;  // once, before the lines
  const char* line;
};
constexpr ShortLines kShortLines[] = {
    {"paragraph", "", "a\n"},     {"list", "", "- a\n"},    {"headings", "", "# a\n"},
    {"quote", "", "> a\n"},       {"code", "```\n", "a\n"}, {"table", "| a |\n|---|\n", "| a |\n"},
    {"blank lines", "", "a\n\n"},
};

void BM_PreviewMemoryOfShortLines(benchmark::State& state) {
  const ShortLines& shape = kShortLines[state.range(0)];
  std::string text = shape.head;
  while (text.size() < static_cast<std::size_t>(state.range(1)) * 1024 * 1024) text += shape.line;
  state.SetLabel(shape.name);
  // The event source read to its end alone: the parser's part of the peak.
  malloc_trim(0);
  const std::size_t events_peak = peak_resident_growth([&] {
    mw::markdown::EventSource source(text);
    std::size_t events = 0;
    while (source.next()) ++events;
    benchmark::DoNotOptimize(events);
  });
  malloc_trim(0);
  preview_memory(state, text);
  state.counters["events_peak_per_byte"] = static_cast<double>(events_peak) / static_cast<double>(text.size());
}
BENCHMARK(BM_PreviewMemoryOfShortLines)
    ->ArgsProduct({benchmark::CreateDenseRange(0, std::size(kShortLines) - 1, 1), {1, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// `N` KB of "![[]()" on one line, highlighted: the parser once took four
// and a half times as long for each doubling.
void BM_HighlightOneLineOfImageOpeners(benchmark::State& state) { highlight_one_line(state, "![[]()"); }
BENCHMARK(BM_HighlightOneLineOfImageOpeners)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace
