#include "core/proxy/proxy_server.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/backend/operator_failures.hpp"
#include "core/merge/line_diff.hpp"
#include "core/proxy/answer_kind.hpp"

namespace mw::proxy {
namespace {

// A client hears the kind's short text alone, unless only whoever runs this
// machine can mend the failure (then its reason goes with it, and to the
// log) or its note text went elsewhere than sent (then it hears where).
ProxyResponse refusal(const Error& error) {
  if (is_operator_failure(error)) {
    spdlog::error("request refused error={}", error.display());
    return {ProxyResponse::Err{error.user_message_with_reason()}};
  }
  if (is_told_with_reason(error)) return {ProxyResponse::Err{error.user_message_with_reason()}};
  return {ProxyResponse::Err{std::string(error.user_message())}};
}

template <class Kind, class Value>
ProxyResponse answer(Value value) {
  return {ProxyResponse::Ok{ResultPayload{Kind{std::move(value)}}}};
}

ProxyResponse unit() { return {ProxyResponse::Ok{ResultPayload{result::Unit{}}}}; }

// An operation's outcome in the kind that answers its request.
template <class Kind, class T>
ProxyResponse to_response(Result<T> outcome) {
  if (!outcome) return refusal(outcome.error());
  if constexpr (std::is_void_v<T>) {
    return unit();
  } else {
    return answer<Kind>(std::move(*outcome));
  }
}

// The back end's operation for each request record.
#define MW_OPERATION(Request, name, Group, Proxy, Body)                                         \
  [[maybe_unused]] Result<ops::Request::Result> perform(CoreBackend& backend, const ops::Request& request) { \
    return backend.name(request);                                                              \
  }
#include "core/backend/operations.def"

}  // namespace

struct ProxyServer::Dispatch {
  ProxyServer& server;

  template <class Request>
  ProxyResponse operator()(const Request& request) const {
    return to_response<AnswerKind<Request>>(perform(*server.backend_, request));
  }

  ProxyResponse operator()(const RootId&) const { return answer<result::Id>(server.backend_->root_id()); }
  ProxyResponse operator()(const SupportsVersionHistory&) const {
    return answer<result::Bool>(server.backend_->supports_version_history());
  }
  ProxyResponse operator()(const CurrentDeviceId&) const {
    return answer<result::OptionalDeviceId>(server.backend_->current_device_id());
  }
  ProxyResponse operator()(SetCurrentDeviceId& request) const {
    server.backend_->set_current_device_id(std::move(request.device_id));
    return unit();
  }
  ProxyResponse operator()(const Sync&) const { return server.sync(); }

  ProxyResponse operator()(const ResolveConflict& request) const {
    const auto resolution = from_str<ConflictResolution>(request.resolution);
    if (!resolution) return {ProxyResponse::Err{"invalid resolution: " + request.resolution}};
    return to_response<result::Unit>(server.backend_->resolve_conflict(
        {.conflict_id = request.conflict_id, .resolution = *resolution}));
  }

  // The hash is the local file watcher's; a client never sends one.
  ProxyResponse operator()(const ops::UpdateNoteContentVersioned& request) const {
    ops::UpdateNoteContentVersioned update = request;
    update.content_hash.reset();
    return to_response<result::UpdateResultData>(server.backend_->update_note_content_versioned(update));
  }
};

ProxyServer::ProxyServer(std::unique_ptr<CoreBackend> backend, SyncSteps sync)
    : backend_(std::move(backend)), sync_(std::move(sync)) {}

ProxyResponse ProxyServer::handle(ProxyRequest request) { return std::visit(Dispatch{*this}, request.request); }

std::variant<ProxyResponse, ProxyServer::Comparison> ProxyServer::read_diff(const ops::DiffNoteVersions& request) {
  auto from = backend_->fetch_note_version({.note_id = request.note_id, .version_number = request.from_version});
  if (!from) return refusal(from.error());
  auto to = backend_->fetch_note_version({.note_id = request.note_id, .version_number = request.to_version});
  if (!to) return refusal(to.error());
  if (std::max(from->content.size(), to->content.size()) > merge::max_diff_bytes) {
    // The same refusal the comparison would give, without holding a thread.
    auto refused = merge::diff_versions(request.from_version, from->content, request.to_version, to->content);
    return refusal(refused.error());
  }
  return Comparison([from_version = request.from_version, to_version = request.to_version,
                     from = std::move(from->content), to = std::move(to->content)]() -> ProxyResponse {
    auto diff = merge::diff_versions(from_version, from, to_version, to);
    if (!diff) return refusal(diff.error());
    return answer<AnswerKind<ops::DiffNoteVersions>>(std::move(*diff));
  });
}

ProxyResponse ProxyServer::sync() {
  std::optional<SyncJob> job = backend_->sync_job();
  if (!job) return unit();
  return sync_answer(reload_after(run_sync_job(std::move(*job))));
}

std::optional<SplitSync> ProxyServer::split_sync(std::stop_token stop) {
  if (!sync_.split) return std::nullopt;
  std::optional<SyncJob> job = backend_->sync_job();
  if (!job) return std::nullopt;
  return sync_.split(*job, std::move(stop));
}

Result<void> ProxyServer::run_part(const std::function<Result<void>()>& part) {
  try {
    return part();
  } catch (const std::exception& failure) {
    return std::unexpected(Error::backend_error(std::string("sync task panicked: ") + failure.what()));
  } catch (...) {
    return std::unexpected(Error::backend_error("sync task panicked: unknown exception"));
  }
}

Result<void> ProxyServer::reload_after(Result<void> outcome) {
  // A git notebook's pull moves the branch its storage reads; without
  // loading it again every later write would fail its ref check. Whatever
  // the job's outcome: a failed or interrupted job may still have moved it.
  if (auto reloaded = sync_.reload(*backend_); !reloaded) {
    if (outcome) {
      outcome = std::unexpected(std::move(reloaded.error()));
    } else {
      // The client hears of the job's failure; keep this one for the operator.
      spdlog::warn("Failed to reload the storage after a failed sync error={}", reloaded.error().display());
    }
  }
  return outcome;
}

ProxyResponse ProxyServer::sync_answer(Result<void> outcome) {
  if (outcome) return unit();
  // "Database operation failed" alone leaves the operator and the client
  // guessing: the reason (git's own words, what to do) goes with it.
  spdlog::error("sync failed error={}", outcome.error().display());
  return {ProxyResponse::Err{outcome.error().user_message_with_reason()}};
}

Result<void> ProxyServer::run_sync_job(SyncJob job) {
  try {
    return sync_.run(std::move(job));
  } catch (const std::exception& failure) {
    return std::unexpected(Error::backend_error(std::string("sync task panicked: ") + failure.what()));
  } catch (...) {
    return std::unexpected(Error::backend_error("sync task panicked: unknown exception"));
  }
}

}  // namespace mw::proxy
