/*
 * Keeps the traffic the emulator saw and the faults it should inject behind one mutex, so that
 * server threads and a test can use them at the same time. Readers get copies, which stay as they
 * were while more requests arrive.
 */
#include "tests/support/cloud/journal.hpp"

namespace mw::test::cloud {

void Journal::record(JournalEntry entry) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(entry));
}

void Journal::record(FrameEntry frame) {
  std::lock_guard lock(mutex_);
  frames_.push_back(std::move(frame));
}

std::vector<JournalEntry> Journal::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<FrameEntry> Journal::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

void Journal::clear() {
  std::lock_guard lock(mutex_);
  requests_.clear();
  frames_.clear();
}

std::optional<Fault> Journal::fault_for(const std::string& method, const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto& armed : faults_) {
    const Fault& fault = armed.fault;
    // A match that is not yet due is still counted, and the search goes on; the fault that fires
    // ends it, so faults armed after that one do not count this request.
    if ((!fault.method.empty() && fault.method != method) || (!fault.path.empty() && fault.path != path)) continue;
    ++armed.seen;
    if (fault.nth == 0 || fault.nth == armed.seen) return fault;
  }
  return std::nullopt;
}

void Journal::add_fault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back({std::move(fault)});
}

void Journal::clear_faults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

void Journal::hold() {
  std::unique_lock lock(mutex_);
  ++held_;
  // Waiting gives up the mutex, so `held` and `record` still work meanwhile.
  released_changed_.wait(lock, [&] { return released_; });
  --held_;
}

std::size_t Journal::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

void Journal::release_held() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  released_changed_.notify_all();
}

}  // namespace mw::test::cloud
