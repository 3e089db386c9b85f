#include "desktop/views/tree/model/tree_item_names.hpp"

#include <cstddef>
#include <optional>
#include <utility>

namespace mw::views::tree {

namespace {

struct NameCodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

// The code point starting at `at`; none for bytes that are not one.
std::optional<NameCodePoint> name_code_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) return NameCodePoint{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3F);
  }
  return NameCodePoint{value, length};
}

// The start of the code point that ends just before `end`.
std::size_t name_code_point_start_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

bool is_space_separator_or_tab(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_line_break(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x0085 || c == 0x2028 || c == 0x2029; }

template <class IsTrimmed>
std::string_view name_trimmed_by(std::string_view text, IsTrimmed is_trimmed) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto c = name_code_point_at(text, begin);
    if (!c || !is_trimmed(c->value)) break;
    begin += c->length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = name_code_point_start_before(text, end);
    const auto c = name_code_point_at(text, start);
    if (!c || start + c->length != end || !is_trimmed(c->value)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// The refusals of a rename, and the notebook's own of a ".." anywhere, told
// before it is asked: each would make the name reach another folder, or none.
std::optional<std::string> item_name_refusal(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return R"(A name cannot contain "/".)";
  if (name.find('\0') != std::string_view::npos) return "A name cannot contain a null character.";
  if (name == "." || name == "..") return R"(A name cannot be "." or "..".)";
  if (name.find("..") != std::string_view::npos) return R"(A name cannot contain "..".)";
  return std::nullopt;
}

std::expected<std::string, std::string> checked_item_name(std::string name) {
  if (auto refusal = item_name_refusal(name)) return std::unexpected(std::move(*refusal));
  return name;
}

}  // namespace

std::string_view trimmed_name(std::string_view text) { return name_trimmed_by(text, is_space_separator_or_tab); }

std::string_view trimmed_white_space(std::string_view text) {
  return name_trimmed_by(text, [](char32_t c) { return is_space_separator_or_tab(c) || is_line_break(c); });
}

std::expected<std::string, std::string> note_file_name(std::string_view typed) {
  std::string name(trimmed_name(typed));
  if (name.empty()) return std::unexpected(std::string());
  if (name == "." || name == "..") return checked_item_name(std::move(name));
  // The whole file name is what the notebook checks: "Ideas." would become
  // "Ideas..md".
  if (!name.ends_with(".md")) name += ".md";
  return checked_item_name(std::move(name));
}

std::expected<std::string, std::string> folder_name(std::string_view typed) {
  std::string name(trimmed_name(typed));
  if (name.empty()) return std::unexpected(std::string());
  return checked_item_name(std::move(name));
}

}  // namespace mw::views::tree
