#include "desktop/state/sync/note_pushes.hpp"

namespace mw::state {

TaskHandle NotePushes::debounce(const std::string& note_id) {
  if (auto found = debounced_.find(note_id); found != debounced_.end()) found->second.cancel();
  const TaskHandle handle;
  debounced_.insert_or_assign(note_id, handle);
  return handle;
}

std::vector<std::string> NotePushes::debounced_ids() const {
  std::vector<std::string> ids;
  ids.reserve(debounced_.size());
  for (const auto& [note_id, task] : debounced_) ids.push_back(note_id);
  return ids;
}

void NotePushes::stop_debounces() {
  for (auto& [note_id, task] : debounced_) task.cancel();
  debounced_.clear();
}

void NotePushes::forget_marks() {
  running_.clear();
  asked_again_.clear();
}

}  // namespace mw::state
