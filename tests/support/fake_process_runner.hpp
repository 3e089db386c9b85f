#pragma once

// A ProcessRunner for tests of callers: it records every command it is given
// and answers with canned results instead of starting anything.
//
//   test::FakeProcessRunner runner;
//   runner.answer({.exit_code = 1, .standard_error = "fatal: no remote"});
//   ... code under test calls runner.run(...) ...
//   EXPECT_EQ(runner.commands()[0].arguments, (std::vector<std::string>{"push", ...}));
//
// Answers are given out in the order they were queued; once the queue is
// empty, the responder answers (by default: exit code 0, no output). Safe to
// use from several threads.

#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "core/platform/subprocess.hpp"

namespace mw::test {

class FakeProcessRunner final : public platform::ProcessRunner {
 public:
  using Responder = std::function<Result<platform::Completed>(const platform::Command&)>;

  // Queues the result of one run.
  void answer(platform::Completed completed) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(std::move(completed));
  }

  // Queues an error for one run.
  void fail(Error error) {
    std::lock_guard lock(mutex_);
    answers_.emplace_back(std::unexpected(std::move(error)));
  }

  // Answers every run once the queue is empty.
  void respond_with(Responder responder) {
    std::lock_guard lock(mutex_);
    responder_ = std::move(responder);
  }

  [[nodiscard]] Result<platform::Completed> run(const platform::Command& command) override {
    std::lock_guard lock(mutex_);
    commands_.push_back(command);
    if (!answers_.empty()) {
      auto next = std::move(answers_.front());
      answers_.pop_front();
      return next;
    }
    if (responder_) return responder_(command);
    return platform::Completed{.exit_code = 0};
  }

  // Every command run so far, in order (a copy, so it can be read while
  // other threads go on running).
  std::vector<platform::Command> commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::Command> commands_;
  std::deque<Result<platform::Completed>> answers_;
  Responder responder_;
};

}  // namespace mw::test
