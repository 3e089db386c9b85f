#pragma once

// Where a terminal handle's bytes go and where it learns its size: the
// terminal itself (tty_backend.hpp) or memory, for tests
// (memory_backend.hpp).

#include <string_view>

#include "core/error/error.hpp"
#include "tui/toolkit/geometry.hpp"

namespace mw::tui {

class Backend {
 public:
  virtual ~Backend() = default;

  // The screen's size in cells, as it is now.
  [[nodiscard]] virtual Result<Size> size() = 0;
  // Writes all of `bytes`, in order, or fails.
  [[nodiscard]] virtual Result<void> write(std::string_view bytes) = 0;
};

}  // namespace mw::tui
