#pragma once

// Runs proxy requests on one store thread, strictly one after another in the
// order they were submitted, so that concurrent clients see the answers of
// one caller issuing their requests in that order. A sync job runs on the
// same thread and so holds the store for its whole run. Decoding requests
// and encoding answers stay with the callers, off the store thread.
//
// Thread safety: `submit`, `withdraw` and `stop` may be called from any
// thread; `stop` not from inside `done`.

#include <functional>

#include "core/proxy/proxy_server.hpp"
#include "core/proxy/store_thread.hpp"

namespace mw::proxy {

class ProxyExecutor {
 public:
  // Called on the store thread with the answer, before the next request
  // starts; keep it short (hand the answer over, then return).
  using Done = std::move_only_function<void(ProxyResponse)>;
  using Ticket = StoreThread::Ticket;

  explicit ProxyExecutor(ProxyServer server) : server_(std::move(server)) {}
  ProxyExecutor(const ProxyExecutor&) = delete;
  ProxyExecutor& operator=(const ProxyExecutor&) = delete;
  // Stops: what was submitted is still answered.
  ~ProxyExecutor() { stop(); }

  // Queues `request` behind every request submitted before and returns
  // its ticket without waiting. None once stopping has begun: the request
  // is dropped and `done` never called.
  [[nodiscard]] std::optional<Ticket> submit(ProxyRequest request, Done done);

  // Drops a request that has not started: it never reaches the store and
  // `done` is never called. False when it has started; it then runs to its
  // end and is answered.
  bool withdraw(Ticket ticket) { return thread_.withdraw(ticket); }

  // Refuses further requests, answers those queued, then joins.
  void stop() { thread_.stop(); }

 private:
  ProxyServer server_;  // used on the store thread only
  StoreThread thread_;  // declared last: stopped before the server goes
};

}  // namespace mw::proxy
