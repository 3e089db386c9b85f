#pragma once

// The text the server gives agents in its answer to initialize: what the
// notebook is and how its tools fit together.

#include <string_view>

namespace mw::mcp {

[[nodiscard]] std::string_view server_instructions() noexcept;

}  // namespace mw::mcp
