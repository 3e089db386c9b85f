#pragma once

// The main loop's passes with a long note open (app_pass_bench.cpp): what
// the benchmarks that ran measured, against their targets.

#include <cstdio>

namespace mw::tui::bench {

// The time and bytes per pass of each part of the keystroke script at
// both note lengths, then the targets and whether they were met; nothing
// when none of those benchmarks ran.
void print_app_pass_summary(std::FILE* out);

}  // namespace mw::tui::bench
