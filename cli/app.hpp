#pragma once

// The marblewick command line: parses the arguments and runs one mode.

#include <iosfwd>
#include <string>
#include <vector>

namespace mw::cli {

// Runs the program with `args` (args[0] names the program) and returns the
// exit status. Help and version go to `out`, failures to `err`.
[[nodiscard]] int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mw::cli
