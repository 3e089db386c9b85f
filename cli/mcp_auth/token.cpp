/*
 * Turns pasted base64 into secret text in two steps: the bytes are decoded first and then checked
 * to be UTF-8.
 */
#include "cli/mcp_auth/token.hpp"

#include "core/security/base64.hpp"
#include "core/security/validation.hpp"

namespace mw::cli::mcp_auth {

std::expected<SecretString, Report> decode_base64(std::string_view text) {
  // Text that mixes the alphabets, such as one holding both '+' and '_', fails in both rounds,
  // since each round accepts one alphabet for the whole text.
  for (const auto alphabet : {security::Base64Alphabet::Standard, security::Base64Alphabet::UrlSafe}) {
    auto decoded = security::base64_decode_secret(
        text, security::Base64Options{.alphabet = alphabet, .padding = security::Base64Padding::Optional});
    if (decoded) {
      return SecretString::copy_of({reinterpret_cast<const char*>(decoded->data()), decoded->size()});
    }
  }
  return std::unexpected(Report("Token is not valid base64"));
}

std::expected<SecretString, Report> decode_utf8_token_payload(SecretString bytes) {
  if (!security::is_well_formed_utf8(bytes.expose())) return std::unexpected(Report("Token contains invalid UTF-8"));
  return bytes;
}

}  // namespace mw::cli::mcp_auth
