#pragma once

#include <string>
#include <string_view>

namespace mw {

// `text` in double quotes for a debug form, with quotes, backslashes and
// control characters escaped.
[[nodiscard]] std::string quote_debug(std::string_view text);

}  // namespace mw
