#pragma once

// The requests and replies the emulator's handlers see: exactly what the
// client sent (method, path, the raw query bytes, headers in order, body)
// and what goes back.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mw::test::cloud {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method;
  std::string path;
  std::string raw_query;  // after the "?", undecoded; empty without one
  std::vector<Header> headers;
  std::string body;

  // The first header of that name (case-insensitive).
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  // Every header of that name, in order.
  [[nodiscard]] std::vector<std::string> headers_named(std::string_view name) const;
  // The first query parameter of that name, form-decoded.
  [[nodiscard]] std::optional<std::string> query_param(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::vector<Header> headers;
  std::string body;

  [[nodiscard]] static Reply json(int status, const nlohmann::ordered_json& body);
  [[nodiscard]] static Reply empty(int status);
  Reply& with_header(std::string name, std::string value);
};

// The body as a JSON object (an empty body is an empty object), or nothing
// when it is not one.
[[nodiscard]] std::optional<nlohmann::json> json_object_body(const Request& request);

// A member of a JSON object that holds text, or an empty text.
[[nodiscard]] std::string text_member(const nlohmann::json& object, const char* key);

[[nodiscard]] bool iequals(std::string_view a, std::string_view b);

// Decodes application/x-www-form-urlencoded text: "+" is a space, "%XX" a
// byte; a malformed escape stays as it is.
[[nodiscard]] std::string form_decode(std::string_view text);

// The query's "key=value" pairs in order, both sides form-decoded.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view raw_query);

// The standard reason phrase of an HTTP status ("Not Found").
[[nodiscard]] std::string_view reason_phrase(int status);

}  // namespace mw::test::cloud
