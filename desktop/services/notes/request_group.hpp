#pragma once

// Requests started together and awaited one by one. The first failure the
// group is told of is its outcome and stops the rest: a request of the
// group not yet sent by then is refused unsent (a cancellation), so a
// listing that has already failed costs no further requests. The tasks
// are still awaited before the failure is returned, so none outlives the
// operation that started it. For callers on one thread; the guarded
// requests read the stop on the network worker.

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

#include "desktop/services/cloud_failure.hpp"
#include "desktop/services/requests.hpp"

namespace mw::services::notes {

class RequestGroup {
 public:
  // `request`, refused unsent once the group has failed.
  template <class T>
  [[nodiscard]] Request<T> guarded(Request<T> request) const {
    return [stopped = stopped_, request = std::move(request)](supabase::SupabaseClient& client) -> CloudResult<T> {
      if (stopped->load(std::memory_order_acquire)) return std::unexpected(CloudFailure::cancellation());
      return request(client);
    };
  }

  // An awaited result of the group: its failure, if it is the first one,
  // becomes the group's and stops the requests not yet sent. A refusal
  // caused by the stop never becomes the outcome: it can only follow it.
  template <class T>
  void take(const CloudResult<T>& result) {
    if (result || failure_) return;
    failure_ = result.error();
    stopped_->store(true, std::memory_order_release);
  }

  [[nodiscard]] const std::optional<CloudFailure>& failure() const noexcept { return failure_; }

 private:
  std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
  std::optional<CloudFailure> failure_;
};

}  // namespace mw::services::notes
