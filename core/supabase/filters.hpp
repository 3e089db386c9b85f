#pragma once

// The id filters of the hosted REST requests. Ids go out in
// `validate_uuid`'s canonical text, so every spelling of one id filters
// alike; an id that is no UUID fails with its Validation error before any
// request is made.

#include <span>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::supabase {

// "eq.<id>".
[[nodiscard]] Result<std::string> id_equals(std::string_view id);

// "in.(<id>,<id>,...)"; "in.()" for none.
[[nodiscard]] Result<std::string> ids_in(std::span<const std::string> ids);

}  // namespace mw::supabase
