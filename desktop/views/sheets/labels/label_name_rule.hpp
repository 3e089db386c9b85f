#pragma once

// Why a typed tag or workspace name would be refused, in the core's own
// words, so that the sheet says the rule beside the field before Create is
// pressed. Without Qt.

#include <string>
#include <string_view>

namespace mw::views::sheets {

// Empty when the name keeps the rule, and for a blank name, which the
// sheets refuse by disabling Create alone.
[[nodiscard]] std::string tag_name_problem(std::string_view name);
[[nodiscard]] std::string workspace_name_problem(std::string_view name);

}  // namespace mw::views::sheets
