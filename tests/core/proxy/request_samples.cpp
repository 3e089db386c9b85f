#include "tests/core/proxy/request_samples.hpp"

#include <array>
#include <utility>
#include <variant>

#include "core/data/json/json.hpp"
#include "tests/support/sample_values.hpp"

namespace mw::test {
namespace {

using proxy::ProxyRequest;

template <std::size_t I>
using RecordAt = std::variant_alternative_t<I, ProxyRequest::Variant>;

// By index, and always from a record to move from: every index, and every
// kind of argument, instantiates the variant's nested constructors again,
// and choosing the alternative by type adds overload resolution over all of
// them.
template <std::size_t I>
ProxyRequest holding(RecordAt<I>&& record) {
  return {ProxyRequest::Variant(std::in_place_index<I>, std::move(record))};
}

template <std::size_t I>
ProxyRequest sample_at(bool present) {
  return holding<I>(sample_value<RecordAt<I>>(I, present));
}

template <std::size_t I>
ProxyRequest holding_any(std::any record) {
  return holding<I>(std::any_cast<RecordAt<I>&&>(std::move(record)));
}

constexpr auto samples = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<ProxyRequest (*)(bool), sizeof...(I)>{&sample_at<I>...};
}
(std::make_index_sequence<ProxyRequest::variant_count>{});

constexpr auto holders = []<std::size_t... I>(std::index_sequence<I...>) {
  return std::array<ProxyRequest (*)(std::any), sizeof...(I)>{&holding_any<I>...};
}
(std::make_index_sequence<ProxyRequest::variant_count>{});

// GoogleTest finds no printer for the operation set's records (their
// debug form's operator<< is in mw, not mw::ops) and would show bytes.
template <class Record>
std::string shown(const Record& record) {
  if constexpr (json::Record<Record>) {
    return json::debug_string(record);
  } else {
    return ::testing::PrintToString(record);
  }
}

}  // namespace

ProxyRequest request_sample(std::size_t index, bool present) { return samples.at(index)(present); }

ProxyRequest request_holding(std::size_t index, std::any record) { return holders.at(index)(std::move(record)); }

std::optional<std::string> record_json(const ProxyRequest& request) {
  return std::visit(
      []<class Record>(const Record& record) -> std::optional<std::string> {
        if constexpr (json::Record<Record>) {
          return json::to_string(record);
        } else {
          return std::nullopt;
        }
      },
      request.request);
}

::testing::AssertionResult records(const std::any& recorded, const ProxyRequest& request) {
  return std::visit(
      [&]<class Record>(const Record& record) {
        const Record* held = std::any_cast<Record>(&recorded);
        if (held == nullptr) {
          return ::testing::AssertionFailure() << "the back end received another request than " << request.method();
        }
        if (*held == record) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the back end received " << shown(*held) << "\nthe server was sent " << shown(record);
      },
      request.request);
}

}  // namespace mw::test
