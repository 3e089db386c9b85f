#pragma once

// The operation list as data: one row per CoreBackend operation, in interface
// order, for tests that cover every operation and for the proxy's tables.

#include <array>
#include <cstddef>
#include <string_view>

namespace mw {

struct OperationInfo {
  std::string_view name;     // "fetch_directory"
  std::string_view request;  // "FetchDirectory"; empty for synchronous queries
  std::string_view group;    // "Notes", "Teams", ...
  bool synchronous;
  std::string_view proxy;  // "Carried", "Refused" or "Local"; empty for synchronous queries
  bool default_body;  // the interface supplies a body
};

inline constexpr auto operation_table = std::to_array<OperationInfo>({
#define MW_OPERATION(Request, name, Group, Proxy, Body) \
  {#name, #Request, #Group, false, #Proxy, std::string_view(#Body) == "Default"},
#define MW_SYNC(Return, name, Parameters, Arguments, Qualifier, Group, Body) \
  {#name, "", #Group, true, "", std::string_view(#Body) != "Required"},
#include "core/backend/operations.def"
});

}  // namespace mw
