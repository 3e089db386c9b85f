/*
 * Shrinks a burst of watcher events to a shorter list with the same effect, one arrival at a time.
 * hold attaches normalised path keys, absorb picks a merge rule by kind, and the rule edits
 * events_ through push, erase_at and replace_at. Those three, with merge, keep key_count_ in step
 * with events_, so the rules can ask it before scanning. events_ stays sorted by seq: a
 * replacement inherits the seq of the event it replaces, and whatever a rule appends carries the
 * incoming one.
 */
#include "core/watcher/held_events.hpp"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/security/validation.hpp"

namespace mw::watcher {
namespace {

namespace fs = std::filesystem;
constexpr std::size_t none = static_cast<std::size_t>(-1);

enum class Kind { Change, Config, FileRename, DirectoryRename, Other };

// Event types not named here fall into Change, whose rules need a path key, so a new type without
// a path needs its own branch.
Kind kind_of(const FileSystemEvent& event) {
  return std::visit(
      [](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, FileSystemEvent::Renamed>) {
          return Kind::FileRename;
        } else if constexpr (std::is_same_v<E, FileSystemEvent::DirectoryRenamed>) {
          return Kind::DirectoryRename;
        } else if constexpr (std::is_same_v<E, FileSystemEvent::ConfigChanged> ||
                             std::is_same_v<E, FileSystemEvent::ConfigRemoved>) {
          return Kind::Config;
        } else if constexpr (std::is_same_v<E, FileSystemEvent::Error>) {
          return Kind::Other;
        } else {
          return Kind::Change;
        }
      },
      event.value);
}

bool is_rename(const HeldEvent& held) {
  const Kind kind = kind_of(held.event);
  return kind == Kind::FileRename || kind == Kind::DirectoryRename;
}

template <class E>
bool is(const HeldEvent& held) {
  return std::holds_alternative<E>(held.event.value);
}

// The event with every path it names passed through `f`.
template <class F>
FileSystemEvent map_paths(const FileSystemEvent& event, F f) {
  return std::visit(
      [&](auto e) -> FileSystemEvent {
        if constexpr (requires { e.path; }) e.path = f(e.path);
        if constexpr (requires { e.from; }) {
          e.from = f(e.from);
          e.to = f(e.to);
        }
        return e;
      },
      event.value);
}

// The path of a change; of a rename, its old name or its new one.
fs::path path_of(const HeldEvent& held, bool new_name) {
  return std::visit(
      [&](const auto& e) -> fs::path {
        if constexpr (requires { e.from; }) {
          return new_name ? e.to : e.from;
        } else if constexpr (requires { e.path; }) {
          return e.path;
        } else {
          return {};
        }
      },
      held.event.value);
}

fs::path source_path(const HeldEvent& held) { return path_of(held, false); }
fs::path target_path(const HeldEvent& held) { return path_of(held, true); }

// Both need at least one key, which Error events lack. A rename has its old name in front and its
// new one at the back; for a single path the two are the same.
const std::string& source_key(const HeldEvent& held) { return held.keys.front(); }
const std::string& target_key(const HeldEvent& held) { return held.keys.back(); }

bool concerns(const HeldEvent& held, std::string_view key) {
  return std::any_of(held.keys.begin(), held.keys.end(), [&](const std::string& k) { return paths_relate(k, key); });
}

bool is_change_of(const HeldEvent& held, std::string_view key) {
  return kind_of(held.event) == Kind::Change && source_key(held) == key;
}

}  // namespace

HeldEvent hold(std::uint64_t seq, FileSystemEvent event) {
  std::vector<std::string> keys;
  std::visit(
      [&](const auto& e) {
        if constexpr (requires { e.path; }) keys.push_back(security::normalize_path_unicode(e.path));
        if constexpr (requires { e.from; }) {
          keys.push_back(security::normalize_path_unicode(e.from));
          keys.push_back(security::normalize_path_unicode(e.to));
        }
      },
      event.value);
  return HeldEvent{.seq = seq, .event = std::move(event), .keys = std::move(keys)};
}

bool is_below(std::string_view path, std::string_view dir) noexcept {
  // The character after the prefix decides: "a/bc" is not below "a/b", as 'c' stands where a slash
  // must. The size test keeps path[dir.size()] in range.
  if (dir.empty() || path.size() <= dir.size() || !path.starts_with(dir)) return false;
  return dir.ends_with('/') || path[dir.size()] == '/';
}

bool paths_relate(std::string_view a, std::string_view b) noexcept { return a == b || is_below(a, b) || is_below(b, a); }

