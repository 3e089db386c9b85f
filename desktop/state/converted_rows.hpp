#pragma once

// A core call's list of records as the application's models, in the core's
// order.

#include <vector>

#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/convert/other_records.hpp"

namespace mw::state {

template <class Record>
[[nodiscard]] auto converted_rows(const std::vector<Record>& records) {
  std::vector<decltype(bridge::to_model(records.front()))> rows;
  rows.reserve(records.size());
  for (const auto& record : records) rows.push_back(bridge::to_model(record));
  return rows;
}

}  // namespace mw::state
