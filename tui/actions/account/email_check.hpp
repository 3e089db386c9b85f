#pragma once

// The e-mail check of the address prompts: a name and a domain around one
// '@', no white space anywhere. Nothing more is asked of an address here;
// the hosted backend is the judge of the rest.

#include <string_view>

namespace mw::tui::actions {

// Trimmed of Unicode white space at both ends, `text` is not empty, holds
// no white space, and splits at '@' into exactly two non-empty parts.
[[nodiscard]] bool is_valid_email_input(std::string_view text) noexcept;

}  // namespace mw::tui::actions
