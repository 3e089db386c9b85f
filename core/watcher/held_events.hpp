#pragma once

// What a group of held watcher events becomes when one more event arrives:
// the debouncer's rules for merging a burst of changes into the shortest
// list that leaves the index as the changes themselves would. The indexer
// reads a file when it applies a change, not when the change happened, so
// every read must come where the file's text now is; and no file may be
// left in the index under a name that no longer exists.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/event/file_system_event.hpp"

namespace mw::watcher {

struct HeldEvent {
  std::uint64_t seq = 0;          // its place among all events processed
  FileSystemEvent event;          // as it is to be delivered
  std::vector<std::string> keys;  // its paths (from, then to), NFC-normalised
};

// `event` with its keys. Error events have none.
[[nodiscard]] HeldEvent hold(std::uint64_t seq, FileSystemEvent event);

// Whether `a` and `b` are the same path or one lies below the other,
// component by component.
[[nodiscard]] bool paths_relate(std::string_view a, std::string_view b) noexcept;

// Whether `path` lies strictly below `dir`, component by component.
[[nodiscard]] bool is_below(std::string_view path, std::string_view dir) noexcept;

// The held events of one group, in the order they are to be applied, with
// the paths they name. Not thread-safe: the debouncer's lock guards it.
class HeldGroup {
 public:
  // Adds `incoming`, newer than every event held, merging where the index
  // would end up the same:
  //   - a change of a file replaces its latest held change when nothing
  //     else concerned the file since (a creation then a change is a change,
  //     a creation then a removal a removal, a removal then a creation a
  //     creation); configuration events merge among themselves the same way;
  //   - a removal drops the held changes below the removed path, and a file
  //     or directory renamed into it is delivered as the removal of its old
  //     name;
  //   - a rename of a file drops the changes of the file it overwrote, turns
  //     an earlier rename onto the same name into the removal of that file,
  //     and moves a change of the renamed file made just before it to just
  //     after it, under the new name; a file created just before it becomes
  //     the removal of the old name and the creation of the new one; a
  //     rename of a file that was itself just renamed there is one rename
  //     from the first name (none when it is back where it began);
  //   - a rename of a directory moves the changes and renames of files below
  //     it, and the files renamed into it, to just after it, under the new
  //     name.
  void absorb(HeldEvent incoming);

  // Takes in the events of another group, keeping the order they happened.
  void merge(HeldGroup other);

  // The paths that held events came to name since the last call, each once.
  [[nodiscard]] std::vector<std::string> take_new_keys();

  [[nodiscard]] std::size_t size() const noexcept { return events_.size(); }
  [[nodiscard]] bool empty() const noexcept { return events_.empty(); }

  // Removes and returns the events, in order.
  [[nodiscard]] std::vector<FileSystemEvent> take_events();

 private:
  bool has_key(std::string_view key) const;
  bool has_key_below(std::string_view dir) const;
  std::size_t last_concerning(std::string_view key) const;
  void push(HeldEvent held);
  void erase_at(std::size_t at);
  void replace_at(std::size_t at, HeldEvent held);
  void count_keys(const HeldEvent& held, bool add);

  void absorb_change(HeldEvent incoming);
  void absorb_removal(HeldEvent incoming);
  void absorb_file_rename(HeldEvent incoming);
  void absorb_directory_rename(HeldEvent incoming);

  std::vector<HeldEvent> events_;
  // How many held events name each path, so most events need no scan.
  std::map<std::string, std::size_t, std::less<>> key_count_;
  std::vector<std::string> new_keys_;
};

}  // namespace mw::watcher
