#pragma once

// A benchmark whose setup failed has no numbers to give: it says why and
// stops.

#include <cstdio>
#include <cstdlib>
#include <string>

namespace mw::bench {

[[noreturn]] inline void fail(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), why.c_str());
  std::exit(1);
}

}  // namespace mw::bench
