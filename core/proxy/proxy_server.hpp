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

#include "core/backend/core_backend.hpp"
#include "core/backend/sync_job.hpp"
#include "core/proxy/proxy_request.hpp"
#include "core/proxy/proxy_response.hpp"

namespace mw::proxy {

// How a server brings its back end in step with the remote copy: `run`
// takes a job to its end on the calling thread; `reload`, called after
// every job whatever its outcome, makes the back end read what the job left
// in its storage. core/sync/served_sync.hpp gives the real ones.
struct SyncSteps {
  std::function<Result<void>(SyncJob)> run;
  std::function<Result<void>(CoreBackend&)> reload;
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

 private:
  struct Dispatch;

  [[nodiscard]] ProxyResponse sync();

  std::unique_ptr<CoreBackend> backend_;
  SyncSteps sync_;
};

}  // namespace mw::proxy
