// A whole pass of the terminal handle over the notebook-like screen into
// the in-memory back end: the widgets, the diff with the last frame and the
// encoding of what changed. "ResizedPass" follows a new size and writes every
// cell;
// "NoteScrolls" the heaviest usual pass, the open note scrolled by a line so
// most of the editor's cells change; "SelectionMoves" the lightest, the
// tree's selection moved by a row.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/tui/notebook_screen.hpp"
#include "tui/toolkit/memory_backend.hpp"
#include "tui/toolkit/terminal.hpp"

namespace {

using mw::tui::ColorMode;
using mw::tui::Frame;
using mw::tui::MemoryBackend;
using mw::tui::Terminal;

void count_cells(benchmark::State& state, std::size_t bytes) {
  const double cells = static_cast<double>(state.range(0)) * static_cast<double>(state.range(1));
  state.counters["cells"] = cells;
  state.counters["time_per_cell"] =
      benchmark::Counter(cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_pass"] = static_cast<double>(bytes);
}

// Passes of one handle; `change(screen, memory)` comes before each.
template <class Change>
void run_passes(benchmark::State& state, Change change) {
  const mw::tui::Size size{static_cast<std::uint16_t>(state.range(0)), static_cast<std::uint16_t>(state.range(1))};
  auto screen = mw::tui::bench::make_notebook_screen();
  auto backend = std::make_unique<MemoryBackend>(size);
  auto* memory = backend.get();
  Terminal terminal(std::move(backend), ColorMode::TrueColor);
  std::size_t bytes = 0;
  for (auto _ : state) {
    change(screen, *memory);
    memory->clear_writes();
    auto drawn = terminal.draw([&](Frame& f) { mw::tui::bench::draw_notebook_screen(f, screen); });
    benchmark::DoNotOptimize(drawn);
    bytes = memory->writes().empty() ? 0 : memory->writes().front().size();
  }
  count_cells(state, bytes);
}

void BM_TerminalResizedPass(benchmark::State& state) {
  const auto width = static_cast<std::uint16_t>(state.range(0));
  const auto height = static_cast<std::uint16_t>(state.range(1));
  bool shorter = false;
  // One row more or less each pass: every pass redraws every cell.
  run_passes(state, [&](mw::tui::bench::NotebookScreen&, MemoryBackend& memory) {
    memory.set_size({width, static_cast<std::uint16_t>(shorter ? height - 1 : height)});
    shorter = !shorter;
  });
}
BENCHMARK(BM_TerminalResizedPass)->Args({100, 30})->Args({200, 60})->Unit(benchmark::kMicrosecond);

void BM_TerminalNoteScrolls(benchmark::State& state) {
  run_passes(state, [](mw::tui::bench::NotebookScreen& screen, MemoryBackend&) {
    screen.top_line = (screen.top_line + 1) % 1000;
  });
}
BENCHMARK(BM_TerminalNoteScrolls)->Args({100, 30})->Args({200, 60})->Unit(benchmark::kMicrosecond);

void BM_TerminalSelectionMoves(benchmark::State& state) {
  bool down = true;
  // Up and down again, so the selection stays among the same rows.
  run_passes(state, [&](mw::tui::bench::NotebookScreen& screen, MemoryBackend&) {
    screen.tree_state.selected = *screen.tree_state.selected + (down ? 1 : -1);
    down = !down;
  });
}
BENCHMARK(BM_TerminalSelectionMoves)->Args({100, 30})->Args({200, 60})->Unit(benchmark::kMicrosecond);

}  // namespace
