#pragma once

// The server half of the proxy protocol: runs one decoded request against
// the served notebook and answers it. Decoding bodies and encoding answers
// are the caller's; nothing here knows of HTTP.
//
// Every carried request calls the back end's operation of its name with its
// fields as received (the server adds no checks of its own) and answers the
// value in the request's result kind. A failed operation answers `Err` with
// the error's short user message only; paths, ids and causes stay here.
// `RootId`, `SupportsVersionHistory`, `CurrentDeviceId` and
// `SetCurrentDeviceId` are answered from the back end's queries and never
// fail; the device id set is the back end's, so it holds for every client.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

#include "core/backend/core_backend.hpp"
#include "core/backend/sync_job.hpp"
#include "core/proxy/proxy_request.hpp"
#include "core/proxy/proxy_response.hpp"

namespace mw::proxy {

// A sync job in the parts a server runs apart: `fetch` and `push` wait on
// the network and touch nothing the store reads, so they may run beside
// the store's other work; `merge` changes the storage and so runs alone on
// the store thread. Each part runs once, in that order, on any thread;
// `merge` only after `fetch` succeeded, `push` only after `merge` did.
struct SplitSync {
  std::function<Result<void>()> fetch;
  std::function<Result<void>()> merge;
  std::function<Result<void>()> push;
};

// How a server brings its back end in step with the remote copy: `run`
// takes a job to its end on the calling thread; `reload`, called after
// every job whatever its outcome, makes the back end read what the job left
// in its storage; `split`, when set, gives the parts of a job that can run
// apart (none: the job runs whole through `run`), whose waits on the
// network end, failing their part, once the token's stop is asked.
// core/sync/served_sync.hpp gives the real ones.
struct SyncSteps {
  std::function<Result<void>(SyncJob)> run;
  std::function<Result<void>(CoreBackend&)> reload;
  std::function<std::optional<SplitSync>(const SyncJob&, std::stop_token)> split;
};

class ProxyServer {
 public:
  // Owns `backend` from here on; its sync jobs go through `sync`.
  ProxyServer(std::unique_ptr<CoreBackend> backend, SyncSteps sync);

  ProxyServer(ProxyServer&&) noexcept = default;
  ProxyServer& operator=(ProxyServer&&) noexcept = default;

  // Runs `request` to its end and answers it; never fails. Not thread-safe:
  // one request at a time (ProxyExecutor gives that order).
  //
  // `ResolveConflict` takes exactly "KeepLocal", "KeepRemote" or
  // "AutoMerge"; any other text answers `Err` "invalid resolution: " and the
  // text, without calling the back end. `Sync` answers `Unit` at once when
  // the back end offers no job; otherwise the job runs on this thread, so
  // no other request touches the store meanwhile, and its outcome is the
  // answer (see `run_sync_job`). After any job the back end is reloaded,
  // since even a failed pull may have moved the branch it reads; a failed
  // reload is the answer when the job succeeded, else only logged.
  [[nodiscard]] ProxyResponse handle(ProxyRequest request);

  // The served back end, for its queries that need no request.
  [[nodiscard]] CoreBackend& backend() noexcept { return *backend_; }

  // Runs `job` with the server's `run` step, on this thread. An exception
  // out of it becomes BackendError "sync task panicked: " and its text.
  [[nodiscard]] Result<void> run_sync_job(SyncJob job);

  // `Sync` in parts, for a caller that keeps serving while the network is
  // waited for (ProxyExecutor). `split_sync` gives the parts of the back
  // end's job, or none when it has no job or its job does not split (then
  // `handle` runs it whole); their network waits end once `stop` is asked. Right after the merge (or the fetch that
  // failed), on the store's thread, `reload_after` reloads the back end as
  // `handle` does after a job and gives the outcome so far, a failed reload
  // counting as `handle` counts it; `sync_answer` is the answer `handle`
  // gives for a job's outcome. `run_part` catches a part's exception as
  // `run_sync_job` catches the job's.
  [[nodiscard]] std::optional<SplitSync> split_sync(std::stop_token stop = {});
  [[nodiscard]] static Result<void> run_part(const std::function<Result<void>()>& part);
  [[nodiscard]] Result<void> reload_after(Result<void> outcome);
  [[nodiscard]] static ProxyResponse sync_answer(Result<void> outcome);

  // `DiffNoteVersions` in parts, for a caller that compares apart from the
  // store (ProxyExecutor): `read_diff` reads both versions as `handle`
  // would, and gives either its answer (a refusal) or the comparison of
  // what it read, which touches no back end, may run on any thread, and
  // answers what `handle` answers.
  using Comparison = std::move_only_function<ProxyResponse()>;
  [[nodiscard]] std::variant<ProxyResponse, Comparison> read_diff(const ops::DiffNoteVersions& request);

 private:
  struct Dispatch;

  [[nodiscard]] ProxyResponse sync();

  std::unique_ptr<CoreBackend> backend_;
  SyncSteps sync_;
};

}  // namespace mw::proxy
