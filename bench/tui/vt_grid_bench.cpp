// The embedded terminal's parser and grid on a shell's kind of output, fed
// in the 4096-byte reads the panel makes: plain lines that scroll the
// screen into a full scrollback, the same lines coloured with SGR
// sequences, and a full-screen program's cursor moves and line clears on
// the alternate screen. Bytes per second are the figure.
//
// Then one read's worth (4096 bytes) of a counted sequence repeated with the
// largest count, 65535: scroll up and down, insert and delete lines, on an
// 80x24 and a 200x60 grid. Time per read is the figure: it is what a pass
// of the main loop would spend on it before reading the keys.
//
// Last, what one pass applies at most of the costliest output (a scroll of
// the whole screen per three bytes) on a 400x74 panel: the panel's cell
// allowance of a pass, which bounds its time whatever the shell writes.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "tui/terminal/grid.hpp"
#include "tui/terminal/shell.hpp"

namespace {

using mw::tui::terminal::TerminalGrid;
using mw::tui::terminal::VtParser;

std::string plain_lines() {
  std::string out;
  for (int i = 0; out.size() < (1u << 20); ++i) {
    out += "drwxr-xr-x  2 user user  4096 Dec 20 01:20 directory-" + std::to_string(i) + "\r\n";
  }
  return out;
}

std::string coloured_lines() {
  std::string out;
  for (int i = 0; out.size() < (1u << 20); ++i) {
    out += "\x1b[01;34mdirectory-" + std::to_string(i) +
           "\x1b[0m  \x1b[38;5;196mfile.txt\x1b[0m  \x1b[1;32mrun.sh\x1b[0m\r\n";
  }
  return out;
}

std::string full_screen_redraws() {
  std::string out = "\x1b[?1049h";
  for (int i = 0; out.size() < (1u << 20); ++i) {
    out += "\x1b[" + std::to_string(i % 24 + 1) + ";1H\x1b[2K\x1b[7m" + std::string(60, 'x') + "\x1b[27m";
  }
  return out;
}

void feed_in_reads(benchmark::State& state, const std::string& bytes) {
  TerminalGrid grid;
  VtParser parser;
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
      mw::tui::terminal::feed(parser, grid, std::string_view(bytes).substr(at, 4096));
    }
    benchmark::DoNotOptimize(grid.cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_TerminalPlainLines(benchmark::State& state) { feed_in_reads(state, plain_lines()); }
void BM_TerminalColouredLines(benchmark::State& state) { feed_in_reads(state, coloured_lines()); }
void BM_TerminalFullScreenRedraws(benchmark::State& state) { feed_in_reads(state, full_screen_redraws()); }

// The sequence repeated to one read's length; its last copy may be cut.
std::string one_read_of(std::string_view sequence) {
  std::string out;
  while (out.size() < 4096) out += sequence;
  out.resize(4096);
  return out;
}

void BM_TerminalCountedSequenceRead(benchmark::State& state, char final_byte) {
  const std::string read = one_read_of(std::string("\x1b[65535") + final_byte);
  const auto width = static_cast<std::uint16_t>(state.range(0));
  const auto height = static_cast<std::uint16_t>(state.range(1));
  TerminalGrid grid(width, height);
  VtParser parser;
  for (std::uint16_t y = 0; y < height; ++y) {
    mw::tui::terminal::feed(parser, grid, "\x1b[" + std::to_string(y + 1) + ";1Hrow " + std::to_string(y));
  }
  for (auto _ : state) {
    // From the middle row, so that lines move on both sides of the cursor.
    mw::tui::terminal::feed(parser, grid, "\x1b[" + std::to_string(height / 2 + 1) + ";1H");
    mw::tui::terminal::feed(parser, grid, read);
    benchmark::DoNotOptimize(grid.cells.data());
  }
}

void BM_TerminalPassAllowance(benchmark::State& state) {
  const std::string read = one_read_of("\x1b[S");
  TerminalGrid grid(400, 74);
  VtParser parser;
  std::size_t taken = 0;
  for (auto _ : state) {
    taken = mw::tui::terminal::feed(parser, grid, read, mw::tui::terminal::TerminalShell::kCellsPerPass);
    benchmark::DoNotOptimize(grid.cells.data());
  }
  state.counters["bytes_per_pass"] = static_cast<double>(taken);
}

BENCHMARK(BM_TerminalPlainLines);
BENCHMARK(BM_TerminalColouredLines);
BENCHMARK(BM_TerminalFullScreenRedraws);
void grid_sizes(benchmark::internal::Benchmark* b) {
  b->Args({80, 24})->Args({200, 60})->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_TerminalCountedSequenceRead, scroll_up, 'S')->Apply(grid_sizes);
BENCHMARK_CAPTURE(BM_TerminalCountedSequenceRead, scroll_down, 'T')->Apply(grid_sizes);
BENCHMARK_CAPTURE(BM_TerminalCountedSequenceRead, insert_lines, 'L')->Apply(grid_sizes);
BENCHMARK_CAPTURE(BM_TerminalCountedSequenceRead, delete_lines, 'M')->Apply(grid_sizes);
BENCHMARK(BM_TerminalPassAllowance)->Unit(benchmark::kMillisecond);

}  // namespace
