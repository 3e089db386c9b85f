#pragma once

// Request records of the proxy protocol that the operation set does not
// provide: the synchronous queries the proxy carries, the server's own sync,
// and the wire form of a conflict resolution. Each names its answer's value
// as `Result`, as the operation set's records do.

#include <optional>
#include <string>

#include "core/backend/requests.hpp"
#include "core/data/json/json.hpp"

namespace mw::proxy {

// the root directory's id
struct RootId {
  using Result = std::string;
  bool operator==(const RootId&) const = default;
};

// one run of the server back end's own sync job
struct Sync {
  using Result = void;
  bool operator==(const Sync&) const = default;
};

// whether the server back end keeps version history
struct SupportsVersionHistory {
  using Result = bool;
  bool operator==(const SupportsVersionHistory&) const = default;
};

// the server back end's current device id
struct CurrentDeviceId {
  using Result = std::optional<std::string>;
  bool operator==(const CurrentDeviceId&) const = default;
};

// sets or, when absent, clears the server back end's current device id
struct SetCurrentDeviceId {
  using Result = void;
  std::optional<std::string> device_id;

  bool operator==(const SetCurrentDeviceId&) const = default;
};
MW_RECORD_NAMED(SetCurrentDeviceId, "variant ProxyRequest::SetCurrentDeviceId",
                MW_FIELD(device_id));

// `ops::ResolveConflict` as it travels: the resolution is any text, which
// the server turns into a `ConflictResolution` when it runs the request.
struct ResolveConflict {
  using Result = void;
  std::string conflict_id;
  std::string resolution;

  // The client's form: "KeepLocal", "KeepRemote" or "AutoMerge".
  static ResolveConflict from(const ops::ResolveConflict& request) {
    return {request.conflict_id, std::string(to_text(request.resolution))};
  }

  bool operator==(const ResolveConflict&) const = default;
};
MW_RECORD_NAMED(ResolveConflict, "variant ProxyRequest::ResolveConflict",
                MW_FIELD(conflict_id),
                MW_FIELD(resolution));

}  // namespace mw::proxy
