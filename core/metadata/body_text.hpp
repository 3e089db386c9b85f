#pragma once

// What is left of a note text once its front matter is gone.

#include <string>

namespace mw::metadata {

// `body` as the whole text. A body that begins with "---" would read as a
// front matter of its own (its first lines becoming metadata), so it is
// put below an empty line instead; every other body stands as it is.
[[nodiscard]] inline std::string alone_as_body(std::string body) {
  if (body.starts_with("---")) body.insert(0, 1, '\n');
  return body;
}

}  // namespace mw::metadata
