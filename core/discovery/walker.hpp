#pragma once

// A directory walker that honours ignore files, for file discovery.
//
// From a root it goes depth first: a directory is reported, then everything
// below it, then its next sibling. Entries of one directory come in the
// order the file system lists them. It never follows a symbolic link (a link
// is reported as a non-directory entry, whatever it points at); the root is
// never skipped by a rule.
//
// Whether an entry below the root is skipped is decided by the first of
// these that has a verdict:
//   1. the `exclude` patterns, as ignore rules based at the root;
//   2. the `.ignore` files, of the entry's directory first, then of each
//      directory above it up to the file-system root;
//   3. inside a git working tree and with `respect_gitignore`: the
//      `.gitignore` files, nearest first, up to the top of the working tree;
//      then (with `use_repository_excludes`) the repository's info/exclude;
//      then the global excludes file.
// A "!" rule that matches decides too: it keeps the entry. Hidden entries
// (names starting with ".") are skipped unless `include_hidden`, and so is
// a notebook's data directory below the root
// (platform::is_notebook_data_directory). A skipped
// directory is never read. The working tree is found by looking for ".git"
// upward from the root, and again in each directory entered, since a
// repository nested below starts a working tree of its own (the outer
// tree's `.gitignore` files do not reach into it). Ignore files inside the
// walked tree are read without following a link. See ignore_rules.hpp for
// the rule syntax.
//
// Problems (a directory that cannot be opened or read, an entry whose type
// cannot be read, an ignore file that exists but cannot be read) come as
// entries of kind Error and the walk goes on. A walk holds one open
// descriptor per directory level being walked. It holds no shared state;
// separate walks may run on separate threads.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/user_paths.hpp"

namespace mw::discovery {

struct WalkOptions {
  // 0 reports the root alone, 1 also its entries; absent is unlimited.
  std::optional<std::size_t> max_depth;
  bool include_hidden = false;
  bool respect_gitignore = true;
  // With `respect_gitignore`: whether the repository's info/exclude and the
  // global excludes file apply too (the `.gitignore` files apply either way).
  bool use_repository_excludes = true;
  // gitignore-syntax patterns relative to the root; a match excludes. A
  // leading "./" anchors the pattern at the root, as a leading "/" does.
  std::vector<std::string> exclude;
  // With `use_repository_excludes`: the home and XDG_CONFIG_HOME where git's
  // user configuration and global excludes file are found (none: only the
  // system's configuration and GIT_CONFIG_GLOBAL can name one).
  platform::UserPaths paths;
};

struct WalkEntry {
  enum class Kind : std::uint8_t { Directory, Other, Error };

  Kind kind = Kind::Other;
  // The root joined with the entry's path below it; for an error, the path
  // it concerns.
  std::filesystem::path path;
  // 0 for the root.
  std::size_t depth = 0;
  // Error only: what went wrong, with the path and the system's text.
  std::string error;
};

// What the visitor wants after an entry.
enum class WalkStep : std::uint8_t { Continue, Stop };

// Walks `root`, calling `visit` for every entry it reports, in order, until
// the walk ends or `visit` answers Stop.
void walk(const std::filesystem::path& root, const WalkOptions& options,
          const std::function<WalkStep(const WalkEntry&)>& visit);

}  // namespace mw::discovery
