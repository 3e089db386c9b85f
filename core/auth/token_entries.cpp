#include "core/auth/token_entries.hpp"

#include <openssl/crypto.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cstdint>

#include "core/security/validation.hpp"

namespace mw {
namespace {

std::uint64_t expires_at_of(const TokenEntries& entries) {
  auto it = entries.find(expires_at_account);
  return it == entries.end() ? 0 : parse_expires_at(it->second.expose());
}

std::optional<std::string> plain(const TokenEntries& entries, std::string_view account) {
  auto it = entries.find(account);
  if (it == entries.end()) return std::nullopt;
  return std::string(it->second.expose());
}

}  // namespace

std::uint64_t parse_expires_at(std::string_view text) noexcept {
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars would take a '-' for an unsigned type's wrap-around.
  if (text.empty() || text.front() < '0' || text.front() > '9') return 0;
  std::uint64_t value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || stop != text.data() + text.size()) return 0;
  return value;
}

TokenEntries entries_from_tokens(const AuthTokens& tokens) {
  TokenEntries entries;
  entries.emplace(access_token_account, tokens.access_token);
  entries.emplace(refresh_token_account, tokens.refresh_token);
  entries.emplace(user_id_account, SecretString(tokens.user_id));
  entries.emplace(user_email_account, SecretString(tokens.email));
  entries.emplace(expires_at_account, SecretString(std::to_string(tokens.expires_at)));
  if (tokens.user_created_at) entries.emplace(user_created_at_account, SecretString(*tokens.user_created_at));
  return entries;
}

std::optional<AuthTokens> tokens_from_entries(const TokenEntries& entries) {
  auto access = entries.find(access_token_account);
  auto refresh = entries.find(refresh_token_account);
  auto user_id = plain(entries, user_id_account);
  auto email = plain(entries, user_email_account);
  if (access == entries.end() || refresh == entries.end() || !user_id || !email) return std::nullopt;
  return AuthTokens{
      .access_token = access->second,
      .refresh_token = refresh->second,
      .user_id = std::move(*user_id),
      .email = std::move(*email),
      .expires_at = expires_at_of(entries),
      .user_created_at = plain(entries, user_created_at_account),
  };
}

bool same_identity(std::string_view user_a, std::string_view email_a, std::string_view user_b,
                   std::string_view email_b) noexcept {
  return user_a == user_b && security::equals_ignoring_ascii_case(email_a, email_b);
}

SecretString serialize_token_entries(const TokenEntries& entries) {
  // Sized up front so the buffer never moves and leaves no unwiped copy.
  std::size_t capacity = 16;
  for (const auto& [key, value] : entries) capacity += 8 + key.size() * 6 + value.expose().size() * 6;
  rapidjson::StringBuffer buffer(nullptr, capacity);
  {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    for (const auto& [key, value] : entries) {
      writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
      writer.String(value.expose().data(), static_cast<rapidjson::SizeType>(value.expose().size()));
    }
    writer.EndObject();
  }
  SecretString text = SecretString::copy_of(std::string_view(buffer.GetString(), buffer.GetSize()));
  OPENSSL_cleanse(const_cast<char*>(buffer.GetString()), buffer.GetSize());
  return text;
}

}  // namespace mw
