#pragma once

// Where this user's files live. A front end reads them from the environment
// once, when it starts, and passes the value down; library code takes the
// value and never reads HOME or MARBLEWICK_CONFIG_DIR itself, so tests give
// each case its own directories without touching the process environment.

#include <filesystem>
#include <optional>

#include "core/security/recovery_file.hpp"

namespace mw::platform {

// Whether `directory` is a notebook's data directory: it holds that
// notebook's single-owner lock ("db.lock") or its default database
// ("data.redb"), neither followed through a link. What lies in it (its
// notes folder too) is that notebook's own, never another notebook's notes
// to find, list, strip or track.
[[nodiscard]] bool is_notebook_data_directory(const std::filesystem::path& directory);

// This user's home directory: HOME when set and not empty, else the
// password database's entry; none when neither gives one. Read at each
// call: for front ends building their paths, not for library code.
[[nodiscard]] std::optional<std::filesystem::path> home_directory();

struct UserPaths {
  // The user's home directory; none when it cannot be determined.
  std::optional<std::filesystem::path> home;
  // This system's configuration directory (tokens, session); none without
  // a home directory or MARBLEWICK_CONFIG_DIR.
  std::optional<std::filesystem::path> config_dir;
  // XDG_CONFIG_HOME as the user set it (none when unset or empty): where
  // programs that follow the XDG layout, git among them, keep their files.
  std::optional<std::filesystem::path> xdg_config_home;
  // XDG_CACHE_HOME as the user set it (none when unset or empty): where
  // downloads that can be fetched again are kept.
  std::optional<std::filesystem::path> xdg_cache_home;
  // XDG_RUNTIME_DIR when set to an absolute path: this session's own
  // folder, often on a file system in memory.
  std::optional<std::filesystem::path> xdg_runtime_dir;

  // ".marblewick" in the home directory, which MARBLEWICK_CONFIG_DIR does
  // not move (the key file, the git notebook's data, the mirror failure
  // counts); none without a home directory.
  [[nodiscard]] std::optional<std::filesystem::path> home_data_dir() const;

  // xdg_config_home, else ".config" in the home directory; none without
  // either.
  [[nodiscard]] std::optional<std::filesystem::path> user_config_home() const;

  // xdg_cache_home, else ".cache" in the home directory; none without
  // either.
  [[nodiscard]] std::optional<std::filesystem::path> user_cache_home() const;

  // Where unsaved text is kept when nobody can be asked: recovery/ of the
  // configuration directory, else "marblewick/recovery" in the cache
  // folder, which outlives a logout, else in the runtime directory.
  [[nodiscard]] security::RecoveryPlaces recovery_places() const;

  // The home directory is HOME when set and not empty, else the password
  // database's entry of this user; the configuration directory is
  // MARBLEWICK_CONFIG_DIR when set and not empty, else home_data_dir();
  // xdg_config_home is XDG_CONFIG_HOME and xdg_cache_home XDG_CACHE_HOME,
  // each when set and not empty.
  [[nodiscard]] static UserPaths from_environment();

  // `home`, with the configuration directory ".marblewick" in it and no
  // XDG_CONFIG_HOME or XDG_CACHE_HOME.
  [[nodiscard]] static UserPaths at_home(std::filesystem::path home);
};

}  // namespace mw::platform
