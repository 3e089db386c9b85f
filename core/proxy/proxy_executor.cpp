#include "core/proxy/proxy_executor.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace mw::proxy {
namespace {

// The store thread counts its tickets up from 0; the readers' and the
// answers given at once count from here, so a ticket says where it went.
constexpr platform::StoreThread::Ticket read_tickets = platform::StoreThread::Ticket{1} << 63;

template <class Request>
constexpr bool is_read = false;
#define MW_READ(Record) \
  template <>           \
  constexpr bool is_read<Record> = true;
MW_READ(ops::FetchDirectory)
MW_READ(ops::FetchDirectories)
MW_READ(ops::FetchNotes)
MW_READ(ops::FetchNoteContent)
MW_READ(ops::GetNoteSync)
MW_READ(ops::FetchTags)
MW_READ(ops::FetchTag)
MW_READ(ops::FetchWorkspaces)
MW_READ(ops::FetchWorkspace)
MW_READ(ops::FetchNoteTags)
MW_READ(ops::FetchAllNoteTags)
MW_READ(ops::FetchAllNoteWorkspaces)
MW_READ(ops::FetchNoteWorkspaces)
MW_READ(ops::FetchNotesByTag)
MW_READ(ops::FetchNotesByWorkspace)
MW_READ(ops::FetchNoteVersions)
MW_READ(ops::FetchNoteVersion)
MW_READ(ops::DiffNoteVersions)
MW_READ(ops::FetchDevice)
MW_READ(ops::FetchDevices)
MW_READ(ops::FetchDeviceMappings)
MW_READ(ops::FetchNotePath)
MW_READ(ops::FetchNotesOnDevice)
MW_READ(ops::FetchUnresolvedConflicts)
MW_READ(ops::FetchNoteConflicts)
MW_READ(ops::FetchConflict)
MW_READ(ops::HasUnresolvedConflicts)
MW_READ(ops::FetchNoteVersionNumber)
#undef MW_READ

ProxyResponse ok(ResultPayload payload) { return {ProxyResponse::Ok{std::move(payload)}}; }

constexpr std::string_view sync_interrupted = "sync interrupted: the server stopped";
constexpr std::string_view diff_abandoned = "the server is shutting down";

}  // namespace

bool reads_only(const ProxyRequest& request) noexcept {
  return std::visit([](const auto& record) { return is_read<std::decay_t<decltype(record)>>; }, request.request);
}

ProxyExecutor::ProxyExecutor(ProxyServer server, std::vector<ProxyServer> readers, std::size_t submitter_reads,
                             std::size_t comparing_threads)
    : server_(std::move(server)),
      readers_(std::move(readers)),
      next_read_ticket_(read_tickets),
      submitter_reads_(readers_.empty() ? 0 : std::min(submitter_reads, readers_.size() - 1)) {
  *settled_.lock() = settled_now();
  for (std::size_t i = readers_.size(); i > 0; --i) free_readers_.push_back(i - 1);
  const std::size_t threads = readers_.size() - submitter_reads_;
  reader_threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) reader_threads_.emplace_back([this] { run_reader(); });
  comparing_threads = std::max<std::size_t>(comparing_threads, 1);
  comparing_threads_.reserve(comparing_threads);
  for (std::size_t i = 0; i < comparing_threads; ++i) comparing_threads_.emplace_back([this] { run_comparer(); });
}

std::shared_ptr<const ProxyExecutor::Settled> ProxyExecutor::settled_now() {
  CoreBackend& backend = server_.backend();
  return std::make_shared<const Settled>(Settled{.root_id = backend.root_id(),
                                                 .supports_version_history = backend.supports_version_history(),
                                                 .device_id = backend.current_device_id()});
}

