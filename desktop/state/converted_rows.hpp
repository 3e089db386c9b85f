#pragma once

// A core call's list of records as the application's models, in the core's
// order.

#include <vector>

#include "desktop/bridge/convert/common.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/convert/other_records.hpp"

namespace mw::state {

template <class Record>
[[nodiscard]] auto converted_rows(const std::vector<Record>& records) {
  return bridge::each_converted(records, [](const Record& record) { return bridge::to_model(record); });
}

}  // namespace mw::state
