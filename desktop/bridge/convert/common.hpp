#pragma once

// The steps every conversion into the models shares: optional times,
// sequences element by element, and the core's unsigned counts checked into
// the models' signed width.

#include <cstdint>
#include <expected>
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

// `count` in the models' signed width, or the error that names the field;
// never wrapped.
[[nodiscard]] std::expected<std::int64_t, models::MarblewickError> signed_count(std::uint64_t count,
                                                                               std::string_view name);

// Each record through `convert`, in order.
template <class Record, class Convert>
[[nodiscard]] auto each_converted(const std::vector<Record>& records, Convert convert) {
  std::vector<std::invoke_result_t<Convert&, const Record&>> out;
  out.reserve(records.size());
  for (const auto& record : records) out.push_back(convert(record));
  return out;
}

}  // namespace mw::bridge
