// Markdown of every pathological shape (tests/core/markdown/
// pathological_shapes.hpp) at 64 KB, 256 KB and 1 MB, with line feeds and,
// for the shapes of several lines, with carriage returns alone:
// `BM_ParseShape/<shape>[_cr]/<KB>` times one reading of the event source
// to its end. Its counters are the terminal UI's work for the note, once:
// `tui_ms`, the highlights the editor builds as it opens the note and the
// preview's rows at 80 columns, and `tui_peak_MB`, the growth of the
// process's peak resident memory while they are made. Times are in user
// mode (see parse_shape). From 256 KB to 1 MB each should grow about four
// times.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <string_view>

#include "core/markdown/events.hpp"
#include "tests/core/markdown/pathological_shapes.hpp"
#include "tui/context/editor_caches.hpp"
#include "tui/markdown/highlighter.hpp"

namespace {

namespace pathological = mw::markdown::pathological;

std::size_t status_kb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoul(line.substr(field.size()));
  }
  return 0;
}

double user_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
}

// What the editor and the preview do with the note, and the growth of the
// peak resident memory over it (the high-water mark set back first, and
// the heap's free pages given back, so that the growth is this work's).
struct TuiWork {
  double milliseconds = 0;
  double peak_mb = 0;
};

TuiWork open_and_preview(const std::string& text) {
  malloc_trim(0);
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const std::size_t before = status_kb("VmRSS:");
  const double start = user_seconds();
  {
    const auto highlights = mw::tui::markdown::highlighter::NoteHighlights::build(text, 0, 40);
    const auto preview = mw::tui::render_preview_rows(text, 80);
    benchmark::DoNotOptimize(&highlights);
    benchmark::DoNotOptimize(&preview);
  }
  const double elapsed = user_seconds() - start;
  const std::size_t peak = status_kb("VmHWM:");
  return {elapsed * 1000.0, peak > before ? static_cast<double>(peak - before) / 1024.0 : 0.0};
}

std::size_t read_to_the_end(std::string_view text) {
  std::size_t events = 0;
  mw::markdown::EventSource source(text);
  while (source.next()) ++events;
  return events;
}

// The time is the reading's own, in user mode: the kernel's first touch of
// the tree's pages, a hundred megabytes and more for a long text, is left
// out, since it moves with what else the machine's memory holds.
void parse_shape(benchmark::State& state, const pathological::Shape* shape, std::string_view ending) {
  const std::string text =
      pathological::with_line_endings(shape->make(static_cast<std::size_t>(state.range(0)) << 10), ending);
  for (auto _ : state) {
    const double start = user_seconds();
    benchmark::DoNotOptimize(read_to_the_end(text));
    state.SetIterationTime(user_seconds() - start);
  }
  const TuiWork tui = open_and_preview(text);
  state.counters["note_KB"] = static_cast<double>(text.size()) / 1024.0;
  state.counters["tui_ms"] = tui.milliseconds;
  state.counters["tui_peak_MB"] = tui.peak_mb;
}

[[maybe_unused]] const bool registered = [] {
  for (const pathological::Shape& shape : pathological::shapes()) {
    for (const std::string_view ending : {std::string_view("\n"), std::string_view("\r")}) {
      if (ending == "\r" && shape.one_line) continue;
      const std::string name = "BM_ParseShape/" + std::string(shape.name) + (ending == "\r" ? "_cr" : "");
      benchmark::RegisterBenchmark(name.c_str(), parse_shape, &shape, ending)
          ->Arg(64)
          ->Arg(256)
          ->Arg(1024)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->MinTime(0.2);
    }
  }
  return true;
}();

}  // namespace
