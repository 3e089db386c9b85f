#pragma once

// A filled-in value of any result an operation gives, as sample_value makes
// records: also versioned-update outcomes (a success for an even seed, a
// conflict for an odd one) and maps from note ids, which hold one filled and
// one empty entry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "core/data/conflict.hpp"
#include "core/data/json/json.hpp"
#include "tests/support/sample_values.hpp"

namespace mw::test {

template <class V>
V sample_of(std::size_t seed, bool present) {
  if constexpr (std::is_same_v<V, UpdateResult>) {
    if (seed % 2 == 0) return UpdateResult{UpdateResult::Success{static_cast<std::int64_t>(seed)}};
    return UpdateResult{UpdateResult::Conflict{sample_value<ConflictInfo>(seed, present)}};
  } else if constexpr (json::IsOptional<V>::value) {
    if (!present) return std::nullopt;
    return sample_of<typename V::value_type>(seed, present);
  } else if constexpr (requires { typename V::mapped_type; }) {
    V out;
    out.emplace("note \"b\"" + std::to_string(seed), sample_value<typename V::mapped_type>(seed, present));
    out.emplace("note a", typename V::mapped_type{});
    return out;
  } else {
    return sample_value<V>(seed, present);
  }
}

}  // namespace mw::test
