/*
 * Tests the name in turn for a slash, a NUL and the two dot names, returning the first refusal;
 * "..a" passes, since only whole-name dots are refused.
 */
#include "desktop/views/sheets/item_name_rules.hpp"

namespace mw::views::sheets {

std::optional<std::string> item_name_refusal(std::string_view trimmed) {
  if (trimmed.find('/') != std::string_view::npos) return R"(A name cannot contain "/".)";
  if (trimmed.find('\0') != std::string_view::npos) return "A name cannot contain a null character.";
  if (trimmed == "." || trimmed == "..") return R"(A name cannot be "." or "..".)";
  return std::nullopt;
}

}  // namespace mw::views::sheets
