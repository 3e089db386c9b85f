/*
 * Makes a uniquely named directory, then creates the config directory inside it before pointing
 * the environment there.
 */
#include "bench/support/temp_home.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace mw::bench {

std::filesystem::path make_unique_dir(const std::filesystem::path& parent, const char* stem) {
  std::string pattern = (parent / (std::string(stem) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so the pattern holds the real path afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed under " + parent.string());
  return pattern;
}

TempHome::TempHome() : path_(make_unique_dir(std::filesystem::temp_directory_path(), "marblewick-bench")) {
  std::filesystem::create_directories(config_dir());
  ::setenv("HOME", path_.c_str(), 1);
  ::setenv("MARBLEWICK_CONFIG_DIR", config_dir().c_str(), 1);
}

TempHome::~TempHome() {
  std::error_code ignored;
  // With an error_code, a failed removal doesn't throw from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace mw::bench
