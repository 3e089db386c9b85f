/*
 * Judges a request's Content-Type and builds the status and text for a body that is refused. The
 * media type check works on one view that shrinks from the front: type, slash, subtype, then
 * parameters, each step leaving the rest to the next. The refusals pair a status with a fixed
 * text, to which some add a cause.
 */
#include "core/proxy/request_refusal.hpp"

#include <string>
#include <utility>

#include "core/security/validation.hpp"

namespace mw::proxy {
namespace {

bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

// The leading token of `text`, removed from it.
std::string_view take_token(std::string_view& text) {
  // With no token character in front, the result is empty and `text` stays as it was; callers take
  // an empty token as malformed input.
  std::size_t n = 0;
  while (n < text.size() && is_token_char(text[n])) ++n;
  const std::string_view token = text.substr(0, n);
  text.remove_prefix(n);
  return token;
}

std::string_view trim_front(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  return text;
}

// What follows the subtype: any number of `; name=value`, the value a token
// or a quoted text; stray semicolons are let through.
bool are_parameters(std::string_view rest) {
  for (;;) {
    rest = trim_front(rest);
    if (rest.empty()) return true;
    if (rest.front() != ';') return false;
    rest = trim_front(rest.substr(1));
    // The second semicolon is left for the next round, so "; ; charset=utf-8" and a trailing ";"
    // both pass.
    if (rest.empty() || rest.front() == ';') continue;
    // No space may stand before the equals sign: "; charset =utf-8" stops at the space and is
    // refused. The token has to be taken first, since the later tests look at what it leaves.
    if (take_token(rest).empty() || rest.empty() || rest.front() != '=') return false;
    rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == '"') {
      // Starts past the opening quote and steps over a backslash together with the character it
      // escapes. In "a\"b" the index goes 1, 2, 4, 5 and ends on the closing quote. A text that
      // ends in a backslash can push the index beyond the size, hence the test for at least the
      // size.
      std::size_t i = 1;
      while (i < rest.size() && rest[i] != '"') i += rest[i] == '\\' ? 2 : 1;
      if (i >= rest.size()) return false;
      rest.remove_prefix(i + 1);
    } else if (take_token(rest).empty()) {
      return false;
    }
  }
}

Refusal refusal(int status, std::string_view prefix, std::string_view detail) {
  std::string body(prefix);
  body += detail;
  return Refusal{status, std::move(body)};
}

}  // namespace

bool is_json_media_type(std::optional<std::string_view> content_type) {
  if (!content_type) return false;
  for (char c : *content_type) {
    // As an unsigned value, a byte from 0x80 up compares as 128 to 255 whether or not plain char
    // is signed.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte >= 0x7f) return false;
  }
  std::string_view rest = trim_front(*content_type);
  const std::string_view type = take_token(rest);
  if (type.empty() || rest.empty() || rest.front() != '/') return false;
  rest.remove_prefix(1);
  const std::string_view subtype = take_token(rest);
  if (subtype.empty()) return false;
  if (!are_parameters(rest)) return false;
  if (!security::equals_ignoring_ascii_case(type, "application")) return false;
  if (security::equals_ignoring_ascii_case(subtype, "json")) return true;
  // The last plus sign counts: "a+b+json" is accepted through "json", while "json+xml" is refused.
  const std::size_t plus = subtype.rfind('+');
  return plus != std::string_view::npos && security::equals_ignoring_ascii_case(subtype.substr(plus + 1), "json");
}

Refusal refuse_media_type() { return Refusal{415, "Expected request with `Content-Type: application/json`"}; }

Refusal refuse_body_length() { return Refusal{413, "Failed to buffer the request body: length limit exceeded"}; }

Refusal refuse_unreadable_body(std::string_view cause) {
  return refusal(400, "Failed to buffer the request body: ", cause);
}

Refusal refuse_body(const RequestReadError& error) {
  if (error.category == json::ReadErrorCategory::Syntax) {
    return refusal(400, "Failed to parse the request body as JSON: ", error.to_string());
  }
  // Every category other than Syntax ends here.
  return refusal(422, "Failed to deserialize the JSON body into the target type: ", error.to_string());
}

}  // namespace mw::proxy
