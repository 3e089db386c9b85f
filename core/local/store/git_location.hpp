#pragma once

// Where a git-repository storage lives, apart from the storage itself, whose
// header brings in libgit2.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::local {

// Where a git-repository storage lives.
struct GitLocation {
  std::filesystem::path directory;  // the repository (working tree or bare)
  std::string remote;
  std::string branch;

  bool operator==(const GitLocation&) const = default;
};

inline constexpr std::string_view default_git_remote = "origin";
inline constexpr std::string_view default_git_branch = "main";

// Refuses a remote or branch name that git would not take as one, or that a
// git command could read as an option.
[[nodiscard]] Result<void> validate_git_names(std::string_view remote, std::string_view branch);

// Refuses, before anything is made there, a place a notebook cannot be
// served from: a missing folder, one that is no git clone, a bare
// repository, or a clone whose HEAD is not the branch (a plain clone whose
// default branch is another, a new clone never switched to it), naming the
// command that mends each. Opened there, the storage would start a notebook
// of its own beside the pushed one, which no sync could merge.
[[nodiscard]] Result<void> check_served_clone(const GitLocation& location);

}  // namespace mw::local
