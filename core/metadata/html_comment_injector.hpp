#pragma once

// Writes a note's metadata as the comment "<!-- marblewick: {json} -->" at
// the very top of a text, updating one that is there, and removes metadata
// comments found anywhere else.

#include "core/error/error.hpp"
#include "core/metadata/frontmatter_injector.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mw {

class HtmlCommentInjector {
 public:
  [[nodiscard]] static Result<std::string> inject_into_content(std::string_view text, const InjectionOptions& options);
};

namespace html_comment_injector {

// The text without its top metadata comment; none when it has none.
[[nodiscard]] std::optional<std::string> remove_marblewick_comment(std::string_view text);

// The text with every metadata comment outside code removed. Only a
// comment whose JSON reads as metadata is cut, so prose that shows the
// syntax keeps it.
[[nodiscard]] std::string strip_all_displaced_marblewick_comments(std::string_view text);

}  // namespace html_comment_injector

}  // namespace mw
