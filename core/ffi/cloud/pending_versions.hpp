#pragma once

// A note's local version brought to the one the cloud gave its last push,
// and, when the notebook refuses that write twice, kept for the note's next
// push: in the core object's map and in the notebook's Meta rows, so that a
// restart keeps it too. Both run on the notebook, inside a push.

#include <cstdint>
#include <string>

#include "core/ffi/core.hpp"
#include "core/local/local_backend.hpp"

namespace mw::ffi::cloud {

// Sets the local version, with one retry; after two failures the version
// waits for the note's next push.
void set_local_version_or_schedule(MarblewickCore& core, local::LocalBackend& notebook, const std::string& note_id,
                                   std::int64_t version);

// Applies the version the note's last push could not set, if one waits; a
// failure keeps it waiting. Never changes the push's outcome.
void reconcile_pending_version(MarblewickCore& core, local::LocalBackend& notebook, const std::string& note_id);

}  // namespace mw::ffi::cloud
