/*
 * Cuts one level of indentation off a code line: of eight leading spaces, four become the prefix
 * and four stay in the content.
 */
#include "desktop/views/editor/rendered/code_line_parts.hpp"

namespace mw::views::editor::rendered {

CodeLineParts code_line_parts(std::u16string_view line) {
  for (const std::u16string_view indentation : {std::u16string_view(u"\t"), std::u16string_view(u"    ")}) {
    if (line.starts_with(indentation)) {
      return {std::u16string(indentation), std::u16string(line.substr(indentation.size()))};
    }
  }
  return {{}, std::u16string(line)};
}

}  // namespace mw::views::editor::rendered
