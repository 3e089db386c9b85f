#include "core/sync/served_sync.hpp"

#include <utility>

#include "core/local/local_backend.hpp"
#include "core/sync/sync_runner.hpp"

namespace mw {

proxy::SyncSteps served_sync_steps() {
  return {
      .run = [](SyncJob job) { return run(std::move(job)); },
      .reload = [](CoreBackend& backend) -> Result<void> {
        if (auto* local = backend.as<local::LocalBackend>()) return local->db().reload_storage();
        return {};
      },
  };
}

}  // namespace mw
