#pragma once

// Records as the core writes them and the application reads them back, and
// the golden cases' bytes, for the conversion tests.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>

#include "core/ffi/wire_types.hpp"
#include "desktop/bridge/converters.hpp"
#include "desktop/bridge/golden.hpp"
#include "desktop/models/date.hpp"
#include "tests/core/ffi/bytes.hpp"

namespace mw::test {

inline models::Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int micros = 0) {
  using namespace std::chrono;
  return models::Date(sys_days(year(y) / month(mo) / day(d))) + hours(h) + minutes(mi) + seconds(s) +
         microseconds(micros);
}

// `record` as the core writes it, read back as the application reads it.
template <class T>
T through_the_boundary(const T& record) {
  auto bytes = ffi::write_whole(record);
  EXPECT_TRUE(bytes.has_value());
  auto lifted = bridge::Converter<T>::lift(bytes.value_or(std::string()));
  EXPECT_TRUE(lifted.has_value());
  return lifted.value_or(T{});
}

// The bytes of the golden case `name`; empty when there is none.
inline std::string golden_bytes(std::string_view name) {
  for (const auto& golden : ffi::bridge_golden::cases()) {
    if (golden.name != name) continue;
    std::string spaced;  // from_hex reads "00 01 ..."
    for (std::size_t i = 0; i < golden.hex.size(); i += 2) spaced.append(golden.hex.substr(i, 2)).push_back(' ');
    return from_hex(spaced);
  }
  return {};
}

}  // namespace mw::test
