/*
 * Takes the watcher's settings from the project configuration and decides, from path text alone,
 * whether a path concerns the watcher. Paths are first cut into their meaningful components, which
 * path comparison, root matching and name lookup all share. The filter compiles its patterns and
 * lower-cases its extensions once, when constructed; its tests then only read them.
 */
#include "core/watcher/watcher_config.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "core/security/validation.hpp"

namespace mw::watcher {
namespace {

namespace fs = std::filesystem;

// The components that carry meaning: separators repeated or trailing and
// "." steps add nothing.
std::vector<std::string> meaningful_components(const fs::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) {
    // "a/./b//" is kept as "a", "b". A leading "/" stays as a component of its own, so "/a" and
    // "a" differ, and ".." is kept unresolved.
    if (part.empty() || part == ".") continue;
    parts.push_back(part.native());
  }
  return parts;
}

// The final component when it is an ordinary name (not "/", "..", or
// nothing).
std::optional<std::string> plain_last_name(const fs::path& path) {
  auto parts = meaningful_components(path);
  if (parts.empty()) return std::nullopt;
  const std::string& last = parts.back();
  if (last == "/" || last == "..") return std::nullopt;
  return last;
}

}  // namespace

bool same_components(const fs::path& a, const fs::path& b) {
  return meaningful_components(a) == meaningful_components(b);
}

WatcherConfig WatcherConfig::from_marblewick_config(const config::MarblewickConfig& config,
                                                    const fs::path& project_root, const platform::UserPaths& paths) {
  WatcherConfig out;
  out.roots = config.root_directories(project_root, paths);
  out.exclude = config.settings.exclude;
  out.extensions = config.settings.extensions;
  out.explicit_only = config.settings.explicit_only;
  // Set here, not read from the configuration.
  out.debounce_ms = 500;
  return out;
}

PathFilter::PathFilter(const std::vector<std::string>& exclude, const std::vector<std::string>& extensions,
                       std::vector<fs::path> roots)
    : roots_(std::move(roots)) {
  for (const auto& text : exclude) {
    if (auto pattern = GlobPattern::compile(text)) exclude_.push_back(std::move(*pattern));
  }
  for (const auto& extension : extensions) extensions_.push_back(security::lower_case_full(extension));
}

bool PathFilter::should_include(const fs::path& path) const {
  const auto name = plain_last_name(path);
  // The name is compared byte for byte, so only valid UTF-8 can equal it.
  if (name && *name == config::config_file_name) return true;

  if (!extensions_.empty()) {
    if (!name) return false;
    const auto dot = name->rfind('.');
    // "Makefile" has no dot and ".bashrc" only a leading one, so neither has an extension;
    // "a.tar.gz" gives "gz".
    if (dot == std::string::npos || dot == 0) return false;
    const std::string_view extension = std::string_view(*name).substr(dot + 1);
    // Malformed bytes are turned away before they reach the lower-casing.
    if (!security::is_well_formed_utf8(extension)) return false;
    const std::string lowered = security::lower_case_full(extension);
    if (std::find(extensions_.begin(), extensions_.end(), lowered) == extensions_.end()) return false;
  }
  return !is_excluded(path);
}

bool PathFilter::matches_any(const std::u32string& text) const {
  return std::any_of(exclude_.begin(), exclude_.end(),
                     [&](const GlobPattern& pattern) { return pattern.matches_text(text); });
}

std::vector<std::u32string> PathFilter::relative_texts(const fs::path& path) const {
  std::vector<std::u32string> texts;
  const std::vector<std::string> parts = meaningful_components(path);
  for (const fs::path& root : roots_) {
    const std::vector<std::string> base = meaningful_components(root);
    // Whole components are compared, so root "/a/b" does not hold "/a/bc". The size test keeps
    // std::equal within `parts` and leaves out the root itself, which has no text below itself.
    if (base.size() >= parts.size() || !std::equal(base.begin(), base.end(), parts.begin())) continue;
    std::string relative;
    for (std::size_t i = base.size(); i < parts.size(); ++i) {
      // Root "/p" and path "/p/x//y" give "x/y".
      if (!relative.empty()) relative += '/';
      relative += parts[i];
    }
    texts.push_back(decode_path_text(relative));
  }
  return texts;
}

bool PathFilter::is_excluded(const fs::path& path) const {
  if (exclude_.empty()) return false;
  for (const std::u32string& relative : relative_texts(path)) {
    if (matches_any(relative)) return true;
  }
  // The path is matched here as it was given, with doubled or trailing slashes still in it.
  if (matches_any(decode_path_text(path.native()))) return true;
  const auto name = plain_last_name(path);
  // "/" and paths ending in ".." have no plain name, so nothing is left to match.
  return name && matches_any(decode_path_text(*name));
}

bool PathFilter::is_excluded_directory(const fs::path& path) const {
  if (is_excluded(path)) return true;
  // Taken by value, since the slash is added to the copy: "node_modules" is tried as
  // "node_modules/".
  for (std::u32string relative : relative_texts(path)) {
    relative += U'/';
    if (matches_any(relative)) return true;
  }
  return false;
}

}  // namespace mw::watcher
