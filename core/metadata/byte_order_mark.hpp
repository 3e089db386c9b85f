#pragma once

// The UTF-8 byte order mark, which a note text may begin with; the
// metadata rewrites look past it and keep it in front.

#include <string_view>

#include "core/text/utf8.hpp"

namespace mw::metadata {

inline constexpr std::string_view byte_order_mark = utf8::byte_order_mark;

// `text` past every mark it begins with: an editor that adds one in front of
// a text that has one already must not change what the text means.
[[nodiscard]] constexpr std::string_view without_byte_order_marks(std::string_view text) {
  while (text.starts_with(byte_order_mark)) text.remove_prefix(byte_order_mark.size());
  return text;
}

}  // namespace mw::metadata
