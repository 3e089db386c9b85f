#pragma once

// Every asynchronous operation as a callable, in interface order, so one test
// can drive all of them through any back end.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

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

// Checks the fixed answer that a back end without the cloud gives for `op`:
// teams, shared workspaces and delta sync need the cloud, app updates are
// unsupported, the user's shared workspaces, settings and sync time are
// empty. Operations of other families are not checked.
inline void expect_cloud_only_answer(const OperationCall& op, const std::optional<std::string>& outcome) {
  if (op.group == "Teams") {
    EXPECT_EQ(outcome, "todo: teams require cloud backend");
  } else if (op.group == "SharedWorkspaces") {
    EXPECT_EQ(outcome, op.name == "fetch_user_shared_workspaces"
                           ? std::nullopt
                           : std::optional<std::string>("todo: shared workspaces require cloud backend"));
  } else if (op.group == "Releases") {
    EXPECT_EQ(outcome, "unsupported operation: app updates not supported in local mode");
  } else if (op.name == "sync_since") {
    EXPECT_EQ(outcome, "todo: delta sync requires cloud backend");
  } else if (op.group == "Delta" || op.group == "Settings") {
    EXPECT_EQ(outcome, std::nullopt);
  }
}

}  // namespace mw::test
