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

}  // namespace mw::local
