/*
 * Runs each piece of work on its own thread, paired with a shared flag set when the work returns,
 * so a later spawn can join finished threads without waiting for running ones.
 */
#include "tui/app/background_tasks.hpp"

#include <algorithm>

namespace mw::tui {

BackgroundTasks::~BackgroundTasks() { stop_and_join(); }

void BackgroundTasks::spawn(std::function<void(std::stop_token)> work) {
  // Finished ones are joined here, so the list holds only what may run.
  std::erase_if(tasks_, [](Task& task) {
    if (!task.done->load()) return false;
    task.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread([work = std::move(work), done](std::stop_token stop) {
    work(std::move(stop));
    done->store(true);
  });
  tasks_.push_back({std::move(thread), std::move(done)});
}

void BackgroundTasks::stop_and_join() {
  // All are asked before the first join, so they wind down together.
  for (Task& task : tasks_) task.thread.request_stop();
  for (Task& task : tasks_) {
    if (task.thread.joinable()) task.thread.join();
  }
  tasks_.clear();
}

}  // namespace mw::tui
