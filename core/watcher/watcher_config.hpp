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
  // "~/"), kept as it is when absolute and joined to `project_root`
  // otherwise, in order, duplicates kept; then each tracked directory made
  // absolute the same way, appended unless equal (component by component) to
  // a path already listed. The other settings are copied. Never fails.
  [[nodiscard]] static WatcherConfig from_marblewick_config(const config::MarblewickConfig& config,
                                                            const std::filesystem::path& project_root);

  bool operator==(const WatcherConfig&) const = default;
};

// Whether two paths name the same place component by component, so that
// "a/b", "a//b" and "a/b/" are equal. Purely textual.
[[nodiscard]] bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

class PathFilter {
 public:
  // Compiles the exclude patterns in order, leaving out invalid ones without
  // a message, and lower-cases the extensions. Never fails.
  PathFilter(const std::vector<std::string>& exclude, const std::vector<std::string>& extensions);

  // A file named exactly "marblewick.toml" always passes. Otherwise, with a
  // non-empty extension list, the name's extension (after its last ".", not
  // a leading one), lower-cased, must be listed; then no exclude pattern may
  // match (see `is_excluded`).
  [[nodiscard]] bool should_include(const std::filesystem::path& path) const;

  // Whether a pattern matches the whole path text or, failing that, its last
  // component alone. Bytes that are not UTF-8 read as U+FFFD.
  [[nodiscard]] static bool is_excluded(const std::vector<GlobPattern>& exclude, const std::filesystem::path& path);
  [[nodiscard]] bool is_excluded(const std::filesystem::path& path) const { return is_excluded(exclude_, path); }

  [[nodiscard]] const std::vector<GlobPattern>& exclude() const noexcept { return exclude_; }
  [[nodiscard]] const std::vector<std::string>& extensions() const noexcept { return extensions_; }

 private:
  std::vector<GlobPattern> exclude_;
  std::vector<std::string> extensions_;
};

}  // namespace mw::watcher
