#pragma once

// The one way this room reads YAML text: exactly one document, in bounded
// work.
//
// yaml-cpp's own multi-document loader never ends on some texts (a text
// beginning with "," yields empty documents for ever), so the parser is
// driven one document at a time here and never asked for a third.

#include <yaml-cpp/yaml.h>

#include <string_view>

#include "core/error/error.hpp"

namespace mw::metadata {

// The single document of `text`. Fails with Frontmatter, its text the
// message alone, for a text over the front matter's size limit, with no
// document or more than one, and with the reader's own message and position
// for invalid YAML. Never throws; safe on any thread.
[[nodiscard]] Result<YAML::Node> load_single_document(std::string_view text);

}  // namespace mw::metadata