// Out of line: moving a request (a variant of every request record) is
// hundreds of megabytes of compiling in each includer.
std::optional<ProxyExecutor::Ticket> ProxyExecutor::submit(ProxyRequest request, Done done, std::string client) {
  const bool at_once = std::holds_alternative<RootId>(request.request) ||
                       std::holds_alternative<SupportsVersionHistory>(request.request) ||
                       std::holds_alternative<CurrentDeviceId>(request.request);
  if (at_once) {
    if (stopping_) return std::nullopt;
    if (store_pending_ == 0) {
      const std::shared_ptr<const Settled> settled = *settled_.lock();
      ProxyResponse answer = [&] {
        if (std::holds_alternative<RootId>(request.request)) return ok({result::Id{settled->root_id}});
        if (std::holds_alternative<SupportsVersionHistory>(request.request)) {
          return ok({result::Bool{settled->supports_version_history}});
        }
        return ok({result::OptionalDeviceId{settled->device_id}});
      }();
      const Ticket ticket = next_read_ticket_++;
      done(std::move(answer));
      return ticket;
    }
  } else if (std::holds_alternative<Sync>(request.request)) {
    return submit_sync(std::move(done));
  } else if (!readers_.empty() && reads_only(request)) {
    std::unique_lock lock(mutex_);
    if (stopping_) return std::nullopt;
    if (store_pending_ == 0) {
      const Ticket ticket = next_read_ticket_++;
      // The device a read answers for is the one the last write left.
      ReadTask task = [this, request = std::move(request), done = std::move(done), client = std::move(client),
                       device = (*settled_.lock())->device_id](ProxyServer& reader) mutable {
        reader.backend().set_current_device_id(std::move(device));
        if (auto answer = serve(reader, request, done, client)) done(std::move(*answer));
      };
      if (submitter_running_ < submitter_reads_ && !free_readers_.empty()) {
        const std::size_t index = free_readers_.back();
        free_readers_.pop_back();
        ++reads_running_;
        ++submitter_running_;
        lock.unlock();
        run_read(task, index, true);
        return ticket;
      }
      reads_.emplace(ticket, std::move(task));
      lock.unlock();
      reads_wake_.notify_one();
      return ticket;
    }
  }
  return submit_to_store(std::move(request), std::move(done), std::move(client));
}

std::optional<ProxyExecutor::Ticket> ProxyExecutor::submit_to_store(ProxyRequest request, Done done,
                                                                    std::string client) {
  return post_store_work(
      [this, request = std::move(request), client = std::move(client)](Done& answer_to) mutable {
        return serve(server_, request, answer_to, client);
      },
      std::move(done), false);
}

std::optional<ProxyResponse> ProxyExecutor::serve(ProxyServer& server, ProxyRequest& request, Done& done,
                                                  std::string& client) {
  const auto* diff = std::get_if<ops::DiffNoteVersions>(&request.request);
  if (diff == nullptr) return server.handle(std::move(request));
  std::variant<ProxyResponse, Comparison> read = server.read_diff(*diff);
  if (auto* refused = std::get_if<ProxyResponse>(&read)) return std::move(*refused);
  queue_comparison(std::move(client), std::get<Comparison>(std::move(read)), std::move(done));
  return std::nullopt;
}

void ProxyExecutor::queue_comparison(std::string client, Comparison comparison, Done done) {
  {
    const std::scoped_lock lock(diffs_mutex_);
    if (!abandoning_diffs_) {
      ClientDiffs& diffs = diffs_[client];
      // A client already in turn, or comparing, takes its next from its own queue.
      if (diffs.queued.empty() && !diffs.comparing) diff_turns_.push_back(client);
      diffs.queued.emplace_back(std::move(comparison), std::move(done));
      diffs_wake_.notify_one();
      return;
    }
  }
  done({ProxyResponse::Err{std::string(diff_abandoned)}});
}

