#pragma once

// One fuzz target: a function of one input that returns 0 and aborts when
// an invariant fails. The fuzzing build (MW_FUZZ_ENGINE) gives it the
// engine's entry point; the regression test links every target as a plain
// function, registered under its name, and feeds it the checked-in inputs.
//
// A target names the fixture folders that seed it besides fuzz/seeds/<name>/
// and fuzz/regressions/<name>/ in one comment line that fuzz/run reads:
//   // fuzz seeds: tests/fixtures/notes tests/fixtures/json

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace mw::fuzz {

using TargetFunction = int (*)(const std::uint8_t* data, std::size_t size);

struct RegisteredTarget {
  const char* name;
  TargetFunction run;
};

// Every target linked into this program, in no particular order.
inline std::vector<RegisteredTarget>& registered_targets() {
  static std::vector<RegisteredTarget> targets;
  return targets;
}

struct TargetRegistration {
  TargetRegistration(const char* name, TargetFunction run) { registered_targets().push_back({name, run}); }
};

}  // namespace mw::fuzz

#ifdef MW_FUZZ_ENGINE
#define MW_FUZZ_ENTRY(name)                                                                \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {  \
    return mw_fuzz_##name(data, size);                                                  \
  }
#else
#define MW_FUZZ_ENTRY(name) \
  static const ::mw::fuzz::TargetRegistration mw_fuzz_registration_##name(#name, mw_fuzz_##name);
#endif

// Declares `mw_fuzz_<name>`, the target's body follows.
#define MW_FUZZ_TARGET(name)                                           \
  int mw_fuzz_##name(const std::uint8_t* data, std::size_t size);    \
  MW_FUZZ_ENTRY(name)                                                  \
  int mw_fuzz_##name(const std::uint8_t* data, std::size_t size)

namespace mw::fuzz {

[[noreturn]] inline void invariant_failed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "invariant failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace mw::fuzz

#define MW_FUZZ_CHECK(condition) \
  ((condition) ? void(0) : ::mw::fuzz::invariant_failed(#condition, __FILE__, __LINE__))
