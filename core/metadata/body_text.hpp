#pragma once

// What is left of a note text once its front matter is gone.

#include <string>

#include "core/metadata/byte_order_mark.hpp"

namespace mw::metadata {

// `body` as the whole text. A body that begins with "---", byte-order
// marks before it or not (a reader looks past them), would read as a front
// matter of its own (its first lines becoming metadata), so it is put below
// an empty line instead; every other body stands as it is.
[[nodiscard]] inline std::string alone_as_body(std::string body) {
  if (without_byte_order_marks(body).starts_with("---")) body.insert(0, 1, '\n');
  return body;
}

}  // namespace mw::metadata
