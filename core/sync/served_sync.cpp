#include "core/sync/served_sync.hpp"

#include <memory>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/platform/subprocess.hpp"
#include "core/sync/sync_runner.hpp"

namespace mw {

namespace {

// A git job's fetch and push wait on the remote; only its merge changes
// what the store reads.
// The fetch and the push end once `stop` is asked; the merge never does.
std::optional<proxy::SplitSync> split_git(const SyncJob& job, std::stop_token stop) {
  const auto* git = std::get_if<SyncJob::Git>(&job.job);
  if (git == nullptr) return std::nullopt;
  struct Shared {
    SyncJob::Git job;
    platform::SystemProcessRunner processes;
    local::GitFetched fetched;
    std::stop_token stop;
    // From the fetch until the steps are gone, after the sync's answer.
    std::optional<local::GitSyncMark> under_way;
  };
  auto shared = std::make_shared<Shared>();
  shared->job = *git;
  shared->stop = std::move(stop);
  return proxy::SplitSync{
      .fetch = [shared]() -> Result<void> {
        shared->under_way.emplace(shared->job.path);
        auto fetched = local::fetch_for_git_sync(shared->job, shared->processes, shared->stop);
        if (!fetched) return std::unexpected(std::move(fetched.error()));
        shared->fetched = *fetched;
        return {};
      },
      .merge = [shared] { return local::merge_git_sync(shared->job, shared->processes, shared->fetched); },
      .push = [shared] { return local::push_git_sync(shared->job, shared->processes, shared->stop); },
  };
}

}  // namespace

proxy::SyncSteps served_sync_steps() {
  return {
      .run = [](SyncJob job) { return run(std::move(job)); },
      .reload = [](CoreBackend& backend) -> Result<void> {
        if (auto* local = backend.as<local::LocalBackend>()) return local->db().reload_storage();
        return {};
      },
      .split = split_git,
  };
}

}  // namespace mw
