#pragma once

// For each operation the proxy client carries: a sample request, what the
// client must send for it, answers of its kind and of another, and the call
// itself, made once in carried_calls.cpp so that the client's test loops
// over the operations instead of instantiating each request's samples,
// results and printers again.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"

namespace mw::proxy {
class ProxyClient;
}  // namespace mw::proxy

namespace mw::test {

struct CarriedCall {
  std::string_view name;  // the client's operation ("fetch_directory")
  // The request is sample_value of its record, seeded with the operation's
  // place among the carried ones and filled for an even seed.
  std::string body;  // the request as the writer puts it
  bool gives_value;  // false for an operation whose Result is void
  // Ok answers: the request's kind holding sample_of its Result (or Unit);
  // the kind's empty value, for an optional or a list; another kind.
  std::string answer;
  std::optional<std::string> empty_answer;
  std::string other_answer;

  struct Outcome {
    Result<void> result;  // the call's, without its value
    // For a success with a value: that it was the one answered.
    ::testing::AssertionResult gave = ::testing::AssertionSuccess();
  };
  // Calls the operation with the request; `empty`: the answer held the
  // empty value rather than the sample.
  std::function<Outcome(proxy::ProxyClient& client, bool empty)> call;
};

// In the order of core/backend/operations.def.
std::vector<CarriedCall> carried_calls();

}  // namespace mw::test
