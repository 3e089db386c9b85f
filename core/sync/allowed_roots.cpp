#include "core/sync/allowed_roots.hpp"

#include <fmt/core.h>

#include <optional>
#include <string>
#include <system_error>

#include "core/error/os_error.hpp"

namespace mw::sync {

namespace fs = std::filesystem;

namespace {

// Whether `path` is `base` or lies below it, by whole components.
bool within(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

// The components of `path` after the prefix `base`, or none when `path`
// does not begin with it.
std::optional<fs::path> remainder_after(const fs::path& path, const fs::path& base) {
  if (!within(path, base)) return std::nullopt;
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b) {
    if (!b->empty()) ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  return rest;
}

// The reasons stay inside: only the two messages of the header reach a
// caller. They are kept for reading the code and for debugging.
using RootTest = std::expected<fs::path, std::string>;

RootTest test_missing(const fs::path& path, const fs::path& root, const fs::path& canonical_root) {
  auto rest = remainder_after(path, root);
  if (!rest) rest = remainder_after(path, canonical_root);
  if (!rest) return std::unexpected("path is not relative to base");

  fs::path current = canonical_root;
  for (const fs::path& part : *rest) {
    if (part.empty() || part == "." || part.has_root_directory() || part.has_root_name()) continue;
    if (part == "..") {
      if (!current.has_parent_path() || current == current.root_path()) {
        return std::unexpected("path traversal beyond base");
      }
      fs::path parent = current.parent_path();
      if (!within(parent, canonical_root)) return std::unexpected("path escapes base directory");
      current = std::move(parent);
      continue;
    }
    fs::path joined = current / part;
    std::error_code error;
    // A link here is refused whether or not its target exists.
    if (fs::is_symlink(fs::symlink_status(joined, error))) {
      return std::unexpected("path component is a symlink: " + display_path(joined));
    }
    if (!fs::exists(fs::status(joined, error))) {
      current = std::move(joined);
      continue;
    }
    fs::path resolved = fs::canonical(joined, error);
    if (error) return std::unexpected(fmt::format("cannot canonicalize {}: {}", display_path(joined), error.message()));
    current = std::move(resolved);
  }
  return current;
}

RootTest test_root(const fs::path& path, const fs::path& root) {
  std::error_code error;
  const fs::path canonical_root = fs::canonical(root, error);
  if (error) return std::unexpected("base directory cannot be canonicalized: " + error.message());

  if (fs::exists(fs::status(path, error))) {
    fs::path resolved = fs::canonical(path, error);
    if (error) return std::unexpected("path cannot be canonicalized: " + error.message());
    if (within(resolved, canonical_root)) return resolved;
    return std::unexpected("path escapes base directory: " + display_path(path));
  }
  return test_missing(path, root, canonical_root);
}

}  // namespace

Result<fs::path> validate_path_against_allowed_roots(const fs::path& path, std::span<const fs::path> allowed_roots) {
  if (allowed_roots.empty()) {
    return std::unexpected(Error::security("no allowed roots configured for path validation"));
  }
  for (const fs::path& root : allowed_roots) {
    if (auto accepted = test_root(path, root)) return std::move(*accepted);
  }
  return std::unexpected(Error::security("path escapes all allowed roots: " + display_path(path)));
}

}  // namespace mw::sync
