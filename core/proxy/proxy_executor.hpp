#pragma once

// Runs proxy requests so that concurrent clients see the answers of one
// caller issuing their requests in the order they were submitted.
//
// Every request that may change the notebook runs on one store thread,
// strictly one after another. A sync job whose back end splits it
// (SyncSteps::split) waits on the network on a thread of its own, one sync
// at a time: its fetch and its push leave the store serving, and only its
// merge (with the reload after it) runs on the store thread, in the order
// of the store's tasks when the fetch ended. A job that does not split runs
// whole on the store thread and holds it for its run. Reads that need no writer's order (the
// reads_only requests) go to the readers when there are any and nothing
// is queued for the store thread: servers over reader handles of the same
// notebook, one thread each, many reads at once. A store task starts only
// once every read handed to the readers has finished, and no read is handed
// to them while a store task waits or runs, so a read never sees half a
// write, and one submitted after a write (from any caller) sees it.
// `RootId`, `SupportsVersionHistory` and `CurrentDeviceId` are answered at
// once, within `submit`, from the values the store thread left, unless a
// store task is pending (they then wait behind it).
//
// With `submitter_reads`, up to that many such reads at once run within
// `submit` on the submitting thread, each on a reader handle free at that
// moment, under the same rule; the others go to the reader threads. A read
// that stays on its thread is not woken twice, which under a loaded
// machine costs more than the read itself.
//
// A diff of two versions reads them in its place like any read (or on the
// store thread), then compares what it read on a comparing thread: the
// versions it read no longer change, so the comparison holds no write, no
// other read and no handle. Each client (as the submitter names it) has at
// most one comparison running, the others queued behind it in its order,
// and the clients with one queued take the comparing threads in turn: one
// client's diffs delay another's by at most the comparisons running.
//
// Decoding requests and encoding answers stay with the callers.
//
// Thread safety: `submit`, `withdraw`, `abandon_diffs` and `stop` may be
// called from any thread; `stop` not from inside `done`.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/proxy/proxy_server.hpp"
#include "core/platform/guarded.hpp"
#include "core/platform/store_thread.hpp"

namespace mw::proxy {

// Whether `request` only reads the notebook, so that a reader may run it.
[[nodiscard]] bool reads_only(const ProxyRequest& request) noexcept;

class ProxyExecutor {
 public:
  // Called with the answer on the thread that ran the request (the store
  // thread, a reader's, or the submitter's for an answer given at once);
  // keep it short (hand the answer over, then return).
  using Done = std::move_only_function<void(ProxyResponse)>;
  using Ticket = platform::StoreThread::Ticket;

  // `readers`: servers over reader handles of `server`'s notebook (see
  // local::Db::open_reader); none runs every request on the store thread.
  // `submitter_reads`: how many reads may run on submitting threads at once,
  // below the number of readers (the reader threads keep a handle).
  // `comparing_threads`: how many diffs are compared at once (at least one).
  explicit ProxyExecutor(ProxyServer server, std::vector<ProxyServer> readers = {},
                         std::size_t submitter_reads = 0, std::size_t comparing_threads = 2);
  ProxyExecutor(const ProxyExecutor&) = delete;
  ProxyExecutor& operator=(const ProxyExecutor&) = delete;
  // Stops: what was submitted is still answered.
  ~ProxyExecutor() { stop(); }

  // Queues `request` behind every request submitted before that it must
  // follow, and returns its ticket without waiting (an answer given at once
  // has been given by then). None once stopping has begun: the request is
  // dropped and `done` never called. `client` says whose diffs take turns
  // with whose (the peer's address, say).
  [[nodiscard]] std::optional<Ticket> submit(ProxyRequest request, Done done, std::string client = {});

  // Drops a request that has not started: it never reaches the store and
  // `done` is never called. False when it has started (a diff has once its
  // versions are read); it then runs to its end and is answered.
  bool withdraw(Ticket ticket);

  // Answers every diff whose comparison has not begun, now and from here
  // on, that the server is stopping; those comparing end and are answered.
  // Returns without waiting.
  void abandon_diffs();

  // Ends the network waits of the syncs, now and from here on: a fetch or a
  // push under way fails at once, and so does every later one; each sync
  // is still answered (with that failure). Returns without waiting.
  void interrupt_syncs() noexcept;