void HeldGroup::absorb(HeldEvent incoming) {
  switch (kind_of(incoming.event)) {
    case Kind::Change:
      if (is<FileSystemEvent::Removed>(incoming)) return absorb_removal(std::move(incoming));
      return absorb_change(std::move(incoming));
    // Configuration removals come here too and leave events below their path alone. Since kind_of
    // keeps Config apart from Change, they do not replace a held file change either.
    case Kind::Config:
      return absorb_change(std::move(incoming));
    case Kind::FileRename:
      return absorb_file_rename(std::move(incoming));
    case Kind::DirectoryRename:
      return absorb_directory_rename(std::move(incoming));
    case Kind::Other:
      return push(std::move(incoming));
  }
}

void HeldGroup::merge(HeldGroup other) {
  const auto middle = static_cast<std::ptrdiff_t>(events_.size());
  for (HeldEvent& held : other.events_) {
    // Counted before the move, which takes the keys away with the event.
    count_keys(held, true);
    events_.push_back(std::move(held));
  }
  // Both halves must already be sorted by seq. One rename can leave several events with the same
  // seq; the merge is stable, so a folder rename stays ahead of the changes it carried along.
  std::inplace_merge(events_.begin(), events_.begin() + middle, events_.end(),
                     [](const HeldEvent& a, const HeldEvent& b) { return a.seq < b.seq; });
}

std::vector<std::string> HeldGroup::take_new_keys() { return std::exchange(new_keys_, {}); }

std::vector<FileSystemEvent> HeldGroup::take_events() {
  std::vector<FileSystemEvent> out;
  out.reserve(events_.size());
  for (HeldEvent& held : events_) out.push_back(std::move(held.event));
  events_.clear();
  key_count_.clear();
  return out;
}

bool HeldGroup::has_key(std::string_view key) const { return key_count_.find(key) != key_count_.end(); }

bool HeldGroup::has_key_below(std::string_view dir) const {
  // Paths below `dir` sort among those that start with it.
  for (auto it = key_count_.lower_bound(dir); it != key_count_.end() && it->first.starts_with(dir); ++it) {
    // A shared prefix is neither enough nor a reason to stop: for "a/b", the key "a/b-old" sorts
    // before "a/b/c" because '-' precedes '/'.
    if (is_below(it->first, dir)) return true;
  }
  return false;
}

// Events on a folder above the key or an entry below it count too, so a later folder rename hides
// an older change and keeps callers from merging across it.
std::size_t HeldGroup::last_concerning(std::string_view key) const {
  for (std::size_t i = events_.size(); i-- > 0;) {
    if (concerns(events_[i], key)) return i;
  }
  return none;
}

void HeldGroup::count_keys(const HeldEvent& held, bool add) {
  for (const std::string& key : held.keys) {
    if (add) {
      if (key_count_[key]++ == 0) new_keys_.push_back(key);
    } else if (auto it = key_count_.find(key); it != key_count_.end() && --it->second == 0) {
      key_count_.erase(it);
    }
  }
}

void HeldGroup::push(HeldEvent held) {
  count_keys(held, true);
  events_.push_back(std::move(held));
}

void HeldGroup::erase_at(std::size_t at) {
  count_keys(events_[at], false);
  events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(at));
}

void HeldGroup::replace_at(std::size_t at, HeldEvent held) {
  count_keys(events_[at], false);
  count_keys(held, true);
  events_[at] = std::move(held);
}

void HeldGroup::absorb_change(HeldEvent incoming) {
  const std::string key = source_key(incoming);
  // Only an event of exactly this path can be replaced.
  const std::size_t last = has_key(key) ? last_concerning(key) : none;
  // A change held with seq 3 and a newer one with seq 9 become the newer event with seq 3. Had a
  // parent folder been renamed in between, that rename would be the last one found and the newer
  // change would be appended.
  if (last != none && kind_of(events_[last].event) == kind_of(incoming.event) && events_[last].keys.size() == 1 &&
      source_key(events_[last]) == key) {
    // Nothing after it concerns this path, so the newer event may take its
    // place, and its place in time.
    incoming.seq = events_[last].seq;
    replace_at(last, std::move(incoming));
    return;
  }
  push(std::move(incoming));
}

void HeldGroup::absorb_removal(HeldEvent incoming) {
  const std::string key = source_key(incoming);
  if (has_key_below(key) || has_key(key)) {
    // Renames are converted first so that the second pass can drop the result: with a/x renamed to
    // a/y, removing a yields the removal of a/x, which the removal of a then covers. A file
    // renamed from c to a/y leaves the removal of c, which stays.
    for (std::size_t i = 0; i < events_.size(); ++i) {
      const std::string& to = target_key(events_[i]);
      if (is_rename(events_[i]) && (to == key || is_below(to, key))) {
        replace_at(i, hold(events_[i].seq, FileSystemEvent::Removed{source_path(events_[i])}));
      }
    }
    // Runs backwards because erase_at shifts the later events down.
    for (std::size_t i = events_.size(); i-- > 0;) {
      if (kind_of(events_[i].event) == Kind::Change && is_below(source_key(events_[i]), key)) erase_at(i);
    }
  }
  absorb_change(std::move(incoming));
}

