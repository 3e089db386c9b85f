/*
 * Holds the HTTP helpers that handlers share: finding headers and query parameters, reading JSON
 * bodies, building replies and naming status codes. Header lookups go through a case-blind
 * comparison, while query names must match exactly once decoded. The request keeps its query raw,
 * and each parameter lookup parses it anew.
 */
#include "tests/support/cloud/http_types.hpp"

namespace mw::test::cloud {

// Folds only ASCII A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& h : headers) {
    if (iequals(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::vector<std::string> Request::headers_named(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& h : headers) {
    if (iequals(h.name, name)) values.push_back(h.value);
  }
  return values;
}

// The first of several equal names wins: "a=1&a=2" gives "1". A name without "=" gives an empty
// string, not nullopt.
std::optional<std::string> Request::query_param(std::string_view name) const {
  for (auto& [key, value] : query_pairs(raw_query)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

Reply Reply::json(int status, const nlohmann::ordered_json& body) {
  Reply reply{.status = status, .body = body.dump()};
  reply.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
  return reply;
}

Reply Reply::empty(int status) { return Reply{.status = status}; }

Reply& Reply::with_header(std::string name, std::string value) {
  // Appends without replacing, so a header of the same name set earlier stays in the reply too.
  headers.push_back({std::move(name), std::move(value)});
  return *this;
}

std::optional<nlohmann::json> json_object_body(const Request& request) {
  try {
    // An empty body counts as {}, so a call without parameters is accepted; an array or a bare
    // number parses but still ends in nullopt.
    auto body = request.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(request.body);
    if (body.is_object()) return body;
  } catch (const nlohmann::json::exception&) {
  }
  return std::nullopt;
}

// An absent member and one of another type both give "", so a caller cannot tell them from an
// empty text.
std::string text_member(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// "a+b%2Fc" becomes "a b/c". A "%" without two hex digits after it is kept literally, so "5%" and
// "%zz" come back unchanged.
std::string form_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view raw_query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!raw_query.empty()) {
    // Splitting comes before decoding, so an escaped "&" or "=" stays in its text: "k=a%26b&x"
    // gives k "a&b" and x "".
    const auto end = raw_query.find('&');
    const std::string_view pair = raw_query.substr(0, end);
    raw_query = end == std::string_view::npos ? std::string_view() : raw_query.substr(end + 1);
    if (pair.empty()) continue;
    // Later "=" signs belong to the value: "f=eq.a=b" gives "eq.a=b".
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
      pairs.emplace_back(form_decode(pair), "");
    } else {
      pairs.emplace_back(form_decode(pair.substr(0, equals)), form_decode(pair.substr(equals + 1)));
    }
  }
  return pairs;
}

std::string_view reason_phrase(int status) {
  switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

}  // namespace mw::test::cloud
