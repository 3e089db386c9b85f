/*
 * Runs a pass over the mirrors and keeps a tally of unsuccessful results in memory, writing the
 * whole tally to disk after each change. The file is read once, in the constructor; from then on
 * failure_counts_ is what decisions rest on. check_periodic_sync tells the owner when to call
 * sync_all, which first counts the results of the pass and then hands the ids that reached the
 * limit to auto_disable_mirror. Mirrors switched off there gather in auto_disabled_ until the
 * owner collects them with take_auto_disabled.
 */
#include "core/sync/mirror_sync.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"

namespace mw {

namespace fs = std::filesystem;

namespace {

// All or nothing: {"a": 3, "b": -1} gives no counts rather than just a's, and 3.0 is refused as
// well, being a float. With exceptions off, bad syntax comes back as a discarded value, hence the
// first test.
std::optional<FailureCounts> parse_failure_counts(const std::string& text) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded() || !document.is_object()) return std::nullopt;
  FailureCounts counts;
  for (const auto& [id, count] : document.items()) {
    if (!count.is_number_unsigned()) return std::nullopt;
    counts[id] = count.get<std::uint64_t>();
  }
  return counts;
}

// Has no failing outcome, so construction goes on whatever state the file is in. A malformed file
// is left as it is until the next save replaces it.
FailureCounts load_failure_counts(const std::optional<fs::path>& path) {
  if (!path) return {};
  auto text = security::read_to_string_no_follow(*path);
  if (!text) {
    if (text.error().kind() == ErrorKind::NotFound) {
      spdlog::debug("No mirror failure counts yet path={}", display_path(*path));
    } else {
      spdlog::warn("Mirror failure counts unreadable, starting without counts path={} error={}", display_path(*path),
                   text.error().display());
    }
    return {};
  }
  auto counts = parse_failure_counts(*text);
  if (!counts) {
    spdlog::warn("Mirror failure counts malformed, starting without counts path={}", display_path(*path));
    return {};
  }
  return std::move(*counts);
}

}  // namespace

std::optional<fs::path> failure_counts_path(const platform::UserPaths& paths) {
  auto data_dir = paths.home_data_dir();
  if (!data_dir) return std::nullopt;
  return *data_dir / "mirror_failures.json";
}

void save_failure_counts(const std::optional<fs::path>& path, const FailureCounts& counts) {
  if (!path) return;
  const fs::path directory = path->parent_path();
  std::error_code error;
  // The mode is set just on a directory made here; one that exists keeps the permissions it has.
  if (!fs::exists(directory, error)) {
    fs::create_directories(directory, error);
    if (!error) fs::permissions(directory, fs::perms::owner_all, fs::perm_options::replace, error);
  }
  // Started as an object because a default JSON value would dump as "null" for an empty map, which
  // parse_failure_counts refuses.
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [id, count] : counts) document[id] = count;
  // Replacing undecodable bytes keeps dump() from throwing on an odd id.
  const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  // Losing a save only costs counts of a later process; this one keeps its own.
  [[maybe_unused]] auto ignored = security::atomic_write(*path, text);
}

// The load reads counts_path_, so that member must stay declared ahead of failure_counts_: members
// are initialised in declaration order, not in the order of this list.
MirrorSyncCoordinator::MirrorSyncCoordinator(const platform::UserPaths& paths, const platform::Clock& clock)
    : clock_(&clock), counts_path_(failure_counts_path(paths)), failure_counts_(load_failure_counts(counts_path_)) {}

bool MirrorSyncCoordinator::check_periodic_sync() {
  if (!enabled_) {
    last_sync_.reset();
    return false;
  }
  const auto now = clock_->monotonic_now();
  if (last_sync_ && (now < *last_sync_ || now - *last_sync_ < PERIODIC_SYNC_INTERVAL)) return false;
  // Set before the pass runs, so its duration counts towards the interval and a failed pass waits
  // as long as a good one. With a pass allowed at 1000 s, 1299 s answers false and 1300 s true.
  last_sync_ = now;
  return true;
}

void MirrorSyncCoordinator::set_enabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (!enabled) last_sync_.reset();
}

std::vector<AutoDisabledMirror> MirrorSyncCoordinator::take_auto_disabled() { return std::exchange(auto_disabled_, {}); }

Result<std::vector<MirrorSyncResult>> MirrorSyncCoordinator::sync_all(CoreBackend& backend) {
  auto results = backend.sync_all_mirrors({});
  if (!results) return std::unexpected(std::move(results.error()));

  // Switching off waits until all results are counted and saved, so a failing back-end call there
  // cannot cost the counts of mirrors later in the list.
  std::vector<std::string> to_disable;
  for (const MirrorSyncResult& result : *results) {
    if (result.success) {
      if (failure_counts_.erase(result.mirror_id) > 0) save_failure_counts(counts_path_, failure_counts_);
      continue;
    }
    // A mirror without an entry starts at 0 here. A count of 9 becomes 10 and queues the mirror;
    // should switching it off fail, 10 stays stored and the next failure makes 11, which is why
    // the test below is >= and not ==.
    std::uint64_t& count = failure_counts_[result.mirror_id];
    if (count < std::numeric_limits<std::uint64_t>::max()) ++count;
    // A mirror listed twice in one pass is switched off once.
    if (count >= MAX_CONSECUTIVE_FAILURES &&
        std::find(to_disable.begin(), to_disable.end(), result.mirror_id) == to_disable.end()) {
      to_disable.push_back(result.mirror_id);
    }
    save_failure_counts(counts_path_, failure_counts_);
  }

  for (const std::string& id : to_disable) {
    if (auto disabled = auto_disable_mirror(backend, id); !disabled) return std::unexpected(std::move(disabled.error()));
  }
  return results;
}

Result<void> MirrorSyncCoordinator::auto_disable_mirror(CoreBackend& backend, const std::string& mirror_id) {
  std::string reason = fmt::format("auto-disabled after {} consecutive sync failures", MAX_CONSECUTIVE_FAILURES);

  // Listed before the update so that the report shows the mirror as it was. An id missing from the
  // list is still switched off, just without a warning or a report.
  auto mirrors = backend.fetch_mirrors({});
  if (!mirrors) return std::unexpected(std::move(mirrors.error()));
  std::optional<FileMirror> listed;
  for (FileMirror& mirror : *mirrors) {
    if (mirror.id == mirror_id) {
      listed = std::move(mirror);
      break;
    }
  }

  auto updated = backend.update_mirror({.mirror_id = mirror_id, .enabled = false, .target_path = std::nullopt});
  if (!updated) return std::unexpected(std::move(updated.error()));

  // Dropped after the update has succeeded, so a failed update keeps the count and is tried again.
  // A mirror switched on later needs ten new failures.
  if (failure_counts_.erase(mirror_id) > 0) save_failure_counts(counts_path_, failure_counts_);

  if (listed) {
    spdlog::warn("Auto-disabled mirror {} ({} → {}) after {} consecutive failures", listed->id, listed->source_path,
                 listed->target_path, MAX_CONSECUTIVE_FAILURES);
    auto_disabled_.push_back({.mirror_id = listed->id,
                              .source_path = listed->source_path,
                              .target_path = listed->target_path,
                              .reason = std::move(reason)});
  }
  return {};
}

}  // namespace mw
