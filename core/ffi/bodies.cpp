/*
 * Creates the core object from paths read out of the environment, once the worker pool exists, and
 * forwards the runtime start and two plain queries.
 */
#include "core/ffi/bodies.hpp"

#include "core/platform/user_paths.hpp"

namespace mw::ffi::bodies {

std::shared_ptr<MarblewickCore> core_new() {
  (void)worker_pool();  // made with the first object, announced by initialize_runtime
  return MarblewickCore::make(platform::UserPaths::from_environment());
}

void initialize_runtime() { ffi::initialize_runtime(); }

bool is_initialized(MarblewickCore& core) { return core.is_initialized(); }

std::uint64_t get_pending_sync_count(MarblewickCore& core) { return core.get_pending_sync_count(); }

}  // namespace mw::ffi::bodies
