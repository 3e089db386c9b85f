#pragma once

// The steps every conversion into the models shares: optional times,
// sequences element by element, and the core's unsigned counts checked into
// the models' signed width.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "desktop/models/date.hpp"
#include "desktop/models/error.hpp"

namespace mw::bridge {

// Absent stays absent; a present text goes through parse_date.
[[nodiscard]] std::optional<models::Date> optional_date_of(const std::optional<std::string>& text);

// One count of a record: the core's value, where the model keeps it, and
// its field's name for the refusal.
struct CountInto {
  std::uint64_t value;
  std::int64_t* into;
  std::string_view name;
};

// Stores every count in the models' signed width, or gives the refusal of
// the first that does not fit, naming its field; never wraps.
[[nodiscard]] std::optional<models::MarblewickError> store_counts(std::initializer_list<CountInto> counts);

// Each record through `convert`, in order.
template <class Record, class Convert>
[[nodiscard]] auto each_converted(const std::vector<Record>& records, Convert convert) {
  std::vector<std::invoke_result_t<Convert&, const Record&>> out;
  out.reserve(records.size());
  for (const auto& record : records) out.push_back(convert(record));
  return out;
}

}  // namespace mw::bridge
