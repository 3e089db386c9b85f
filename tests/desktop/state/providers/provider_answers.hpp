#pragma once

// A provider's answer awaited, with the test failing when it is not the
// kind of answer the test expects.

#include <gtest/gtest.h>

#include <utility>

#include "desktop/state/providers/provider_result.hpp"
#include "tests/desktop/bridge_support/core_home.hpp"

namespace mw::test {

// The value; an error fails the test.
template <class T>
T provided(state::ProviderTask<T>&& task) {
  auto result = wait(std::move(task));
  EXPECT_TRUE(result) << result.error().description();
  return result ? std::move(*result) : T{};
}

inline bool done(state::ProviderTask<void>&& task) {
  auto result = wait(std::move(task));
  EXPECT_TRUE(result) << result.error().description();
  return result.has_value();
}

// The error; a success fails the test.
template <class T>
models::MarblewickError refused(state::ProviderTask<T>&& task) {
  auto result = wait(std::move(task));
  EXPECT_FALSE(result) << "the call succeeded";
  return result ? models::MarblewickError{} : result.error();
}

}  // namespace mw::test
