#pragma once

// What the answer forms' tests share: a ping of a given input type, and a
// presenter's respond and dismiss actions that record what reached them.
// A held response waits until the test releases it, so a test can look at
// the form while the response is in flight.

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/ping/answer_sheet.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::answer_sheets {

class Presenter {
 public:
  std::vector<std::string> responses;
  int dismissals = 0;
  // Responses wait for release() while set.
  bool hold = false;

  views::ping::RespondAction respond_action() {
    return [this](std::string response) { return record(this, std::move(response)); };
  }
  views::ping::DismissAction dismiss_action() {
    return [this] { ++dismissals; };
  }
  [[nodiscard]] bool waiting() const { return waiting_ != nullptr; }
  // Lets the held response return.
  void release() {
    auto waiting = std::exchange(waiting_, nullptr);
    if (waiting) waiting.resume();
  }

 private:
  struct Gate {
    Presenter* presenter;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { presenter->waiting_ = handle; }
    void await_resume() const noexcept {}
  };

  static QCoro::Task<void> record(Presenter* presenter, std::string response) {
    presenter->responses.push_back(std::move(response));
    if (presenter->hold) co_await Gate{presenter};
  }

  std::coroutine_handle<> waiting_;
};

// A ping of `input_type` (none: no input type) that expires in an hour.
inline models::AgentNotification ping_of(std::optional<std::string> input_type, const ManualClock& clock,
                                         std::string id = "ping-1") {
  models::AgentNotification ping;
  ping.id = std::move(id);
  ping.user_id = "user-1";
  ping.message = "Deploy the release?";
  ping.input_type = std::move(input_type);
  ping.created_at = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
  ping.expires_at = ping.created_at + std::chrono::hours(1);
  return ping;
}

// The ping expires at this very instant.
inline void expire_now(models::AgentNotification& ping, const ManualClock& clock) {
  ping.expires_at = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
}

}  // namespace mw::test::answer_sheets
