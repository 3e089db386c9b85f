#pragma once

// For each request the proxy server carries to its back end's operation:
// the value the back end is given to answer it with and the server's
// answers, made once in carried_answers.cpp so that the server's test loops
// over wire indices instead of instantiating each result's samples and
// kinds again.

#include <any>
#include <cstddef>
#include <vector>

#include "core/proxy/proxy_response.hpp"

namespace mw::test {

struct CarriedAnswer {
  std::size_t index;  // the request's wire index (its request_sample)
  // For RecordingBackend::answers: sample_of the operation's Result, with
  // the wire index as the seed; empty for an operation without one.
  std::any value;
  proxy::ProxyResponse ok;     // the server's answer to `value`: it in the request's kind, or Unit
  proxy::ProxyResponse empty;  // its answer to the Result's empty value, or Unit
};

// In wire order; all requests but the six that the server answers itself
// (RootId, Sync, SupportsVersionHistory, CurrentDeviceId,
// SetCurrentDeviceId, ResolveConflict).
std::vector<CarriedAnswer> carried_answers();

}  // namespace mw::test
