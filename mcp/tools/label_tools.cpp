/*
 * Holds the label checks that need no traits type: three length checks run in turn, and the first
 * failing text decides the error.
 */
#include "mcp/tools/label_tools.hpp"

namespace mw::mcp::tools::labels {

McpResult<void> validate_fields(const Fields& fields) {
  if (auto checked = validate_optional_field(fields.color, "color", max_color_characters); !checked) return checked;
  if (auto checked = validate_optional_field(fields.icon, "icon", max_icon_characters); !checked) return checked;
  return validate_optional_field(fields.description, "description", max_description_characters);
}

}  // namespace mw::mcp::tools::labels
