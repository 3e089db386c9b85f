// The embedded terminal's parser and grid on a shell's kind of output, fed
// in the 4096-byte reads the panel makes: plain lines that scroll the
// screen into a full scrollback, the same lines coloured with SGR
// sequences, and a full-screen program's cursor moves and line clears on
// the alternate screen. Bytes per second are the figure.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "tui/terminal/grid.hpp"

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

BENCHMARK(BM_TerminalPlainLines);
BENCHMARK(BM_TerminalColouredLines);
BENCHMARK(BM_TerminalFullScreenRedraws);

}  // namespace
