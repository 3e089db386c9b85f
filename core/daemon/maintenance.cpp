/*
 * Runs the daemon's chores against the cloud and the notebook, keeping no state between calls.
 * Both cloud functions pass their replies through judge, which turns an HTTP refusal into an
 * Error. They differ in what a failure does: the notification clean-up returns it to the caller,
 * while the conflict push logs it and goes on. The mirror marks have to be set before the pass
 * writes, the order MachineSyncSteps::sync_mirrors keeps.
 */
#include "core/daemon/maintenance.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <limits>

#include "core/data/timestamp.hpp"
#include "core/local/local_notebook.hpp"
#include "core/net/http_client.hpp"
#include "core/security/validation.hpp"

namespace mw::daemon {

namespace {

// 2xx is success; 401 and other refusals are failures with `what`.
Result<void> judge(const net::HttpResponse& reply, std::string_view what) {
  // Tested before the general case, so a 401 gives the same text for every request and `what`
  // appears only in other refusals.
  if (reply.status == 401) return std::unexpected(Error::supabase("authentication rejected"));
  if (!net::is_success(reply.status)) {
    return std::unexpected(Error::supabase(std::string(what) + net::status_text(reply.status)));
  }
  return {};
}

Result<void> push_resolution(CloudClient& client, const ConflictInfo& conflict, const std::string& resolution,
                             const platform::Clock& clock) {
  // The id becomes part of the row filter below, so a malformed one must stop here, before a
  // request is built.
  if (auto id = security::validate_uuid(conflict.id); !id) return std::unexpected(std::move(id.error()));
  nlohmann::ordered_json body;
  body["resolved"] = true;
  body["resolution"] = resolution;
  // This is the time of the push, not the time the conflict was resolved locally.
  body["resolved_at"] =
      format_timestamp_offset(std::chrono::time_point_cast<std::chrono::nanoseconds>(clock.wall_now()));
  auto reply = client.patch("conflicts", {{"id", "eq." + conflict.id}}, body.dump());
  if (!reply) return std::unexpected(std::move(reply.error()));
  return judge(*reply, "sync conflict resolution failed: ");
}

}  // namespace

Result<std::int64_t> cleanup_expired_agent_notifications(CloudClient& client) {
  auto reply = client.post_rpc("cleanup_expired_agent_notifications", "{}");
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (auto judged = judge(*reply, "cleanup notifications RPC failed: "); !judged) {
    return std::unexpected(std::move(judged.error()));
  }
  // With exceptions switched off, malformed JSON comes back as a discarded value, which the next
  // check turns into an error.
  const auto parsed = nlohmann::json::parse(reply->body.expose(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_number_integer()) {
    return std::unexpected(Error::invalid_response("cleanup notifications RPC answer is not an integer"));
  }
  // The parser stores non-negative integers as unsigned, so 7 comes through here and -1 takes the
  // last return. A count above the signed maximum is clamped: 9223372036854775808 becomes
  // 9223372036854775807.
  if (parsed.is_number_unsigned()) {
    const auto value = parsed.get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(value);
  }
  return parsed.get<std::int64_t>();
}

// Nothing here marks a conflict as sent: if the fetch still returns it on a later call, it is
// patched again with a new resolved_at.
void sync_resolved_conflicts_to_cloud(LocalNotebook& local, CloudClient& client, const platform::Clock& clock) {
  auto conflicts = local::fetch_resolved_conflicts(local);
  if (!conflicts) {
    spdlog::warn("Failed to fetch resolved conflicts: {}", conflicts.error().display());
    return;
  }
  std::uint64_t synced = 0;
  for (const auto& conflict : *conflicts) {
    if (!conflict.resolution) {
      spdlog::warn("Resolved conflict missing resolution strategy, skipping conflict_id={}", conflict.id);
      continue;
    }
    if (auto pushed = push_resolution(client, conflict, *conflict.resolution, clock); !pushed) {
      spdlog::warn("Failed to sync conflict resolution to cloud conflict_id={} error={}", conflict.id,
                   pushed.error().display());
      continue;
    }
    if (synced != std::numeric_limits<std::uint64_t>::max()) ++synced;
    spdlog::debug("Synced conflict resolution to cloud conflict_id={} resolution={}", conflict.id,
                  *conflict.resolution);
  }
  // The total includes skipped and failed conflicts: three fetched, one without a resolution and
  // one refused, gives synced=1 total=3.
  if (synced > 0) spdlog::info("Synced conflict resolutions to cloud synced={} total={}", synced, conflicts->size());
}

void mark_all_mirror_targets(LocalNotebook& local, watcher::SharedDebouncer& debouncer) {
  auto mirrors = local.fetch_mirrors({});
  if (!mirrors) return;
  for (const auto& mirror : *mirrors) {
    if (mirror.enabled) sync::debouncer_mark(debouncer, mirror.target_path);
  }
}

}  // namespace mw::daemon
