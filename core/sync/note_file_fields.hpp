#pragma once

// The fields of a parsed note file that its upload reads: the front
// matter's product block when the file has front matter, else its metadata
// comment. The comment form carries no tags.

#include <optional>
#include <string>
#include <vector>

#include "core/metadata/frontmatter.hpp"

namespace mw::sync {

// The sync flag; true for a file with neither block.
[[nodiscard]] inline bool sync_flag_of(const ParsedDocument& document) {
  if (document.frontmatter) return document.frontmatter->marblewick.sync;
  if (document.html_comment && document.html_comment->meta) return document.html_comment->meta->sync;
  return true;
}

[[nodiscard]] inline std::optional<std::string> alias_of(const ParsedDocument& document) {
  if (document.frontmatter) return document.frontmatter->marblewick.alias;
  if (document.html_comment && document.html_comment->meta) return document.html_comment->meta->alias;
  return std::nullopt;
}

[[nodiscard]] inline std::vector<std::string> workspaces_of(const ParsedDocument& document) {
  if (document.frontmatter) return document.frontmatter->marblewick.workspaces;
  if (document.html_comment && document.html_comment->meta) return document.html_comment->meta->workspaces;
  return {};
}

[[nodiscard]] inline std::vector<std::string> tags_of(const ParsedDocument& document) {
  if (document.frontmatter) return document.frontmatter->marblewick.tags;
  return {};
}

}  // namespace mw::sync
