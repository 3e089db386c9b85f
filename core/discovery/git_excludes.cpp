#include "core/discovery/git_excludes.hpp"

#include <spdlog/spdlog.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/git/libgit2.hpp"
#include "core/security/safe_read.hpp"

namespace mw::discovery {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// libgit2 reads a configuration file to its end, so a FIFO in its place
// would stall it: only regular files are handed over.
bool is_regular(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Exclude files are the user's own, often links into a dotfiles checkout,
// so links are followed here; they are bytes to git. A file that cannot be
// read (a FIFO in its place included) excludes nothing.
IgnoreRules read_rules(const fs::path& path) {
  auto text = security::read_file_at(AT_FDCWD, path, path, security::FinalLink::Follow, {.utf8 = false});
  if (!text) return {};
  return IgnoreRules::parse(*text);
}

// Whether each of these files of the repository is absent or regular:
// libgit2 reads them to their end when it opens the repository, so a FIFO
// among them would stall the walk.
bool openable_by_libgit2(const fs::path& top) {
  const fs::path git_dir = top / ".git";
  for (const fs::path& file : {git_dir, git_dir / "HEAD", git_dir / "config", git_dir / "commondir"}) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) continue;
    if (!S_ISREG(status.st_mode) && !(file == git_dir && S_ISDIR(status.st_mode))) return false;
  }
  return true;
}

// The directory holding info/ and config: the common directory, so linked
// worktrees share their main repository's excludes.
std::optional<fs::path> common_directory(const fs::path& top) {
  git::ensure_libgit2();
  git_repository* raw = nullptr;
  if (!openable_by_libgit2(top)) {
    spdlog::debug("Not opening git repository for excludes path={} error=a repository file is not a regular file",
                  display_path(top));
  } else if (git_repository_open_ext(&raw, top.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) == 0) {
    const git::RepositoryPtr repository(raw);
    if (const char* common = git_repository_commondir(repository.get())) return fs::path(common);
  } else {
    spdlog::debug("Not opening git repository for excludes path={} error={}", display_path(top),
                  git::last_error_message());
  }
  std::error_code ignored;
  if (fs::is_directory(top / ".git", ignored)) return top / ".git";
  return std::nullopt;
}

// The configuration files git itself reads, lowest precedence first. The
// list is built from the environment on each call rather than through
// libgit2's own search paths, which it settles once per process.
std::vector<std::pair<fs::path, git_config_level_t>> config_files(const std::optional<fs::path>& common,
                                                                  const platform::UserPaths& paths) {
  std::vector<std::pair<fs::path, git_config_level_t>> files;
  if (!env("GIT_CONFIG_NOSYSTEM")) {
    files.emplace_back(env("GIT_CONFIG_SYSTEM").value_or("/etc/gitconfig"), GIT_CONFIG_LEVEL_SYSTEM);
  }
  if (auto global = env("GIT_CONFIG_GLOBAL")) {
    files.emplace_back(*global, GIT_CONFIG_LEVEL_GLOBAL);
  } else {
    if (auto config_home = paths.user_config_home()) {
      files.emplace_back(*config_home / "git/config", GIT_CONFIG_LEVEL_XDG);
    }
    if (paths.home) files.emplace_back(*paths.home / ".gitconfig", GIT_CONFIG_LEVEL_GLOBAL);
  }
  if (common) files.emplace_back(*common / "config", GIT_CONFIG_LEVEL_LOCAL);
  return files;
}

std::optional<std::string> configured_excludes_file(const std::optional<fs::path>& common,
                                                    const platform::UserPaths& paths) {
  git::ensure_libgit2();
  git_config* raw = nullptr;
  if (git_config_new(&raw) != 0) return std::nullopt;
  const git::ConfigPtr config(raw);
  for (const auto& [path, level] : config_files(common, paths)) {
    if (!is_regular(path)) continue;
    if (git_config_add_file_ondisk(config.get(), path.c_str(), level, nullptr, 0) != 0) {
      spdlog::debug("Skipping unreadable git configuration path={} error={}", display_path(path),
                    git::last_error_message());
    }
  }
  git_buf value = GIT_BUF_INIT;
  if (git_config_get_string_buf(&value, config.get(), "core.excludesFile") != 0) return std::nullopt;
  std::string text(value.ptr, value.size);
  git_buf_dispose(&value);
  return text;
}

fs::path global_excludes_path(const fs::path& top, const std::optional<fs::path>& common,
                              const platform::UserPaths& paths) {
  if (auto configured = configured_excludes_file(common, paths); configured && !configured->empty()) {
    if (configured->starts_with("~/") && paths.home) return *paths.home / configured->substr(2);
    return top / *configured;  // an absolute path replaces `top`
  }
  if (auto config_home = paths.user_config_home()) return *config_home / "git/ignore";
  return {};
}

}  // namespace

std::optional<fs::path> find_working_tree(const fs::path& directory) {
  for (fs::path level = directory;; level = level.parent_path()) {
    struct stat status {};
    if (::lstat((level / ".git").c_str(), &status) == 0) return level;
    if (level == level.parent_path()) return std::nullopt;
  }
}

RepositoryExcludes load_repository_excludes(const fs::path& top, const platform::UserPaths& paths) {
  const std::optional<fs::path> common = common_directory(top);
  RepositoryExcludes excludes;
  if (common) excludes.info_exclude = read_rules(*common / "info/exclude");
  if (const fs::path global = global_excludes_path(top, common, paths); !global.empty()) {
    excludes.global = read_rules(global);
  }
  return excludes;
}

}  // namespace mw::discovery