  // Refuses further requests, interrupts the syncs, answers what is
  // queued (the diffs not yet comparing as `abandon_diffs` does), then joins.
  void stop();

 private:
  using ReadTask = std::move_only_function<void(ProxyServer&)>;
  using Comparison = ProxyServer::Comparison;

  // One client's comparisons, in its order; `comparing` while one runs.
  struct ClientDiffs {
    std::deque<std::pair<Comparison, Done>> queued;
    bool comparing = false;
  };

  // What the store thread's back end answers without waiting, as it left
  // them after its last task.
  struct Settled {
    std::string root_id;
    bool supports_version_history = false;
    std::optional<std::string> device_id;
  };

  [[nodiscard]] std::shared_ptr<const Settled> settled_now();  // on the store thread
  void run_reader();
  void run_comparer();
  // Runs `request` on `server`: a diff's reads, its comparison then queued
  // for `client` and `done` taken over (none is answered); anything else whole.
  [[nodiscard]] std::optional<ProxyResponse> serve(ProxyServer& server, ProxyRequest& request, Done& done,
                                                   std::string& client);
  void queue_comparison(std::string client, Comparison comparison, Done done);
  // Runs `task` on the reader handle `index`, then gives the handle back.
  void run_read(ReadTask& task, std::size_t index, bool on_submitter);
  [[nodiscard]] std::optional<Ticket> submit_to_store(ProxyRequest request, Done done, std::string client);
  [[nodiscard]] std::optional<Ticket> submit_sync(Done done);
  // On the network thread: the parts of one sync, then its answer to `done`.
  void run_split_sync(SplitSync& parts, Done& done);
  // Work for the store thread, run once every read handed out before has
  // ended; it answers (the answer goes to `done` once the settled values
  // are published) or takes `done` over. `own`: the executor's own work,
  // posted also while stopping.
  using StoreWork = std::move_only_function<std::optional<ProxyResponse>(Done&)>;
  [[nodiscard]] std::optional<Ticket> post_store_work(StoreWork work, Done done, bool own);

  ProxyServer server_;                // used on the store thread only
  std::vector<ProxyServer> readers_;  // each by whoever took it from free_readers_

  // The answers given at once read these without `mutex_`, which every
  // serving thread would otherwise queue on: a store task publishes what it
  // left before it stops counting as pending. Its own guard is held only
  // to copy the pointer (this library's atomic shared_ptr lets a load's
  // read go unordered before the next store).
  platform::Guarded<std::shared_ptr<const Settled>> settled_;
  std::atomic<std::size_t> store_pending_{0};  // posted, not yet finished; changed under mutex_
  std::atomic<Ticket> next_read_ticket_;       // never one of the store thread's
  std::atomic<bool> stopping_{false};          // set under mutex_

  std::mutex mutex_;
  std::condition_variable reads_wake_;   // a read was queued, or stopping
  std::condition_variable reads_ended_;  // the readers may have gone idle
  std::size_t reads_running_ = 0;        // guarded by mutex_
  std::map<Ticket, ReadTask> reads_;     // guarded by mutex_; in submitting order
  std::vector<std::size_t> free_readers_;  // guarded by mutex_
  std::size_t submitter_reads_ = 0;        // the most at once
  std::size_t submitter_running_ = 0;      // guarded by mutex_
  std::once_flag stopped_;
  std::stop_source network_stop_;  // the syncs' waits on the network

  std::mutex diffs_mutex_;
  std::condition_variable diffs_wake_;           // a client's comparison was queued, or abandoning
  std::map<std::string, ClientDiffs, std::less<>> diffs_;  // guarded by diffs_mutex_
  std::deque<std::string> diff_turns_;  // guarded by diffs_mutex_: clients with one queued and none comparing
  bool abandoning_diffs_ = false;       // guarded by diffs_mutex_
  bool comparers_end_ = false;          // guarded by diffs_mutex_

  std::vector<std::thread> reader_threads_;
  std::vector<std::thread> comparing_threads_;
  platform::StoreThread network_;  // the syncs' fetches and pushes
  platform::StoreThread thread_;   // declared last: stopped before the servers go
};

}  // namespace mw::proxy
