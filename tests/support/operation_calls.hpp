#pragma once

// Every asynchronous operation as a callable, in interface order, so one test
// can drive all of them through any back end.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/core_backend.hpp"

namespace mw::test {

struct OperationCall {
  std::string_view name;
  std::string_view group;
  // Calls the operation with a default request; answers the error's display
  // text, or none on success.
  std::function<std::optional<std::string>(CoreBackend&)> call;
};

inline std::vector<OperationCall> every_operation() {
  return {
#define MW_OPERATION(Request, name, Group, Proxy, Body)                                          \
  {#name, #Group, [](CoreBackend& backend) -> std::optional<std::string> {                       \
     auto result = backend.name(ops::Request{});                                                 \
     if (result) return std::nullopt;                                                            \
     return result.error().display();                                                            \
   }},
#include "core/backend/operations.def"
  };
}

}  // namespace mw::test
