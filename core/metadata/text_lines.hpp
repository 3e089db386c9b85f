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

// Whether `line` (without its line feed) opens or closes a front matter:
// three dashes and nothing after them but blanks. A line that only begins
// with them ("----", "--- text") is the block's text.
[[nodiscard]] inline bool is_delimiter_line(std::string_view line) {
  return line.starts_with("---") && line.find_first_not_of(" \t\r", 3) == std::string_view::npos;
}

// The line break a note text is written with: its last one, which lies in
// the body whenever the body has any (a metadata block another tool wrote
// may use other endings than the note it heads). "\r\n" when that break is
// a CR LF; "\n" for any other, and for a text without one.
[[nodiscard]] inline std::string_view note_line_break(std::string_view text) {
  const std::size_t at = text.rfind('\n');
  return at != std::string_view::npos && at > 0 && text[at - 1] == '\r' ? std::string_view("\r\n")
                                                                        : std::string_view("\n");
}

// `text` with every line break ("\r\n" or "\n") written as `line_break`.
[[nodiscard]] inline std::string with_line_breaks(std::string_view text, std::string_view line_break) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      out += line_break;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace mw::metadata
