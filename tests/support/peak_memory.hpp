#pragma once

// How much the process's resident high-water mark grows while a piece of
// work runs: the mark is set back to the current size first (Linux's
// clear_refs), so earlier work does not count.

#include <malloc.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace mw::test {

// Under AddressSanitizer every allocation carries red zones, shadow memory
// and a quarantine of freed blocks, so the resident peak measures the
// sanitizer rather than the code: the peak tables skip themselves there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool peak_is_the_programs = false;
#else
inline constexpr bool peak_is_the_programs = true;
#endif

// A size field of /proc/self/status ("VmRSS:", "VmHWM:") in KiB; 0 when
// the field is missing.
inline std::size_t status_kb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) return std::stoul(line.substr(field.size()));
  }
  return 0;
}

// The growth in bytes of the resident high-water mark while `work` runs.
template <class Work>
std::size_t peak_growth_of(Work&& work) {
  malloc_trim(0);
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const std::size_t before = status_kb("VmRSS:");
  work();
  const std::size_t peak = status_kb("VmHWM:");
  return peak > before ? (peak - before) * 1024 : 0;
}

}  // namespace mw::test
