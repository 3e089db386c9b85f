#pragma once

// The line steps the metadata rewrites share.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/security/path.hpp"

namespace mw::metadata {

// The lines of `text` split at "\n", each without the "\r" before it; a
// text ending in "\n" ends with an empty line.
[[nodiscard]] inline std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find('\n', begin);
    std::string_view line = text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) return lines;
    begin = end + 1;
  }
}

// How much white space `line` starts with; all of a blank line.
[[nodiscard]] inline std::size_t indentation(std::string_view line) {
  const std::string_view trimmed = security::trim_white_space(line);
  if (trimmed.empty()) return line.size();
  return static_cast<std::size_t>(trimmed.data() - line.data());
}

[[nodiscard]] inline bool is_blank(std::string_view line) { return security::trim_white_space(line).empty(); }

}  // namespace mw::metadata
