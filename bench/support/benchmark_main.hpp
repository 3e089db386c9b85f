#pragma once

// The main of a Google Benchmark program whose notebooks live under a
// temporary home that replaces HOME for the whole run. Header-only: the
// support library itself does not link Google Benchmark.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include "bench/support/temp_home.hpp"

namespace mw::bench {

// Runs the registered benchmarks; `close` lets go of what they opened under
// the home before it is removed.
template <class Close>
int run_benchmarks_in_temp_home(int argc, char** argv, Close close) {
  spdlog::set_level(spdlog::level::err);
  const TempHome home;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close();
  return 0;
}

}  // namespace mw::bench
