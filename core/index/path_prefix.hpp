#pragma once

// Component-wise prefix stripping, shared by rule matching and directory
// renames.

#include <filesystem>
#include <optional>

namespace mw::index {

// `path` without the leading components of `root`, or nothing when it does
// not start with them, so "a/bc" does not start with "a/b". Empty components
// (a trailing separator) are passed over.
[[nodiscard]] inline std::optional<std::filesystem::path> strip_prefix(const std::filesystem::path& path,
                                                                       const std::filesystem::path& root) {
  auto part = path.begin();
  for (const std::filesystem::path& component : root) {
    if (component.empty()) continue;
    if (part == path.end() || *part != component) return std::nullopt;
    ++part;
  }
  std::filesystem::path rest;
  for (; part != path.end(); ++part) {
    if (!part->empty()) rest /= *part;
  }
  return rest;
}

}  // namespace mw::index
