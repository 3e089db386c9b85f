#include <iostream>
#include <string>
#include <vector>

#include "cli/entry.hpp"

int main(int argc, char** argv) {
  mw::cli::prepare_process();
  const std::vector<std::string> args(argv, argv + argc);
  return mw::cli::run_program(args, std::cout, std::cerr);
}
