// One drawing pass of a notebook-like screen into a cell buffer, at two
// terminal sizes: the widget half of a frame (layout, list, paragraphs,
// blocks, the dialog). Its cost per cell should not grow with the size.

#include <benchmark/benchmark.h>

#include "bench/tui/app_pass_bench.hpp"
#include "bench/tui/notebook_screen.hpp"

namespace {

void BM_DrawNotebookScreen(benchmark::State& state) {
  const auto width = static_cast<std::uint16_t>(state.range(0));
  const auto height = static_cast<std::uint16_t>(state.range(1));
  mw::tui::bench::NotebookScreen screen = mw::tui::bench::make_notebook_screen();
  mw::tui::Buffer buffer = mw::tui::Buffer::empty({0, 0, width, height});
  for (auto _ : state) {
    buffer.reset();
    mw::tui::Frame frame(buffer);
    mw::tui::bench::draw_notebook_screen(frame, screen);
    benchmark::DoNotOptimize(buffer.content().data());
  }
  state.counters["cells"] = static_cast<double>(width) * height;
  state.counters["time_per_cell"] = benchmark::Counter(static_cast<double>(width) * height,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrawNotebookScreen)->Args({100, 30})->Args({200, 60})->Unit(benchmark::kMicrosecond);

}  // namespace

// Google Benchmark's own main, then the main loop's summary.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  mw::tui::bench::print_app_pass_summary(stdout);
  return 0;
}
