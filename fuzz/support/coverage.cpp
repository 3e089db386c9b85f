// Edge coverage for libFuzzer from g++'s `-fsanitize-coverage=trace-pc`.
//
// g++ calls __sanitizer_cov_trace_pc at the start of every basic block;
// the libFuzzer of clang 14 no longer counts those calls (its own
// definition only reports that). This one, which the fuzz build links in
// place of libFuzzer's weakened one, hashes each pair of consecutive blocks
// into an array of 8-bit counters that libFuzzer reads as inline counters,
// as AFL does with its edge map.

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t counter_count = std::size_t{1} << 18;
alignas(64) std::uint8_t counters[counter_count];
thread_local std::uintptr_t previous_block = 0;

}  // namespace

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);

__attribute__((constructor, no_sanitize_coverage)) static void register_counters() {
  __sanitizer_cov_8bit_counters_init(counters, counters + counter_count);
}

extern "C" __attribute__((no_sanitize_coverage, no_sanitize("address", "undefined"))) void
__sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  const std::uintptr_t block = (pc * 0x9E3779B97F4A7C15ull) >> 46;
  ++counters[(block ^ previous_block) & (counter_count - 1)];
  previous_block = block >> 1;
}

// g++ also reports floating-point comparisons, which libFuzzer ignores.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
