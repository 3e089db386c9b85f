#pragma once

// The marks of notes on their way to the cloud: the push waiting out its
// debounce after a save, and the push running (one per note at a time)
// with the one asked for meanwhile. Owned by AppState, which runs the
// pushes. This device's own changes coming back on the feeds are told by
// their device id and version (live/note_changes.cpp), not by a mark.

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/state/task_handle.hpp"

namespace mw::state {

class NotePushes {
 public:
  // A new debounce of the note's push, the one before it cancelled.
  [[nodiscard]] TaskHandle debounce(const std::string& note_id);
  // The debounced push ran.
  void debounce_ended(const std::string& note_id) { debounced_.erase(note_id); }
  [[nodiscard]] bool none_debounced() const noexcept { return debounced_.empty(); }
  [[nodiscard]] std::vector<std::string> debounced_ids() const;
  // Every debounce cancelled and forgotten.
  void stop_debounces();

  [[nodiscard]] bool is_running(const std::string& note_id) const { return running_.contains(note_id); }
  void start(const std::string& note_id) { running_.insert(note_id); }
  void finish(const std::string& note_id) { running_.erase(note_id); }
  [[nodiscard]] bool none_running() const noexcept { return running_.empty(); }
  // The running push may carry an older text: one more follows it.
  void ask_again(const std::string& note_id) { asked_again_.insert(note_id); }
  [[nodiscard]] bool is_asked_again(const std::string& note_id) const { return asked_again_.contains(note_id); }
  // Whether one more was asked for; the ask is taken.
  bool take_ask_again(const std::string& note_id) { return asked_again_.erase(note_id) > 0; }
  // No push runs and none is asked for.
  [[nodiscard]] bool idle() const noexcept { return running_.empty() && asked_again_.empty(); }

  // After a sign-out: no mark is kept (the debounces are stopped with the
  // other cloud work).
  void forget_marks();

 private:
  std::unordered_map<std::string, TaskHandle> debounced_;
  std::set<std::string> running_;
  std::set<std::string> asked_again_;
};

}  // namespace mw::state
