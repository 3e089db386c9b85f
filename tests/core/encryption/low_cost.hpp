#pragma once

#include "core/encryption/key_derivation.hpp"

namespace mw::encryption::test {

// Cheap costs for the tests that are not about the derivation's cost itself.
inline constexpr KeyDerivationParams low_cost{.memory_cost = 64, .time_cost = 1, .parallelism = 1};

}  // namespace mw::encryption::test
