#pragma once

// The one column of a store test's `SELECT COUNT(*) AS n`.

#include <cstdint>

#include "core/data/json/describe.hpp"

namespace mw::test {

struct CountRow {
  std::int64_t n = 0;
};
MW_RECORD(CountRow, MW_FIELD(n));

}  // namespace mw::test
