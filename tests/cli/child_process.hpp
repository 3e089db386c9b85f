#pragma once

// Runs the built marblewick as a child, through run_child.

#include <string>
#include <vector>

#include "tests/support/child_spawn.hpp"

namespace mw::test {

inline ChildOutcome run_marblewick(const std::vector<std::string>& args, const ChildOptions& options = {}) {
  return run_child(MW_BINARY, args, options);
}

}  // namespace mw::test
