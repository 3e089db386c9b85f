/*
 * Works out where the user's files live, from the environment and the password database, and
 * recognises a notebook's data directory by the files in it. from_environment and at_home fill a
 * UserPaths value; its other members derive paths from those fields alone and never read the
 * environment again. A missing home directory travels on as an empty optional.
 */
#include "core/platform/user_paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace mw::platform {

bool is_notebook_data_directory(const std::filesystem::path& directory) {
  for (const char* name : {"db.lock", "data.redb"}) {
    struct stat status {};
    // lstat reports a link as a link, so a symbolic link named db.lock fails S_ISREG. A name that
    // cannot be examined counts as absent.
    if (::lstat((directory / name).c_str(), &status) == 0 && S_ISREG(status.st_mode)) return true;
  }
  return false;
}

namespace fs = std::filesystem;

namespace {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty variable counts as unset, which lets callers fall back to their defaults.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<fs::path> home_directory() {
  if (auto home = environment("HOME")) return fs::path(*home);
  // sysconf gives -1 when the system names no size; the buffer is then 16384 bytes.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives return value 0 with `found` null, so both are tested. pw_dir
  // points into `buffer`; the path built from it is a copy that outlives it.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return fs::path(found->pw_dir);
}

std::optional<fs::path> UserPaths::home_data_dir() const {
  if (!home) return std::nullopt;
  return *home / ".marblewick";
}

std::optional<fs::path> UserPaths::user_config_home() const {
  if (xdg_config_home) return xdg_config_home;
  if (!home) return std::nullopt;
  return *home / ".config";
}

std::optional<fs::path> UserPaths::user_cache_home() const {
  if (xdg_cache_home) return xdg_cache_home;
  if (!home) return std::nullopt;
  return *home / ".cache";
}

security::RecoveryPlaces UserPaths::recovery_places() const {
  security::RecoveryPlaces places;
  if (config_dir) places.config_dir = *config_dir;
  // The order is the order of preference: cache before runtime.
  if (const auto cache = user_cache_home()) places.elsewhere.push_back(*cache / "marblewick" / "recovery");
  if (xdg_runtime_dir) places.elsewhere.push_back(*xdg_runtime_dir / "marblewick" / "recovery");
  return places;
}

UserPaths UserPaths::from_environment() {
  UserPaths paths{.home = home_directory(), .config_dir = std::nullopt, .xdg_config_home = std::nullopt};
  if (auto configured = environment("MARBLEWICK_CONFIG_DIR")) {
    paths.config_dir = fs::path(*configured);
  } else {
    // Needs `home` already set, since home_data_dir derives from it.
    paths.config_dir = paths.home_data_dir();
  }
  if (auto xdg = environment("XDG_CONFIG_HOME")) paths.xdg_config_home = fs::path(*xdg);
  if (auto xdg = environment("XDG_CACHE_HOME")) paths.xdg_cache_home = fs::path(*xdg);
  // A relative path leaves the field empty, and recovery_places then offers no runtime entry.
  if (auto runtime = environment("XDG_RUNTIME_DIR"); runtime && fs::path(*runtime).is_absolute()) {
    paths.xdg_runtime_dir = fs::path(*runtime);
  }
  return paths;
}

UserPaths UserPaths::at_home(fs::path home) {
  UserPaths paths{.home = std::move(home), .config_dir = std::nullopt, .xdg_config_home = std::nullopt};
  // Read through `paths`, because the parameter has been moved from.
  paths.config_dir = paths.home_data_dir();
  return paths;
}

}  // namespace mw::platform
