#pragma once

// The requests of one family of the operation set:
// the realtime change feed.
// core/backend/requests.hpp includes every family.


#include "core/data/records.hpp"

namespace mw::ops {

// starts the realtime change feed; has a default body
struct EnableRealtime {
  using Result = void;

  bool operator==(const EnableRealtime&) const = default;
};

// subscribes the feed to changes of all the user's tables; has a default body
struct SubscribeAllUserTables {
  using Result = void;

  bool operator==(const SubscribeAllUserTables&) const = default;
};

}  // namespace mw::ops
