#pragma once

// A back end for tests that forwards every operation to a real one and
// records the names of the operations called, in order. A test derives from
// it and overrides the one operation it breaks.

#include <string_view>
#include <vector>

#include "core/backend/core_backend.hpp"

namespace mw::test {

class ForwardingBackend : public CoreBackend {
 public:
  explicit ForwardingBackend(CoreBackend& inner) noexcept : inner_(inner) {}

  std::vector<std::string_view> calls;

#define MW_OPERATION(Request, name, Group, Proxy, Body)                                 \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request& request) override { \
    calls.push_back(#name);                                                             \
    return inner_.name(request);                                                        \
  }
#define MW_SYNC(Return, name, Parameters, Arguments, Qualifier, Group, Body) \
  Return name Parameters Qualifier override { return inner_.name Arguments; }
#include "core/backend/operations.def"

 protected:
  CoreBackend& inner_;
};

}  // namespace mw::test
