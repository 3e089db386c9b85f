#pragma once

// Why a name, already trimmed, cannot name a note or folder where it is
// given: a "/" or a NUL in it, or "." or ".." alone, each of which would
// make it reach another folder or none. Without Qt, for the rename sheet
// and the tree's create sheet alike.

#include <optional>
#include <string>
#include <string_view>

namespace mw::views::sheets {

// None when the name can be used.
[[nodiscard]] std::optional<std::string> item_name_refusal(std::string_view trimmed);

}  // namespace mw::views::sheets
