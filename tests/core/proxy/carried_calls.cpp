/*
 * Turns the operation table into test data for the proxy client. carried_calls includes
 * operations.def with macros that keep just the Carried rows, and carried_call fills one entry per
 * row from the request type: the expected body, the answers to feed back and a callable that
 * compares the value received. One seed ties an entry together, since the request, the answer and
 * the expected value are all made from it.
 */
#include "tests/core/proxy/carried_calls.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "core/proxy/answer_kind.hpp"
#include "core/proxy/proxy_client.hpp"
#include "tests/core/proxy/request_samples.hpp"
#include "tests/core/proxy/result_samples.hpp"

namespace mw::test {
namespace {

using proxy::ProxyClient;
using proxy::ProxyRequest;
using proxy::ProxyResponse;
using proxy::ResultPayload;
namespace result = proxy::result;

std::string ok(ResultPayload payload) { return ProxyResponse{ProxyResponse::Ok{std::move(payload)}}.serialize(); }

// What the writer makes of the request: the record itself, or for a conflict
// resolution its wire form with the resolution's name; on the wire each
// travels under its own name.
template <class Request>
std::string wire_text(std::string_view method, const Request& request) {
  // The name's position serves as the index of the request variant, so method must be one of
  // method_names; for an unknown name find gives the end, one past the last index.
  const auto* named = std::ranges::find(ProxyRequest::method_names, method);
  const auto index = static_cast<std::size_t>(named - ProxyRequest::method_names.begin());
  if constexpr (std::is_same_v<Request, ops::ResolveConflict>) {
    return request_holding(index, proxy::ResolveConflict::from(request)).serialize();
  } else {
    return request_holding(index, request).serialize();
  }
}

// Finds the answer kind for a request type. The conflict resolution is the exception below,
// because its kind is looked up by its wire type.
template <class Request>
struct KindOfRequest {
  using type = proxy::AnswerKind<Request>;
};
template <>
struct KindOfRequest<ops::ResolveConflict> {
  using type = proxy::AnswerKind<proxy::ResolveConflict>;
};
template <class Request>
using KindOf = typename KindOfRequest<Request>::type;

template <class Request, class Call>
CarriedCall carried_call(std::string_view method, std::string_view name, Call call, std::size_t seed) {
  using Kind = KindOf<Request>;
  using Value = typename Kind::Value;
  Request request = sample_value<Request>(seed, seed % 2 == 0);
  // The body is written here, before the request is moved into the callable further down.
  CarriedCall out{.name = name, .body = wire_text(method, request), .gives_value = !std::is_void_v<Value>};
  if constexpr (std::is_void_v<Value>) {
    out.answer = ok(ResultPayload{Kind{}});
  } else {
    out.answer = ok(ResultPayload{Kind{sample_of<Value>(seed, true)}});
    // None, or an empty list, is an answer like any other.
    if constexpr (json::IsOptional<Value>::value || requires { typename Value::value_type; }) {
      // The condition asks only for a nested value_type, which std::string has too, so a text
      // result gets an empty answer as well.
      out.empty_answer = ok(ResultPayload{Kind{Value{}}});
    }
  }
  // This has to be of a kind the operation does not take: Unit serves for all kinds but Unit
  // itself, which gets a Bool.
  out.other_answer =
      std::is_same_v<Kind, result::Unit> ? ok(ResultPayload{result::Bool{true}}) : ok(ResultPayload{result::Unit{}});
  // The callable owns the request and the seed, so it can be called repeatedly and after this
  // function has returned.
  out.call = [request = std::move(request), call, seed](ProxyClient& client, bool empty) -> CarriedCall::Outcome {
    auto given = call(client, request);
    // On a failed call `gave` keeps its default success, so a caller must look at the result
    // first.
    if (!given) return {std::unexpected(std::move(given).error())};
    if constexpr (!std::is_void_v<Value>) {
      const Value expected = empty ? Value{} : sample_of<Value>(seed, true);
      if (!(*given == expected)) {
        return {{},
                ::testing::AssertionFailure() << "gave " << ::testing::PrintToString(*given) << "\nthe answer held "
                                              << ::testing::PrintToString(expected)};
      }
    }
    return {};
  };
  return out;
}

}  // namespace

std::vector<CarriedCall> carried_calls() {
  std::vector<CarriedCall> out;
// #Request is the method's wire name and #name the client's. out.size() is read before the entry
// is added, so the first row gets seed 0 and the second seed 1.
#define MW_CALL_Carried(Request, name)      \
  out.push_back(carried_call<ops::Request>( \
      #Request, #name, [](ProxyClient& c, const ops::Request& r) { return c.name(r); }, out.size()));
// Refused and local rows expand to nothing and so use up no seed.
#define MW_CALL_Refused(Request, name)
#define MW_CALL_Local(Request, name)
// Pastes the row's Proxy column onto MW_CALL_ to pick one of the three macros above.
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_CALL_##Proxy(Request, name)
#include "core/backend/operations.def"
#undef MW_CALL_Carried
#undef MW_CALL_Refused
#undef MW_CALL_Local
  return out;
}

}  // namespace mw::test
