/*
 * Runs jobs beside the calling thread. SyncThreads keeps a queue that its workers drain, adding a
 * worker only when the idle ones cannot cover what is queued. SideSyncs hands its tasks to that
 * pool, to a thread of their own or, failing both, runs them inline, and wait() gathers the
 * results. Destroying a SideSyncs also waits, but drops the result.
 */
#include "core/security/side_syncs.hpp"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace mw::security {

namespace {

// Moved on in every forked child, whose copy of a SyncThreads names threads
// that were not forked with it.
std::atomic<int> process_generation{0};

int current_generation() {
  static const bool registered = [] {
    ::pthread_atfork(nullptr, nullptr, [] { process_generation.fetch_add(1, std::memory_order_relaxed); });
    return true;
  }();
  (void)registered;
  return process_generation.load(std::memory_order_relaxed);
}

}  // namespace

SyncThreads::~SyncThreads() {
  {
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (made_in_ != current_generation()) {
    // Another process's threads: nothing here to join.
    for (std::thread& thread : threads_) thread.detach();
    return;
  }
  for (std::thread& thread : threads_) thread.join();
}

bool SyncThreads::run(std::move_only_function<void()> job) {
  const int generation = current_generation();
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  // In a forked child the list still names workers that do not exist there, so a queued job would
  // never run.
  if (!threads_.empty() && made_in_ != generation) return false;
  made_in_ = generation;
  jobs_.push_back(std::move(job));
  // A notified worker counts as idle until it wakes, so the whole queue is compared: with 2 idle,
  // a third waiting job starts a new thread.
  if (idle_ >= jobs_.size()) {
    lock.unlock();
    wake_.notify_one();
    return true;
  }
  try {
    threads_.emplace_back([this] { serve(); });
  } catch (const std::system_error&) {
    if (threads_.empty()) {
      // The lock has been held since the push, so the back is still this job.
      jobs_.pop_back();
      return false;
    }
    // The running threads take it in turn.
  }
  return true;
}

void SyncThreads::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    // Stopping ends a worker only once the queue is empty, so jobs accepted earlier still run.
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

void close_aside(SyncThreads& threads, std::vector<UniqueFd> files) {
  if (files.empty()) return;
  // A job that is not handed over is dropped at once, closing them.
  (void)threads.run([files = std::move(files)]() mutable { files.clear(); });
}

void close_aside(SyncThreads& threads, UniqueFd file) {
  std::vector<UniqueFd> files;
  files.push_back(std::move(file));
  close_aside(threads, std::move(files));
}

SideSyncs::~SideSyncs() { (void)wait(); }

void SideSyncs::add(Task task) { added_.push_back(std::move(task)); }

void SideSyncs::run(const std::shared_ptr<Running>& task) {
  // The shared pointer is captured by value: wait() may see `done` and clear running_ before
  // notify_one is called.
  const auto body = [task] {
    task->result = task->work();
    task->done.store(true, std::memory_order_release);
    task->done.notify_one();
  };
  if (threads_ && threads_->run(body)) return;
  try {
    task->thread = std::thread(body);
  } catch (const std::system_error&) {
    body();
  }
}

void SideSyncs::start(Task task) {
  auto& started = running_.emplace_back(std::make_shared<Running>());
  started->work = std::move(task);
  run(started);
}

Result<void> SideSyncs::wait() {
  Result<void> first;
  if (!added_.empty()) {
    // The last task runs on the calling thread: of three added, two are started and the third runs
    // here.
    Task last = std::move(added_.back());
    added_.pop_back();
    for (Task& task : added_) start(std::move(task));
    added_.clear();
    first = last();
  }
  for (auto& task : running_) {
    if (task->thread.joinable()) task->thread.join();
    task->done.wait(false, std::memory_order_acquire);
    // The inline task's failure wins, then the earliest started; every task is still waited for.
    if (!task->result && first) first = std::move(task->result);
  }
  running_.clear();
  return first;
}

}  // namespace mw::security
