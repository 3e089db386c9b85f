#include "core/security/side_syncs.hpp"

#include <system_error>
#include <utility>

namespace mw::security {

SideSyncs::~SideSyncs() { (void)wait(); }

void SideSyncs::add(Task task) { added_.push_back(std::move(task)); }

void SideSyncs::run(Running& task) {
  try {
    task.thread = std::thread([&task] { task.result = task.work(); });
  } catch (const std::system_error&) {
    task.result = task.work();
  }
}

void SideSyncs::start(Task task) {
  auto& started = running_.emplace_back(std::make_unique<Running>());
  started->work = std::move(task);
  run(*started);
}

Result<void> SideSyncs::wait() {
  Result<void> first;
  if (!added_.empty()) {
    Task last = std::move(added_.back());
    added_.pop_back();
    for (Task& task : added_) start(std::move(task));
    added_.clear();
    first = last();
  }
  for (auto& task : running_) {
    if (task->thread.joinable()) task->thread.join();
    if (!task->result && first) first = std::move(task->result);
  }
  running_.clear();
  return first;
}

}  // namespace mw::security
