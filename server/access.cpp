/*
 * Decides whether a request may pass, by its bearer token and by whether an address or host name
 * is loopback. The token is hashed once in `from`, and `admits` hashes what each request presents
 * and compares the two digests. The host check strips brackets, port and final dot, then ends in
 * the same address parsers as the listen address check.
 */
#include "server/access.hpp"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>


namespace mw::server {
namespace {

std::array<unsigned char, 32> digest_of(std::string_view text) {
  std::array<unsigned char, 32> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// A port after a colon: one to five digits.
bool is_port(std::string_view text) {
  return !text.empty() && text.size() <= 5 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool is_loopback_v4(const std::string& text) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  return (ntohl(parsed.s_addr) >> 24) == 127;
}

bool is_loopback_v6(const std::string& text) {
  in6_addr parsed{};
  return ::inet_pton(AF_INET6, text.c_str(), &parsed) == 1 && std::memcmp(&parsed, &in6addr_loopback, 16) == 0;
}

}  // namespace

Result<BearerCheck> BearerCheck::from(const SecretString& token) {
  const std::string_view text = token.expose();
  // The empty test comes first because `front` and `back` need at least one character.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front())) ||
      std::isspace(static_cast<unsigned char>(text.back())) || std::ranges::any_of(text, is_control)) {
    return std::unexpected(Error::config(
        "the access token must not be empty, begin or end with white space, or hold a control character"));
  }
  return BearerCheck(digest_of(text));
}

bool BearerCheck::admits(std::optional<std::string_view> authorization) const noexcept {
  if (!authorization) return false;
  std::string_view value = *authorization;
  const bool visible = std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
  constexpr std::string_view prefix = "Bearer ";
  if (!visible || !value.starts_with(prefix)) return false;
  // Trimming cannot cut into a valid token, since `from` refuses white space at its ends. "Bearer
  // " alone leaves an empty text, whose digest no accepted token has.
  value.remove_prefix(prefix.size());
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  const auto presented = digest_of(value);
  return CRYPTO_memcmp(presented.data(), digest_.data(), digest_.size()) == 0;
}

bool is_loopback(const net::SocketAddress& address) noexcept {
  return address.ipv6 ? is_loopback_v6(address.ip) : is_loopback_v4(address.ip);
}

bool is_loopback_host(std::string_view host) noexcept {
  // For "[::1]:8080" the bracket closes at index 4, leaving "::1" as the address and ":8080" as
  // the rest.
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && is_port(rest.substr(1)))) return false;
    return is_loopback_v6(std::string(host.substr(1, close - 1)));
  }
  // An IPv6 address without brackets fails: "::1" is cut at its last colon into port "1" and host
  // ":", which is no address.
  if (const auto colon = host.rfind(':'); colon != std::string_view::npos) {
    if (!is_port(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  // Done after the port is cut, so "localhost.:80" also matches.
  if (host.ends_with('.')) host.remove_suffix(1);
  std::string lower(host);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The leading dot keeps out names that merely end in the same letters, such as "notlocalhost".
  if (lower == "localhost" || lower.ends_with(".localhost")) return true;
  return is_loopback_v4(lower);
}

}  // namespace mw::server
