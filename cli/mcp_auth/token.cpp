#include "cli/mcp_auth/token.hpp"

#include <fmt/core.h>
#include <openssl/crypto.h>
#include <rapidjson/document.h>

#include <array>
#include <functional>
#include <set>

#include "core/security/validation.hpp"

namespace mw::cli::mcp_auth {
namespace {

using Value = rapidjson::Value;

// Owns the parse buffer; the DOM's strings point into it (in-situ parsing),
// so wiping the buffer wipes every secret the document held.
class Dom {
 public:
  explicit Dom(std::string_view text) : buffer_(text) { document_.ParseInsitu(buffer_.data()); }
  Dom(const Dom&) = delete;
  Dom& operator=(const Dom&) = delete;
  ~Dom() { OPENSSL_cleanse(buffer_.data(), buffer_.size()); }

  std::optional<std::string> syntax_error() const {
    if (!document_.HasParseError()) return std::nullopt;
    return fmt::format("invalid JSON at byte {}", document_.GetErrorOffset());
  }
  const Value& root() const { return document_; }

 private:
  std::string buffer_;
  rapidjson::Document document_;
};

std::string_view text_of(const Value& value) { return {value.GetString(), value.GetStringLength()}; }

std::string type_error(std::string_view key, std::string_view expected) {
  return fmt::format("invalid type for `{}`: expected {}", key, expected);
}

// One field's reader: takes the value, or says why it does not fit.
using FieldReader = std::function<std::optional<std::string>(const Value&)>;

struct FieldSpec {
  std::string_view name;
  std::string_view alias;  // empty: none
  bool required;
  FieldReader read;
};

FieldReader string_into(std::string& target, std::string_view key) {
  return [&target, key](const Value& v) -> std::optional<std::string> {
    if (!v.IsString()) return type_error(key, "a string");
    target = std::string(text_of(v));
    return std::nullopt;
  };
}
FieldReader secret_into(SecretString& target, std::string_view key) {
  return [&target, key](const Value& v) -> std::optional<std::string> {
    if (!v.IsString()) return type_error(key, "a string");
    target = SecretString(std::string(text_of(v)));
    return std::nullopt;
  };
}
FieldReader optional_string_into(std::optional<std::string>& target, std::string_view key) {
  return [&target, key](const Value& v) -> std::optional<std::string> {
    if (v.IsNull()) {
      target.reset();
      return std::nullopt;
    }
    if (!v.IsString()) return type_error(key, "a string or null");
    target = std::string(text_of(v));
    return std::nullopt;
  };
}
FieldReader u64_into(std::uint64_t& target, std::string_view key) {
  return [&target, key](const Value& v) -> std::optional<std::string> {
    if (v.IsUint64()) {
      target = v.GetUint64();
      return std::nullopt;
    }
    if (v.IsInt64()) return fmt::format("invalid value for `{}`: expected a non-negative integer", key);
    return type_error(key, "an unsigned integer");
  };
}

// An object by key, or an array by position; `min_array` values at least.
std::optional<std::string> read_fields(const Value& root, std::span<const FieldSpec> fields, std::size_t min_array,
                                       std::string_view record) {
  if (root.IsArray()) {
    const auto array = root.GetArray();
    if (array.Size() < min_array || array.Size() > fields.size()) {
      return fmt::format("invalid length {}, expected {} with {} to {} elements", array.Size(), record, min_array,
                         fields.size());
    }
    for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
      if (auto failure = fields[i].read(array[i])) return failure;
    }
    return std::nullopt;
  }
  if (!root.IsObject()) return fmt::format("invalid type: expected {}", record);
  std::set<std::string_view> seen;
  for (const auto& member : root.GetObject()) {
    const std::string_view key = text_of(member.name);
    for (const FieldSpec& field : fields) {
      if (key != field.name && (field.alias.empty() || key != field.alias)) continue;
      if (!seen.insert(field.name).second) return fmt::format("duplicate field `{}`", field.name);
      if (auto failure = field.read(member.value)) return failure;
    }
  }
  for (const FieldSpec& field : fields) {
    if (field.required && !seen.contains(field.name)) return fmt::format("missing field `{}`", field.name);
  }
  return std::nullopt;
}

std::array<FieldSpec, 3> user_fields(SupabaseUser& user, bool all_required) {
  return {FieldSpec{"id", "", true, string_into(user.id, "id")},
          FieldSpec{"email", "", all_required, optional_string_into(user.email, "email")},
          FieldSpec{"created_at", "", all_required, optional_string_into(user.created_at, "created_at")}};
}

// Base64 with one alphabet; none when the text does not decode.
std::optional<SecretString> decode_with(std::string_view text, std::string_view alphabet) {
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  const std::string_view data = text.substr(0, text.size() - padding);
  const std::size_t tail = data.size() % 4;
  if (tail == 1 || padding > 2 || (padding > 0 && (tail == 0 || tail + padding > 4))) return std::nullopt;

  std::string out;
  out.reserve(data.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : data) {
    const std::size_t index = alphabet.find(c);
    if (index == std::string_view::npos || c == '\0') {
      OPENSSL_cleanse(out.data(), out.size());
      return std::nullopt;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(index);
    if (++count == 4) {
      out.push_back(static_cast<char>((bits >> 16) & 0xFF));
      out.push_back(static_cast<char>((bits >> 8) & 0xFF));
      out.push_back(static_cast<char>(bits & 0xFF));
      bits = 0;
      count = 0;
    }
  }
  const bool leftover_clear = (count == 2 && (bits & 0x0F) == 0) || (count == 3 && (bits & 0x03) == 0) || count == 0;
  if (!leftover_clear) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  if (count == 2) out.push_back(static_cast<char>((bits >> 4) & 0xFF));
  if (count == 3) {
    out.push_back(static_cast<char>((bits >> 10) & 0xFF));
    out.push_back(static_cast<char>((bits >> 2) & 0xFF));
  }
  return SecretString(std::move(out));
}

}  // namespace

std::expected<McpAuthToken, std::string> read_token(std::string_view json) {
  const Dom dom(json);
  if (auto failure = dom.syntax_error()) return std::unexpected(*failure);
  McpAuthToken token;
  const std::array<FieldSpec, 6> fields = {
      FieldSpec{"access_token", "", true, secret_into(token.access_token, "access_token")},
      FieldSpec{"refresh_token", "", true, secret_into(token.refresh_token, "refresh_token")},
      FieldSpec{"user_id", "", true, string_into(token.user_id, "user_id")},
      FieldSpec{"email", "", true, string_into(token.email, "email")},
      FieldSpec{"expires_at", "", false, u64_into(token.expires_at, "expires_at")},
      FieldSpec{"user_created_at", "created_at", false, optional_string_into(token.user_created_at, "user_created_at")},
  };
  if (auto failure = read_fields(dom.root(), fields, 4, "struct McpAuthToken")) return std::unexpected(*failure);
  return token;
}

std::expected<SupabaseUser, std::string> read_user(std::string_view json) {
  const Dom dom(json);
  if (auto failure = dom.syntax_error()) return std::unexpected(*failure);
  SupabaseUser user;
  const auto fields = user_fields(user, dom.root().IsArray());
  if (auto failure = read_fields(dom.root(), fields, 3, "struct SupabaseUser")) return std::unexpected(*failure);
  return user;
}

std::expected<RefreshResponse, std::string> read_refresh_response(std::string_view json) {
  const Dom dom(json);
  if (auto failure = dom.syntax_error()) return std::unexpected(*failure);
  RefreshResponse reply;
  const std::array<FieldSpec, 4> fields = {
      FieldSpec{"access_token", "", true, secret_into(reply.access_token, "access_token")},
      FieldSpec{"refresh_token", "", true, secret_into(reply.refresh_token, "refresh_token")},
      FieldSpec{"expires_in", "", true, u64_into(reply.expires_in, "expires_in")},
      FieldSpec{"user", "", true,
                [&reply](const Value& v) -> std::optional<std::string> {
                  if (!v.IsObject()) return type_error("user", "struct RefreshUser");
                  const auto user = user_fields(reply.user, false);
                  return read_fields(v, user, 3, "struct RefreshUser");
                }},
  };
  if (auto failure = read_fields(dom.root(), fields, 4, "struct RefreshResponse")) return std::unexpected(*failure);
  return reply;
}

std::expected<SecretString, Report> decode_base64(std::string_view text) {
  static constexpr std::string_view standard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  static constexpr std::string_view url_safe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  if (auto decoded = decode_with(text, standard)) return std::move(*decoded);
  if (auto decoded = decode_with(text, url_safe)) return std::move(*decoded);
  return std::unexpected(Report("Token is not valid base64"));
}

std::expected<SecretString, Report> decode_utf8_token_payload(SecretString bytes) {
  if (!security::is_well_formed_utf8(bytes.expose())) return std::unexpected(Report("Token contains invalid UTF-8"));
  return bytes;
}

AuthTokens to_auth_tokens(const McpAuthToken& token) {
  return AuthTokens{.access_token = token.access_token,
                    .refresh_token = token.refresh_token,
                    .user_id = token.user_id,
                    .email = token.email,
                    .expires_at = token.expires_at,
                    .user_created_at = token.user_created_at};
}

McpAuthToken from_auth_tokens(const AuthTokens& tokens) {
  return McpAuthToken{.access_token = tokens.access_token,
                      .refresh_token = tokens.refresh_token,
                      .user_id = tokens.user_id,
                      .email = tokens.email,
                      .expires_at = tokens.expires_at,
                      .user_created_at = tokens.user_created_at};
}

}  // namespace mw::cli::mcp_auth
