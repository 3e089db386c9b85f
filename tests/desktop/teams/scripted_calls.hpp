#pragma once

// What the provider fakes share of their calls: each recorded by its
// operation's name, a failure set for the next one, and calls held until
// the test lets them go. One thread, like the views.

#include <coroutine>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::test {

class ScriptedCalls {
 public:
  // The operations asked, by their names in the interface, in call order.
  std::vector<std::string> calls;

  // The next call of `operation` fails with `error`, once.
  void fail_next(std::string operation, models::MarblewickError error) {
    failures_[std::move(operation)].push_back(std::move(error));
  }
  // From now on calls of `operation` wait until `release(operation)`.
  void hold(std::string operation) { held_.insert(std::move(operation)); }
  // Stops holding `operation` and resumes its waiting calls, oldest first,
  // before it returns.
  void release(std::string operation) {
    held_.erase(operation);
    auto found = waiting_.find(operation);
    if (found == waiting_.end()) return;
    std::deque<std::shared_ptr<Gate>> gates = std::move(found->second);
    waiting_.erase(found);
    for (auto& gate : gates) {
      if (gate->waiter) gate->waiter.resume();
    }
  }
  // Resumes only the waiting call of `operation` at `position` (0: the
  // oldest) before it returns; the rest keep waiting and the operation
  // stays held. Answers in any order are made so.
  void release_one(const std::string& operation, std::size_t position) {
    auto found = waiting_.find(operation);
    if (found == waiting_.end() || position >= found->second.size()) return;
    std::shared_ptr<Gate> gate = found->second[position];
    found->second.erase(found->second.begin() + static_cast<std::ptrdiff_t>(position));
    if (found->second.empty()) waiting_.erase(found);
    if (gate->waiter) gate->waiter.resume();
  }
  // How many calls of `operation` are waiting.
  [[nodiscard]] std::size_t waiting(const std::string& operation) const {
    auto found = waiting_.find(operation);
    return found == waiting_.end() ? 0 : found->second.size();
  }

 protected:
  ScriptedCalls() = default;
  ~ScriptedCalls() = default;

  // One held call: the coroutine waiting on it.
  struct Gate {
    std::coroutine_handle<> waiter;
  };
  // A plain pointer, the gate kept by waiting_ until its release: GCC 12
  // destroys a temporary awaiter of a co_await twice, which a shared_ptr
  // does not survive.
  struct GateAwaiter {
    Gate* gate = nullptr;  // none: the operation is not held
    [[nodiscard]] bool await_ready() const noexcept { return !gate; }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { gate->waiter = waiter; }
    void await_resume() const noexcept {}
  };

  // The failure set for this call of `operation`, taken.
  std::optional<models::MarblewickError> take_failure(const std::string& operation) {
    auto found = failures_.find(operation);
    if (found == failures_.end() || found->second.empty()) return std::nullopt;
    models::MarblewickError failure = std::move(found->second.front());
    found->second.pop_front();
    return failure;
  }

  // Waits while `operation` is held.
  GateAwaiter gate(const std::string& operation) {
    if (!held_.contains(operation)) return GateAwaiter{};
    auto gate = std::make_shared<Gate>();
    waiting_[operation].push_back(gate);
    return GateAwaiter{gate.get()};
  }

  // The call recorded, its failure taken, held while its operation is, and
  // then answered by `work`.
  template <class T>
  state::ProviderTask<T> run(std::string operation, std::function<state::ProviderResult<T>()> work) {
    calls.push_back(operation);
    std::optional<models::MarblewickError> failure = take_failure(operation);
    co_await gate(operation);
    if (failure) co_return std::unexpected(std::move(*failure));
    co_return work();
  }

 private:
  std::map<std::string, std::deque<models::MarblewickError>, std::less<>> failures_;
  std::set<std::string, std::less<>> held_;
  std::map<std::string, std::deque<std::shared_ptr<Gate>>, std::less<>> waiting_;
};

}  // namespace mw::test
