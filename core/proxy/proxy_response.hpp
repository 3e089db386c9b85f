#pragma once

// The proxy server's answer to one request, as read from a response body.
//
// The wire shape is externally tagged, like the other tagged values:
//   {"Ok": <payload>}   the request succeeded with a result payload;
//   {"Err": "message"}  the request failed with that message.
// A payload is itself externally tagged: a bare variant name ("Unit") or an
// object with one key naming the variant and holding its data
// ({"Note": {...}}, {"Unit": null}). Only the variant's name is kept: the
// sync job, today's only reader, needs to tell the unit payload from the
// rest, and the payload records arrive with the proxy client.

#include <string>
#include <string_view>
#include <variant>

#include "core/data/json/reader.hpp"

namespace mw::proxy {

struct ResultPayload {
  std::string variant;  // "Unit", "Note", ...

  bool is_unit() const noexcept { return variant == "Unit"; }
  bool operator==(const ResultPayload&) const = default;
};

struct ProxyResponse {
  struct Ok {
    ResultPayload payload;
    bool operator==(const Ok&) const = default;
  };
  struct Err {
    std::string message;
    bool operator==(const Err&) const = default;
  };

  std::variant<Ok, Err> outcome;

  bool operator==(const ProxyResponse&) const = default;
};

// The whole text as one response; anything but white space after it is
// "trailing characters". Fails with the reader's error when the text is not
// JSON or not of the shape above.
[[nodiscard]] json::ReadResult<ProxyResponse> read_proxy_response(std::string_view text);

}  // namespace mw::proxy
