#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/entry.hpp"
#include "cli/update.hpp"

namespace {

// The build's self-update settings, from the CMake cache.
mw::cli::UpdateBuild update_build() {
  mw::cli::UpdateBuild build{
      .server_url = MW_UPDATE_SERVER_URL, .anon_key = MW_UPDATE_ANON_KEY, .public_key = MW_UPDATE_PUBLIC_KEY};
#ifdef MW_UPDATE_TEST_SEAMS
  // The test build alone reaches its tests' loopback server under a public
  // name and trusts that server's certificate.
  if (const char* anchors = std::getenv("MARBLEWICK_TEST_TRUST_ANCHORS")) build.transport.ca_file = anchors;
  if (const char* resolve = std::getenv("MARBLEWICK_TEST_RESOLVE")) build.transport.resolve.emplace_back(resolve);
#endif
  return build;
}

}  // namespace

int main(int argc, char** argv) {
  mw::cli::prepare_process();
  const std::vector<std::string> args(argv, argv + argc);
  return mw::cli::run_program(args, std::cout, std::cerr, update_build());
}
