#pragma once

// One request of the proxy protocol: the body of one POST to a proxy server.
//
// Its wire form names the operation under "method" and, for a request with
// arguments, holds them as an object under "data":
//   {"method":"FetchDirectories","data":{"parent_id":"abc"}}
//   {"method":"Sync"}
// The variants follow core/proxy/request_variants.def, so a request's index
// is its index on the wire.

#include <array>
#include <cstddef>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "core/backend/requests.hpp"
#include "core/data/json/reader.hpp"
#include "core/proxy/wire_records.hpp"

namespace mw::proxy {

// A body that is no request: its category (Syntax for malformed JSON, Data
// for JSON of another shape), path, message and position; `to_string()` is
// the text the server answers with.
using RequestReadError = json::ReadError;

namespace detail {
template <class Ignored, class... Records>
using VariantOf = std::variant<Records...>;
}  // namespace detail

struct ProxyRequest {
  using Variant = detail::VariantOf<void
#define MW_PROXY_REQUEST(Variant, Record, ...) , Record
#include "core/proxy/request_variants.def"
                                    >;

  static constexpr std::size_t variant_count = std::variant_size_v<Variant>;

  // The "method" text of each variant, by index.
  static constexpr std::array<std::string_view, variant_count> method_names = {
#define MW_PROXY_REQUEST(Variant, Record, ...) #Variant,
#include "core/proxy/request_variants.def"
  };

  Variant request;

  std::string_view method() const noexcept { return method_names[request.index()]; }

  // Appends the compact wire form to `out`; never fails.
  void serialize(std::string& out) const;
  [[nodiscard]] std::string serialize() const;

  // Reads one whole body: the object form with "method" and "data" in
  // either order and other keys skipped, or the array [method, data]; white
  // space only around it. When "data" comes before "method" its failures
  // carry no path and stand just behind the "method" value.
  [[nodiscard]] static std::expected<ProxyRequest, RequestReadError> deserialize(std::string_view body);

  bool operator==(const ProxyRequest&) const = default;
};

// The record's debug form ("variant ProxyRequest::FetchDirectory {
// directory_id: \"d1\" }", secrets redacted), or "ProxyRequest::Sync".
std::ostream& operator<<(std::ostream& os, const ProxyRequest& request);

}  // namespace mw::proxy
