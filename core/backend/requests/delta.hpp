#pragma once

// The requests of one family of the operation set:
// delta synchronisation.
// core/backend/requests.hpp includes every family.

#include <optional>
#include <string>

#include "core/data/records.hpp"

namespace mw::ops {

// everything changed or deleted after that time
struct SyncSince {
  using Result = SyncDelta;
  std::string since;

  bool operator==(const SyncSince&) const = default;
};
MW_RECORD_NAMED(SyncSince, "variant ProxyRequest::SyncSince",
                MW_FIELD(since));

// the time of the last delta sync as remembered by this back end object
struct LastSyncAt {
  using Result = std::optional<std::string>;

  bool operator==(const LastSyncAt&) const = default;
};

// remembers that time
struct SetLastSyncAt {
  using Result = void;
  std::string timestamp;

  bool operator==(const SetLastSyncAt&) const = default;
};
MW_RECORD_NAMED(SetLastSyncAt, "variant ProxyRequest::SetLastSyncAt",
                MW_FIELD(timestamp));

}  // namespace mw::ops