void ProxyExecutor::abandon_diffs() {
  std::map<std::string, ClientDiffs, std::less<>> abandoned;
  {
    const std::scoped_lock lock(diffs_mutex_);
    abandoning_diffs_ = true;
    diff_turns_.clear();
    for (auto& [client, diffs] : diffs_) {
      if (diffs.queued.empty()) continue;
      abandoned[client].queued = std::move(diffs.queued);
      diffs.queued.clear();
    }
    std::erase_if(diffs_, [](const auto& entry) { return !entry.second.comparing; });
  }
  for (auto& [client, diffs] : abandoned) {
    for (auto& [comparison, done] : diffs.queued) done({ProxyResponse::Err{std::string(diff_abandoned)}});
  }
}

void ProxyExecutor::run_comparer() {
  std::unique_lock lock(diffs_mutex_);
  while (true) {
    diffs_wake_.wait(lock, [this] { return comparers_end_ || !diff_turns_.empty(); });
    if (diff_turns_.empty()) return;
    const std::string client = std::move(diff_turns_.front());
    diff_turns_.pop_front();
    auto found = diffs_.find(client);
    auto [comparison, done] = std::move(found->second.queued.front());
    found->second.queued.pop_front();
    found->second.comparing = true;
    lock.unlock();
    std::optional<ProxyResponse> answer;
    try {
      answer = comparison();
    } catch (const std::exception& failure) {
      spdlog::error("a comparison failed error={}", failure.what());
    } catch (...) {
      spdlog::error("a comparison failed error=unknown exception");
    }
    comparison = nullptr;
    done(answer ? std::move(*answer) : ProxyResponse{ProxyResponse::Err{"the comparison failed"}});
    done = nullptr;
    lock.lock();
    // Looked up again: abandoning may have erased the others meanwhile.
    found = diffs_.find(client);
    found->second.comparing = false;
    if (!found->second.queued.empty()) {
      diff_turns_.push_back(client);
      diffs_wake_.notify_one();
    } else {
      diffs_.erase(found);
    }
  }
}

std::optional<ProxyExecutor::Ticket> ProxyExecutor::submit_sync(Done done) {
  return post_store_work(
      [this](Done& answer_to) -> std::optional<ProxyResponse> {
        std::optional<SplitSync> parts = server_.split_sync(network_stop_.get_token());
        if (!parts) return server_.handle({Sync{}});
        // The parts that wait on the network run on their own thread; the
        // store serves on meanwhile.
        auto held = std::make_shared<Done>(std::move(answer_to));
        auto posted = network_.post([this, parts = std::move(*parts), held]() mutable { run_split_sync(parts, *held); });
        if (posted) return std::nullopt;
        // Stopping: the syncs' network waits have been ended, so this one
        // would only fail the same way.
        (*held)(ProxyServer::sync_answer(std::unexpected(Error::backend_error(std::string(sync_interrupted)))));
        return std::nullopt;
      },
      std::move(done), false);
}

void ProxyExecutor::run_split_sync(SplitSync& parts, Done& done) {
  Result<void> outcome = ProxyServer::run_part(parts.fetch);
  // The merge alone on the store thread, where it holds up the writes and
  // reads submitted after it, and no read runs beside it.
  // Shared: the store thread may still be inside set_value when this
  // thread, woken by it, goes on.
  auto merged = std::make_shared<std::promise<Result<void>>>();
  std::future<Result<void>> merged_outcome = merged->get_future();
  const auto posted = post_store_work(
      [this, &parts, merged, outcome = std::move(outcome)](Done&) mutable -> std::optional<ProxyResponse> {
        if (outcome) outcome = ProxyServer::run_part(parts.merge);
        merged->set_value(ProxyServer::run_part([&] { return server_.reload_after(std::move(outcome)); }));
        return std::nullopt;
      },
      Done{}, true);
  Result<void> after = posted ? merged_outcome.get()
                              : Result<void>(std::unexpected(Error::backend_error(std::string(sync_interrupted))));
  if (after) after = ProxyServer::run_part(parts.push);
  done(ProxyServer::sync_answer(std::move(after)));
}

