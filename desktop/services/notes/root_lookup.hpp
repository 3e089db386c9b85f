#pragma once

// One lookup of the root folder at a time: a caller that comes while one
// is in flight waits for it and gets its result, so two first calls never
// both find no root and make two. For callers on one thread (the GUI
// thread's event loop).

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/models/note.hpp"
#include "desktop/services/cloud_failure.hpp"

namespace mw::services::notes {

class RootLookup {
 public:
  using Found = CloudResult<models::Directory>;

  // Runs `lookup`, or waits for the one in flight.
  [[nodiscard]] QCoro::Task<Found> run(std::function<QCoro::Task<Found>()> lookup);

  struct Flight {
    std::optional<Found> result;
    std::vector<std::coroutine_handle<>> waiters;
  };

  // Suspends until the flight has its result, and hands it out.
  struct FlightWaiter {
    std::shared_ptr<Flight> flight;
    [[nodiscard]] bool await_ready() const noexcept { return flight->result.has_value(); }
    void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
    [[nodiscard]] Found await_resume() const { return *flight->result; }
  };

 private:
  std::shared_ptr<Flight> flight_;
};

}  // namespace mw::services::notes
