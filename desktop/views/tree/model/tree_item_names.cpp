/*
 * Turns typed text into a name that can be created, or into a validation error. Both name
 * functions trim first, refuse a blank result with an empty message, and pass the rest through
 * checked_item_name; a note gets its extension in between, so the check sees the final file name.
 */
#include "desktop/views/tree/model/tree_item_names.hpp"

#include <cstddef>
#include <optional>
#include <utility>

#include "core/text/utf8.hpp"
#include "desktop/views/sheets/item_name_rules.hpp"

namespace mw::views::tree {

namespace {

bool is_space_separator_or_tab(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool is_line_break(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x0085 || c == 0x2028 || c == 0x2029; }

template <class IsTrimmed>
std::string_view name_trimmed_by(std::string_view text, IsTrimmed is_trimmed) {
  // Bytes that are not well-formed UTF-8 count as part of the name and stop the trimming there.
  const auto trimmed = [&](const utf8::CodePoint& c) {
    return c.well_formed() && is_trimmed(static_cast<char32_t>(c.value));
  };
  std::size_t begin = 0;
  while (begin < text.size()) {
    const utf8::CodePoint c = utf8::decode(text, begin);
    if (!trimmed(c)) break;
    begin = c.end();
  }
  std::size_t end = text.size();
  while (end > begin) {
    const utf8::CodePoint c = utf8::decode_before(text, end);
    // The offset test keeps the backward walk out of what the first loop trimmed. For blank text
    // `begin` is already at the end, this loop does not run, and the result is empty.
    if (c.offset < begin || !trimmed(c)) break;
    end = c.offset;
  }
  return text.substr(begin, end - begin);
}

// The refusals of a rename, and the notebook's own of a ".." anywhere, told
// before it is asked: each would make the name reach another folder, or none.
std::optional<std::string> item_name_refusal(std::string_view name) {
  // The shared rules go first, so their message wins when a name breaks both.
  if (auto refused = sheets::item_name_refusal(name)) return refused;
  if (name.find("..") != std::string_view::npos) return R"(A name cannot contain "..".)";
  return std::nullopt;
}

models::MarblewickError refused(std::string message) {
  return {.kind = models::MarblewickErrorKind::validation, .payload = std::move(message)};
}

std::expected<std::string, models::MarblewickError> checked_item_name(std::string name) {
  if (auto refusal = item_name_refusal(name)) return std::unexpected(refused(std::move(*refusal)));
  return name;
}

}  // namespace

std::string_view trimmed_name(std::string_view text) { return name_trimmed_by(text, is_space_separator_or_tab); }

std::string_view trimmed_white_space(std::string_view text) {
  return name_trimmed_by(text, [](char32_t c) { return is_space_separator_or_tab(c) || is_line_break(c); });
}

std::expected<std::string, models::MarblewickError> note_file_name(std::string_view typed) {
  std::string name(trimmed_name(typed));
  if (name.empty()) return std::unexpected(refused(std::string()));
  // Judged as typed, before the extension: "." would otherwise become "..md" and be refused for a
  // ".." nobody typed.
  if (name == "." || name == "..") return checked_item_name(std::move(name));
  // The whole file name is what the notebook checks: "Ideas." would become
  // "Ideas..md".
  if (!name.ends_with(".md")) name += ".md";
  return checked_item_name(std::move(name));
}

std::expected<std::string, models::MarblewickError> folder_name(std::string_view typed) {
  std::string name(trimmed_name(typed));
  if (name.empty()) return std::unexpected(refused(std::string()));
  return checked_item_name(std::move(name));
}

}  // namespace mw::views::tree
