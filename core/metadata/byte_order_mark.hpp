#pragma once

// The UTF-8 byte order mark, which a note text may begin with; the
// metadata rewrites look past it and keep it in front.

#include <string_view>

#include "core/text/utf8.hpp"

namespace mw::metadata {

inline constexpr std::string_view byte_order_mark = utf8::byte_order_mark;

}  // namespace mw::metadata
