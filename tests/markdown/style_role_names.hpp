/*
 * Maps font and colour roles to short fixed strings through two separate switches, so that
 * expected runs can be compared as text. The functions are inline because several sources may
 * include the header.
 */
#pragma once

// The style roles as the tests write them in their expected runs.

#include <string>

#include "core/markdown/style_roles.hpp"

namespace mw::markdown::role_names {

// There is no default label, so a compiler that checks enum switches can warn when a role has no
// name here.
inline std::string font_role_name(MarkdownFontRole role) {
  switch (role) {
    case MarkdownFontRole::None:
      return "-";
    case MarkdownFontRole::Base:
      return "base";
    case MarkdownFontRole::Code:
      return "code";
    case MarkdownFontRole::Bold:
      return "bold";
    case MarkdownFontRole::Italic:
      return "italic";
    case MarkdownFontRole::BoldItalic:
      return "bold_italic";
  }
  // Reached only by a value that matches no case above; "?" keeps it apart from "-", which stands
  // for None.
  return "?";
}

// None gives "-" and Text gives "text", so a run without a colour differs from one in the text
// colour.
inline std::string color_role_name(MarkdownColorRole role) {
  switch (role) {
    case MarkdownColorRole::None:
      return "-";
    case MarkdownColorRole::Text:
      return "text";
    case MarkdownColorRole::TextSecondary:
      return "textSecondary";
    case MarkdownColorRole::TextTertiary:
      return "textTertiary";
    case MarkdownColorRole::Primary:
      return "primary";
    case MarkdownColorRole::MdHeading:
      return "mdHeading";
    case MarkdownColorRole::MdBold:
      return "mdBold";
    case MarkdownColorRole::MdItalic:
      return "mdItalic";
    case MarkdownColorRole::MdCode:
      return "mdCode";
    case MarkdownColorRole::MdCodeBackground:
      return "mdCodeBackground";
    case MarkdownColorRole::MdLink:
      return "mdLink";
    case MarkdownColorRole::MdBlockquote:
      return "mdBlockquote";
    case MarkdownColorRole::MdListMarker:
      return "mdListMarker";
    case MarkdownColorRole::MdCheckboxDone:
      return "mdCheckboxDone";
    case MarkdownColorRole::MdCheckboxTodo:
      return "mdCheckboxTodo";
  }
  return "?";
}

}  // namespace mw::markdown::role_names
