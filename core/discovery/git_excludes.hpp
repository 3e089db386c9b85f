#pragma once

// The git side of the walker's ignore rules: where a working tree starts,
// and the exclude files that apply to all of it (the repository's
// info/exclude and the user's global excludes file).
//
// Nothing here is cached: every call reads the file system and git's own
// environment variables (GIT_CONFIG_GLOBAL, GIT_CONFIG_SYSTEM,
// GIT_CONFIG_NOSYSTEM) afresh; the user's home and XDG_CONFIG_HOME come from
// the caller's paths. Safe to call from any thread.

#include <filesystem>
#include <optional>

#include "core/discovery/ignore_rules.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::discovery {

// The nearest of `directory` and its ancestors that holds a ".git" entry (a
// directory, or the file of a linked worktree or submodule). `directory`
// must be absolute and lexically normal.
[[nodiscard]] std::optional<std::filesystem::path> find_working_tree(const std::filesystem::path& directory);

// The rules that apply below the top of one working tree, each relative to
// that top.
struct RepositoryExcludes {
  IgnoreRules info_exclude;
  IgnoreRules global;
};

// Reads the info/exclude file of the repository whose working tree starts
// at `top`, and the global excludes file: the one that core.excludesFile
// names in the system, user or repository configuration (a leading "~/" is
// the home of `paths`, a relative path is taken from `top`), else
// git/ignore in the user configuration home of `paths` ($XDG_CONFIG_HOME,
// else ~/.config). The user configuration is git/config there and
// ~/.gitconfig, unless GIT_CONFIG_GLOBAL names another file. A file that is
// missing or unreadable gives no rules; never fails.
[[nodiscard]] RepositoryExcludes load_repository_excludes(const std::filesystem::path& top,
                                                          const platform::UserPaths& paths);

}  // namespace mw::discovery