// Clears what held the new name, sets aside a pending change of the old name, then joins with an
// earlier rename. If a was renamed to b and b then changed, renaming b to c leaves a to c,
// followed by the change of c.
void HeldGroup::absorb_file_rename(HeldEvent incoming) {
  const std::string from = source_key(incoming);
  const std::string to = target_key(incoming);
  const fs::path to_path = target_path(incoming);

  if (has_key(to)) {
    // The file the rename overwrote: its changes are moot, and a file
    // renamed onto that name before is gone.
    for (std::size_t i = events_.size(); i-- > 0;) {
      if (is_change_of(events_[i], to)) {
        erase_at(i);
      } else if (kind_of(events_[i].event) == Kind::FileRename && target_key(events_[i]) == to) {
        replace_at(i, hold(events_[i].seq, FileSystemEvent::Removed{source_path(events_[i])}));
      }
    }
  }

  std::size_t last = has_key(from) ? last_concerning(from) : none;
  std::optional<HeldEvent> after;
  // A removal stays where it is, having no text to read under the new name.
  if (last != none && is_change_of(events_[last], from) && !is<FileSystemEvent::Removed>(events_[last])) {
    if (is<FileSystemEvent::Created>(events_[last])) {
      // Whatever the old name held is gone, and the new name holds a file
      // the index has not seen.
      replace_at(last, hold(events_[last].seq, FileSystemEvent::Removed{source_path(events_[last])}));
      push(hold(incoming.seq, FileSystemEvent::Created{to_path}));
      return;
    }
    // Read where the text now is, once the entry has moved there.
    after = hold(incoming.seq, map_paths(events_[last].event, [&](const fs::path&) { return to_path; }));
    erase_at(last);
    // The erase shifted positions, and the event now found may be the rename to join with.
    last = has_key(from) ? last_concerning(from) : none;
  }

  // The last test protects a name in use again: after a to b and a new file at a, joining b to c
  // into a to c behind that creation would move the new file's entry.
  if (last != none && kind_of(events_[last].event) == Kind::FileRename && target_key(events_[last]) == from &&
      last_concerning(source_key(events_[last])) == last) {
    const fs::path origin = source_path(events_[last]);
    const bool back_home = source_key(events_[last]) == to;
    erase_at(last);
    if (!back_home) push(hold(incoming.seq, FileSystemEvent::Renamed{origin, to_path}));
  } else {
    push(std::move(incoming));
  }
  if (after) push(std::move(*after));
}

void HeldGroup::absorb_directory_rename(HeldEvent incoming) {
  const std::string from = source_key(incoming);
  const fs::path to_path = target_path(incoming);
  // Skips the slash after the folder name: for "a/old" it is 6, leaving "x.md" of "a/old/x.md".
  // With the slash kept, the tail would be an absolute path and joining it would discard to_path.
  const std::size_t cut = from.size() + (from.ends_with('/') ? 0 : 1);

  std::vector<HeldEvent> after;
  if (has_key_below(from)) {
    for (std::size_t i = 0; i < events_.size();) {
      const HeldEvent& held = events_[i];
      const bool inside = kind_of(held.event) != Kind::Other &&
                          std::all_of(held.keys.begin(), held.keys.end(),
                                      [&](const std::string& key) { return is_below(key, from); });
      // A file renamed in from elsewhere can follow once nothing later
      // concerns the name it came from.
      const bool arrived = is_rename(held) && is_below(target_key(held), from) &&
                           !is_below(source_key(held), from) && last_concerning(source_key(held)) == i;
      if (!inside && !arrived) {
        ++i;
        continue;
      }
      // Only names below the old folder change, so x.md renamed to d/x.md before d became e ends
      // as x.md to e/x.md.
      FileSystemEvent moved = map_paths(held.event, [&](const fs::path& path) {
        const std::string key = security::normalize_path_unicode(path);
        return is_below(key, from) ? to_path / key.substr(cut) : path;
      });
      after.push_back(hold(incoming.seq, std::move(moved)));
      erase_at(i);
    }
  }
  // The folder rename goes first because the moved events, still in their old order, already use
  // the new folder name.
  push(std::move(incoming));
  for (HeldEvent& held : after) push(std::move(held));
}

}  // namespace mw::watcher
