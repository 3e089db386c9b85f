#pragma once

// The cloud back end's answer to every operation it does not carry yet:
// Todo "<operation> is not available yet in the cloud back end". The
// client overrides each operation it carries; what is left here is what
// is still to come.

#include "core/backend/core_backend.hpp"

namespace mw::supabase {

[[nodiscard]] Error not_available_yet(std::string_view operation);

class PendingCloudOperations : public CoreBackend {
 public:
#define MW_OPERATION(Request, name, Group, Proxy, Body)                           \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request&) override { \
    return std::unexpected(not_available_yet(#name));                             \
  }
#include "core/backend/operations.def"
};

}  // namespace mw::supabase