std::optional<ProxyExecutor::Ticket> ProxyExecutor::post_store_work(StoreWork work, Done done, bool own) {
  auto task = [this, work = std::move(work), done = std::move(done)]() mutable {
    {
      // Every read handed out before this task was submitted ends first.
      std::unique_lock lock(mutex_);
      reads_ended_.wait(lock, [this] { return reads_.empty() && reads_running_ == 0; });
    }
    struct Finished {
      ProxyExecutor& executor;
      ~Finished() {
        std::shared_ptr<const Settled> now = executor.settled_now();
        *executor.settled_.lock() = std::move(now);
        const std::scoped_lock lock(executor.mutex_);
        --executor.store_pending_;
      }
    };
    std::optional<ProxyResponse> answer;
    {
      Finished finished{*this};
      answer = work(done);
    }
    if (answer) done(std::move(*answer));
  };
  // Posted under the lock, so that the store thread's queue is in the order
  // the requests were counted in. The executor's own work (a sync's merge)
  // is still posted while stopping: the store thread runs until it is done.
  const std::scoped_lock lock(mutex_);
  if (stopping_ && !own) return std::nullopt;
  auto ticket = thread_.post(std::move(task));
  if (ticket) ++store_pending_;
  return ticket;
}

bool ProxyExecutor::withdraw(Ticket ticket) {
  if (ticket >= read_tickets) {
    std::map<Ticket, ReadTask>::node_type withdrawn;
    {
      const std::scoped_lock lock(mutex_);
      withdrawn = reads_.extract(ticket);
    }
    if (withdrawn.empty()) return false;
    reads_ended_.notify_all();
    return true;
  }
  if (!thread_.withdraw(ticket)) return false;
  const std::scoped_lock lock(mutex_);
  --store_pending_;
  return true;
}

void ProxyExecutor::interrupt_syncs() noexcept { network_stop_.request_stop(); }

void ProxyExecutor::stop() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  reads_wake_.notify_all();
  // Before the joins: a sync waiting on a silent remote would hold them,
  // and every queued comparison the comparing threads.
  interrupt_syncs();
  abandon_diffs();
  std::call_once(stopped_, [this] {
    // The readers first: a store task still queued may wait for their reads.
    for (std::thread& reader : reader_threads_) reader.join();
    {
      const std::scoped_lock lock(diffs_mutex_);
      comparers_end_ = true;
    }
    diffs_wake_.notify_all();
    for (std::thread& comparer : comparing_threads_) comparer.join();
    // Then the syncs, whose merges still need the store thread.
    network_.stop();
    thread_.stop();
  });
}

void ProxyExecutor::run_reader() {
  while (true) {
    std::map<Ticket, ReadTask>::node_type next;
    std::size_t index = 0;
    {
      std::unique_lock lock(mutex_);
      // Stopping, what is queued is still answered as handles come back.
      reads_wake_.wait(lock, [this] { return (stopping_ && reads_.empty()) || (!reads_.empty() && !free_readers_.empty()); });
      if (reads_.empty()) return;
      next = reads_.extract(reads_.begin());
      index = free_readers_.back();
      free_readers_.pop_back();
      ++reads_running_;
    }
    run_read(next.mapped(), index, false);
  }
}

void ProxyExecutor::run_read(ReadTask& task, std::size_t index, bool on_submitter) {
  try {
    task(readers_[index]);
  } catch (const std::exception& failure) {
    spdlog::error("a read failed error={}", failure.what());
  } catch (...) {
    spdlog::error("a read failed error=unknown exception");
  }
  bool idle = false;
  bool queued = false;
  {
    const std::scoped_lock lock(mutex_);
    free_readers_.push_back(index);
    --reads_running_;
    if (on_submitter) --submitter_running_;
    idle = reads_running_ == 0 && reads_.empty() && store_pending_ > 0;
    queued = !reads_.empty();
  }
  // A queued read may be waiting for the handle; a wake-up for nothing costs
  // as much as the read.
  if (queued) reads_wake_.notify_one();
  if (idle) reads_ended_.notify_all();
}

}  // namespace mw::proxy
