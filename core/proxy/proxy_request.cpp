#include "core/proxy/proxy_request.hpp"

#include <concepts>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/data/json/codec.hpp"
#include "core/data/json/writer.hpp"

// Reading a request is compiled apart, in proxy_request_reading.cpp: each
// direction instantiates a body for every one of the requests.

namespace mw::proxy {
namespace {

using Variant = ProxyRequest::Variant;
constexpr std::size_t variant_count = ProxyRequest::variant_count;

// ---- the wire list against the operation set -------------------------------

constexpr std::size_t wire_count(std::string_view name) {
  std::size_t count = 0;
  for (std::string_view method : ProxyRequest::method_names) count += method == name ? 1 : 0;
  return count;
}

// The variant index of `name`, or variant_count.
constexpr std::size_t wire_index(std::string_view name) {
  std::size_t i = 0;
  while (i < variant_count && ProxyRequest::method_names[i] != name) ++i;
  return i;
}

// Whether variant I travels the operation's request: as that record itself,
// or as a wire record made from it.
template <std::size_t I, class Request>
constexpr bool carries() {
  if constexpr (I >= variant_count) {
    return false;
  } else {
    using Wire = std::variant_alternative_t<I, Variant>;
    return std::is_same_v<Wire, Request> || requires(const Request& request) {
      { Wire::from(request) } -> std::same_as<Wire>;
    };
  }
}

#define MW_OPERATION(Request, name, Group, Proxy, Body)                                                 \
  static_assert(std::string_view(#Proxy) != "Carried" || wire_count(#Request) == 1,                     \
                "the carried operation " #Request " needs exactly one entry in request_variants.def");  \
  static_assert(std::string_view(#Proxy) != "Carried" || carries<wire_index(#Request), ops::Request>(), \
                "the entry " #Request " must name ops::" #Request " or a wire record made from it");    \
  static_assert(std::string_view(#Proxy) == "Carried" || wire_count(#Request) == 0,                     \
                "the operation " #Request " is not carried and must not be in request_variants.def");
#include "core/backend/operations.def"

static_assert(variant_count == 102);

constexpr bool names_are_unique() {
  for (std::string_view name : ProxyRequest::method_names) {
    if (wire_count(name) != 1) return false;
  }
  return true;
}
static_assert(names_are_unique());

// Each record names one variant, so a request converts to exactly one.
constexpr bool records_are_distinct = []<std::size_t... I>(std::index_sequence<I...>) {
  std::size_t same = 0;
  (([&] {
     using R = std::variant_alternative_t<I, Variant>;
     same += (std::is_same_v<R, std::variant_alternative_t<I, Variant>> + ...) - 1;
   }()),
   ...);
  return same == 0;
}(std::make_index_sequence<variant_count>{});
static_assert(records_are_distinct, "two entries of request_variants.def name the same record");

// A record with arguments names its variant in expectation texts
// ("struct variant ProxyRequest::AddNote"), so the record and the variant
// must be the same request.
template <class R>
constexpr bool named_after(std::string_view variant) {
  if constexpr (json::Record<R>) {
    constexpr std::string_view prefix = "variant ProxyRequest::";
    constexpr std::string_view name = json::RecordInfo<R>::desc.name;
    return name.starts_with(prefix) && name.substr(prefix.size()) == variant;
  } else {
    return true;
  }
}
#define MW_PROXY_REQUEST(Variant, Record, ...) \
  static_assert(named_after<Record>(#Variant), "the record of " #Variant " is named after another variant");
#include "core/proxy/request_variants.def"

}  // namespace

void ProxyRequest::serialize(std::string& out) const {
  out += R"({"method":)";
  json::write_string(out, method());
  std::visit(
      [&out]<class R>(const R& record) {
        if constexpr (json::Record<R>) {
          out += R"(,"data":)";
          json::write_compact(out, record);
        }
      },
      request);
  out += '}';
}

std::string ProxyRequest::serialize() const {
  std::string out;
  out.reserve(128);
  serialize(out);
  return out;
}

std::ostream& operator<<(std::ostream& os, const ProxyRequest& request) {
  std::visit(
      [&]<class R>(const R& record) {
        if constexpr (json::Record<R>) {
          os << json::debug_string(record);
        } else {
          os << "ProxyRequest::" << request.method();
        }
      },
      request.request);
  return os;
}

}  // namespace mw::proxy
