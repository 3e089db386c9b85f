#include "core/text/lines.hpp"

#include <optional>

namespace mw::lines {

namespace {

// Where the next break at or after `from` starts and how many bytes it
// takes; none when the text has no more. The three multi-byte breaks are
// matched by their UTF-8 bytes, which no other character contains.
struct Break {
  std::size_t at = 0;
  std::size_t size = 0;
};

std::optional<Break> next_break(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case 0x0D:
        return Break{i, i + 1 < text.size() && text[i + 1] == '\n' ? std::size_t{2} : std::size_t{1}};
      case 0x0A:
      case 0x0B:
      case 0x0C:
        return Break{i, 1};
      case 0xC2:  // U+0085
        if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return Break{i, 2};
        break;
      case 0xE2:  // U+2028, U+2029
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
          return Break{i, 3};
        }
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (const auto found = next_break(text, start)) {
    pieces.push_back(text.substr(start, found->at - start));
    start = found->at + found->size;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

std::string first_lines(std::string_view text, std::size_t count) {
  std::string kept;
  std::size_t start = 0;
  for (std::size_t taken = 0; taken < count; ++taken) {
    if (taken > 0) kept += '\n';
    const auto found = next_break(text, start);
    if (!found) {
      kept += text.substr(start);
      break;
    }
    kept += text.substr(start, found->at - start);
    start = found->at + found->size;
  }
  return kept;
}

}  // namespace mw::lines
