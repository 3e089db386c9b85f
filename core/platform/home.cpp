/*
 * Each lookup takes the environment's answer first, an empty variable counting as unset. The data
 * directory asks for a home only when its own variable gives nothing. Paths are returned as found,
 * neither created nor checked for existence.
 */
#include "core/platform/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace mw::platform {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<fs::path> home_directory() {
  if (auto home = environment("HOME")) return fs::path(*home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it names no limit, hence the fixed size. The entry's strings point
  // into this buffer, so the path is copied out before it goes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

std::optional<fs::path> data_directory() {
  if (auto configured = environment("MARBLEWICK_CONFIG_DIR")) return fs::path(*configured);
  auto home = home_directory();
  if (!home) return std::nullopt;
  return *home / ".marblewick";
}

}  // namespace mw::platform
