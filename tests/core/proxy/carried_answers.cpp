/*
 * Builds the table of sample answers for the requests that a proxy server passes on to its back
 * end. carried_answers expands a pack over the indices of the request variant, and add_answer
 * skips the types the server answers itself and appends one entry for each of the others.
 */
#include "tests/core/proxy/carried_answers.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "core/proxy/answer_kind.hpp"
#include "tests/core/proxy/result_samples.hpp"

namespace mw::test {
namespace {

using proxy::ProxyRequest;
using proxy::ProxyResponse;
using proxy::ResultPayload;

// A list of exclusions: a new request type counts as an operation unless it is named here, and
// add_answer then needs it to have a nested Result.
template <class Record>
constexpr bool is_operation_record =
    !std::is_same_v<Record, proxy::RootId> && !std::is_same_v<Record, proxy::Sync> &&
    !std::is_same_v<Record, proxy::SupportsVersionHistory> && !std::is_same_v<Record, proxy::CurrentDeviceId> &&
    !std::is_same_v<Record, proxy::SetCurrentDeviceId> && !std::is_same_v<Record, proxy::ResolveConflict>;

// Kind cannot be deduced from a nested Value, so callers have to name it.
template <class Kind>
ProxyResponse ok(typename Kind::Value value) {
  return {ProxyResponse::Ok{ResultPayload{Kind{std::move(value)}}}};
}

template <std::size_t I>
void add_answer(std::vector<CarriedAnswer>& out) {
  using Record = std::variant_alternative_t<I, ProxyRequest::Variant>;
  if constexpr (is_operation_record<Record>) {
    using Value = typename Record::Result;
    const ProxyResponse unit{ProxyResponse::Ok{ResultPayload{proxy::result::Unit{}}}};
    // An operation with a void Result keeps these defaults: no value, and Unit for both answers.
    CarriedAnswer answer{.index = I, .value = {}, .ok = unit, .empty = unit};
    if constexpr (!std::is_void_v<Value>) {
      answer.value = sample_of<Value>(I, true);
      answer.ok = ok<proxy::AnswerKind<Record>>(sample_of<Value>(I, true));
      answer.empty = ok<proxy::AnswerKind<Record>>(Value{});
    }
    out.push_back(std::move(answer));
  }
}

}  // namespace

std::vector<CarriedAnswer> carried_answers() {
  std::vector<CarriedAnswer> out;
  // The comma fold runs from left to right, which gives the wire order. Skipped types leave gaps,
  // so an entry's place in the vector need not equal its index.
  [&]<std::size_t... I>(std::index_sequence<I...>) { (add_answer<I>(out), ...); }
  (std::make_index_sequence<ProxyRequest::variant_count>{});
  return out;
}

}  // namespace mw::test
