// Markdown in the note editor, on notes of 1,000 and 10,000 lines (the
// `/N`): highlighting the whole note, the incremental window and its
// refresh, and the preview. What these cost a pass of the main loop with
// the note open is measured in app_pass_bench.cpp.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/tui/markdown_note.hpp"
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

}  // namespace
