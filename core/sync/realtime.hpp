#pragma once

// The realtime processor's table of known note versions, against which
// the version an incoming realtime change carries is compared.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mw {

// Not thread-safe: its owner (the terminal UI's application object) uses it
// from one thread.
class RealtimeEventProcessor {
 public:
  // Last known version number by note id; empty at first.
  std::unordered_map<std::string, std::int64_t> versions;

  // Sets each pair's note to its version, in list order (a later pair for
  // the same id wins). Notes the list does not name keep their entries.
  void initialize_versions(std::vector<std::pair<std::string, std::int64_t>> pairs);
};

}  // namespace mw
