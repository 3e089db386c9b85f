#pragma once

// What the file watcher takes from a project configuration: the directories
// to watch with the filter settings (`WatcherConfig`), and the test of
// whether a changed or discovered path concerns the watcher (`PathFilter`).
//
// Both are plain values, unchanged after construction; const use from
// several threads at once is safe.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/marblewick_config.hpp"
#include "core/matcher/patterns.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::watcher {

struct WatcherConfig {
  // The configured roots, then the tracked directories not already listed;
  // all absolute when the project root is.
  std::vector<std::filesystem::path> roots;
  std::vector<std::string> exclude;     // glob patterns, as configured
  std::vector<std::string> extensions;  // as configured
  std::uint64_t debounce_ms = 500;
  bool explicit_only = false;

  // Roots: each configured root expanded (environment variables, a leading
  // "~/" as the home of `paths`), kept as it is when absolute and joined to `project_root`
  // otherwise, in order, duplicates kept; then each tracked directory made
  // absolute the same way, appended unless equal (component by component) to
  // a path already listed. The other settings are copied. Never fails.
  [[nodiscard]] static WatcherConfig from_marblewick_config(const config::MarblewickConfig& config,
                                                            const std::filesystem::path& project_root,
                                                            const platform::UserPaths& paths);

  bool operator==(const WatcherConfig&) const = default;
};

// Whether two paths name the same place component by component, so that
// "a/b", "a//b" and "a/b/" are equal. Purely textual.
[[nodiscard]] bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

class PathFilter {
 public:
  // Compiles the exclude patterns in order, leaving out invalid ones without
  // a message, and lower-cases the extensions. The patterns are anchored at
  // each of `roots` (see `is_excluded`). Never fails.
  PathFilter(const std::vector<std::string>& exclude, const std::vector<std::string>& extensions,
             std::vector<std::filesystem::path> roots = {});

  // A file named exactly "marblewick.toml" always passes. Otherwise, with a
  // non-empty extension list, the name's extension (after its last ".", not
  // a leading one), lower-cased, must be listed; then no exclude pattern may
  // match (see `is_excluded`).
  [[nodiscard]] bool should_include(const std::filesystem::path& path) const;

  // Whether a pattern matches the path relative to a root it lies below (so
  // "node_modules/**" leaves out the folder of that name at the top of a
  // root, as in a .gitignore there), the whole path text, or its last
  // component alone. Bytes that are not UTF-8 read as U+FFFD.
  [[nodiscard]] bool is_excluded(const std::filesystem::path& path) const;

  // `is_excluded` for a directory, which is also left out when a pattern
  // matches its relative path with a "/" after it: "node_modules/**" takes
  // the folder itself, not only the files below it.
  [[nodiscard]] bool is_excluded_directory(const std::filesystem::path& path) const;

  [[nodiscard]] const std::vector<GlobPattern>& exclude() const noexcept { return exclude_; }
  [[nodiscard]] const std::vector<std::string>& extensions() const noexcept { return extensions_; }

 private:
  bool matches_any(const std::u32string& text) const;
  // The path's text below each root that holds it, in the roots' order.
  std::vector<std::u32string> relative_texts(const std::filesystem::path& path) const;

  std::vector<GlobPattern> exclude_;
  std::vector<std::string> extensions_;
  std::vector<std::filesystem::path> roots_;
};

}  // namespace mw::watcher
