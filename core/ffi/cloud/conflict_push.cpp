// Conflicts resolved on this device, marked resolved in the cloud. Nothing
// records what went up, so every call sends every resolved conflict again;
// the cloud row only gets a newer time.
#include <spdlog/spdlog.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/data/conflict.hpp"
#include "core/data/json/json.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::bodies {
namespace {

// The stored resolution as the client sends it: a text this system never
// writes cannot be sent, and fails that conflict alone.
Result<void> send_conflict_resolution(supabase::SupabaseClient& client, const ConflictInfo& conflict,
                                      const std::string& resolution) {
  auto strategy = from_str<ConflictResolution>(resolution);
  if (!strategy) return std::unexpected(std::move(strategy.error()));
  return client.sync_conflict_resolution(conflict.id, *strategy);
}

std::expected<std::uint64_t, FfiError> push_resolved_conflicts(MarblewickCore& core) {
  // The client first, as every cloud body takes its slots; let go before
  // the notebook is waited for.
  const bool connected = static_cast<bool>(cloud::ClientTurn(core));
  auto resolved =
      cloud::on_notebook(core, [](local::LocalBackend& notebook) -> std::expected<std::vector<ConflictInfo>, FfiError> {
        auto conflicts = local::fetch_resolved_conflicts(notebook);
        if (!conflicts) return std::unexpected(FfiError::from(conflicts.error()));
        return std::move(*conflicts);
      });
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  if (resolved->empty()) return 0;

  const auto not_connected = [&resolved] {
    spdlog::debug("Supabase not connected, skipping conflict resolution sync ({} conflicts)", resolved->size());
    return std::uint64_t{0};
  };
  if (!connected) return not_connected();
  const cloud::ClientTurn client(core);
  if (!client) return not_connected();
  std::uint64_t synced = 0;
  for (const ConflictInfo& conflict : *resolved) {
    if (!conflict.resolution) {
      spdlog::warn("Resolved conflict missing resolution strategy, skipping conflict_id={}", conflict.id);
      continue;
    }
    if (auto sent = send_conflict_resolution(*client, conflict, *conflict.resolution); !sent) {
      spdlog::warn("Failed to sync conflict resolution to cloud conflict_id={} error={}", conflict.id,
                   sent.error().display());
      continue;
    }
    cloud::add_saturating(synced);
    spdlog::debug("Synced conflict resolution to cloud conflict_id={} resolution={}", conflict.id,
                  *conflict.resolution);
  }
  if (synced > 0) spdlog::info("Synced conflict resolutions to cloud synced={} total={}", synced, resolved->size());
  return synced;
}

}  // namespace

std::shared_ptr<CoreFuture> sync_resolved_conflicts_to_cloud(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core] { return outcome_of(push_resolved_conflicts(*core)); });
}

}  // namespace mw::ffi::bodies
