#pragma once

// The decoding of a text pasted into `mcp auth`: a JSON session record
// (supabase::McpAuthToken) as it is, or base64 of it.

#include <expected>
#include <string_view>

#include "cli/report.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/session.hpp"

namespace mw::cli::mcp_auth {

using supabase::McpAuthToken;

// Strict base64: the standard alphabet, else the URL-safe one; padding in
// full, shortened or left out; non-zero leftover bits and any character
// outside the alphabet (white space included) refused. The result is a
// secret. Fails with "Token is not valid base64".
[[nodiscard]] std::expected<SecretString, Report> decode_base64(std::string_view text);

// The bytes as text when they are UTF-8 (wiped otherwise); fails with
// "Token contains invalid UTF-8".
[[nodiscard]] std::expected<SecretString, Report> decode_utf8_token_payload(SecretString bytes);

}  // namespace mw::cli::mcp_auth
