#pragma once

// Small helpers of the ping library's cloud client: the id form check that
// guards every id put into a request, and the settings it reads from the
// process environment.

#include <string>
#include <string_view>

#include "ping/error.hpp"

namespace mw::ping {

// 36 bytes, '-' at 8, 13, 18 and 23, an ASCII hexadecimal digit of either
// case everywhere else. Version and variant bits are not checked.
[[nodiscard]] bool is_valid_uuid(std::string_view text) noexcept;

// The variable's value when it is set and valid UTF-8, even when empty;
// else Config "{name} not set. Set it at compile time or as an environment
// variable.". There are no built-in values.
[[nodiscard]] PingResult<std::string> get_supabase_env(std::string_view name);

}  // namespace mw::ping
