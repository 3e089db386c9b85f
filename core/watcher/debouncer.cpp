/*
 * Holds watcher events in groups of related paths and releases a group once it has been quiet for
 * the window. `process` delivers what is due, drops echoes of marked paths, then opens, extends or
 * joins groups. Three maps have to agree: `groups_` owns the groups, `order_` ranks them by latest
 * event and `group_of_` finds them by path, while `held_count_` tracks their total size. Held
 * events leave through `remove`, whether for quiet, for `take_all` or for eviction. Nothing in the
 * class locks; the functions at the end go through `SharedDebouncer`.
 */
#include "core/watcher/debouncer.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>
#include <iterator>
#include <string_view>
#include <variant>

#include "core/error/os_error.hpp"
#include "core/error/error.hpp"
#include "core/security/integrity.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::watcher {

// Chooses by the members an event has, so both kinds of rename share the `to` branch. Error is
// tested first because it has no key.
std::optional<std::string> debounce_key(const FileSystemEvent& event) {
  return std::visit(
      [](const auto& e) -> std::optional<std::string> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, FileSystemEvent::Error>) {
          return std::nullopt;
        } else if constexpr (requires { e.to; }) {
          return security::normalize_path_unicode(e.to);
        } else {
          return security::normalize_path_unicode(e.path);
        }
      },
      event.value);
}

Debouncer::Debouncer(std::chrono::milliseconds window, const platform::Clock& clock)
    : window_(window), clock_(&clock) {}

std::vector<FileSystemEvent> Debouncer::process(FileSystemEvent event) {
  const Instant now = clock_->monotonic_now();
  const auto mark_life = 2 * window_;
  // With a 500 ms window a mark aged 999 ms stays and one aged 1000 ms goes.
  std::erase_if(sync_marks_, [&](const auto& mark) { return now - mark.second.at >= mark_life; });

  // Flushing comes before the new event is held, or that event would restart the wait of a group
  // already due. With a 500 ms window, a group last seen at 0 is delivered at 600 and a related
  // event then opens a new group.
  std::vector<FileSystemEvent> ready = flush_ready(now);
  auto key = debounce_key(event);
  if (!key) {
    ready.push_back(std::move(event));
    return ready;
  }
  // Returning before `hold` means an echo neither joins groups nor prolongs their wait.
  if (is_echo(event, now)) {
    spdlog::debug("Suppressing watcher event for sync-written path path={}", display_lossy(*key));
    return ready;
  }

  const std::uint64_t seq = next_seq_++;
  HeldEvent incoming = hold(seq, std::move(event));
  const std::vector<std::uint64_t> ids = related(incoming.keys);
  const std::uint64_t id = ids.empty() ? seq : ids.front();
  Group& group = ids.empty() ? groups_.emplace(id, Group{.first_seen = now}).first->second : join(ids);
  // `order_` keeps one entry per group, so the entry for the former latest event goes before `seq`
  // is entered.
  if (!ids.empty()) order_.erase(group.latest);
  // The group's size is taken out and added back, not simply raised by one, because absorbing an
  // event can also cancel held ones.
  held_count_ -= group.held.size();
  group.held.absorb(std::move(incoming));
  held_count_ += group.held.size();
  if (group.held.empty()) {
    // A file renamed and renamed back leaves nothing to deliver.
    (void)remove(id);
  } else {
    group.last_seen = now;
    group.latest = seq;
    order_.emplace(seq, id);
    enter_keys(id, group);
  }
  // This may evict the very group just extended, so `group` must not be used after it.
  enforce_max_entries();
  return ready;
}

std::vector<std::uint64_t> Debouncer::related(const std::vector<std::string>& keys) const {
  std::vector<std::uint64_t> ids;
  const auto note = [&](std::uint64_t id) {
    // Skips ids of groups already gone, which `group_of_` may still name, and ids already noted.
    if (groups_.contains(id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  for (const std::string& key : keys) {
    // The path itself and the paths below it sort among those starting
    // with it.
    for (auto it = group_of_.lower_bound(key); it != group_of_.end() && it->first.starts_with(key); ++it) {
      // A shared prefix is not enough: "/n/a" is also the start of "/n/ab", which is a sibling and
      // not below it.
      if (paths_relate(it->first, key)) note(it->second);
    }
    // Looks up each parent: "/n/a/b.md" tries "/n/a", then "/n", and stops at the leading slash.
    for (std::size_t cut = key.rfind('/'); cut != std::string::npos && cut > 0; cut = key.rfind('/', cut - 1)) {
      if (auto it = group_of_.find(std::string_view(key).substr(0, cut)); it != group_of_.end()) note(it->second);
    }
  }
  return ids;
}

// `ids` must not be empty. Extracting other map nodes leaves the reference to `target` valid. The
// result has no current `order_` entry for the new event; `process` sets `latest` and `last_seen`
// and enters it.
Debouncer::Group& Debouncer::join(const std::vector<std::uint64_t>& ids) {
  Group& target = groups_.at(ids.front());
  for (std::size_t i = 1; i < ids.size(); ++i) {
    auto node = groups_.extract(ids[i]);
    Group& other = node.mapped();
    order_.erase(other.latest);
    target.first_seen = std::min(target.first_seen, other.first_seen);
    target.held.merge(std::move(other.held));
    for (std::string& key : other.keys) {
      // Only paths still pointing at the absorbed group are moved; one taken over by another group
      // stays with that group.
      if (auto it = group_of_.find(key); it != group_of_.end() && it->second == ids[i]) {
        it->second = ids.front();
        target.keys.push_back(std::move(key));
      }
    }
  }
  return target;
}

void Debouncer::enter_keys(std::uint64_t id, Group& group) {
  for (std::string& key : group.held.take_new_keys()) {
    auto [it, added] = group_of_.try_emplace(key, id);
    if (!added) {
      if (it->second == id) continue;
      it->second = id;
    }
    group.keys.push_back(std::move(key));
  }
}

// `id` must name a group in `groups_`, as the extracted node is used without a test.
std::vector<FileSystemEvent> Debouncer::remove(std::uint64_t id) {
  auto node = groups_.extract(id);
  Group& group = node.mapped();
  // A group not yet entered has `latest` 0, which may be the number of another group's event, so
  // the id is compared before erasing.
  if (auto it = order_.find(group.latest); it != order_.end() && it->second == id) order_.erase(it);
  for (const std::string& key : group.keys) {
    if (auto it = group_of_.find(key); it != group_of_.end() && it->second == id) group_of_.erase(it);
  }
  held_count_ -= group.held.size();
  return group.held.take_events();
}

bool Debouncer::is_echo(const FileSystemEvent& event, Instant now) const {
  const auto key = debounce_key(event);
  if (!key) return false;
  const auto mark = sync_marks_.find(*key);
  // The age is tested again because `flush_ready` and `take_all` do not purge marks.
  if (mark == sync_marks_.end() || now - mark->second.at >= 2 * window_) return false;
  if (!mark->second.left) return true;
  // The event's own spelling of the path is the one on disk.
  const std::filesystem::path on_disk = std::visit(
      [](const auto& e) -> std::filesystem::path {
        if constexpr (requires { e.to; }) {
          return e.to;
        } else if constexpr (requires { e.path; }) {
          return e.path;
        } else {
          return {};
        }
      },
      event.value);
  auto text = security::read_to_string_no_follow(on_disk, {.utf8 = false});
  const std::string& left = *mark->second.left;
  // For a removal, only a missing file is an echo. Any other read failure lets the event through.
  if (left.empty()) return !text && text.error().kind() == ErrorKind::NotFound;
  return text && security::compute_content_hash(*text) == left;
}

std::vector<FileSystemEvent> Debouncer::without_echoes(std::vector<FileSystemEvent> events, Instant now) const {
  // Only marks that say what was written are looked at again: a partly
  // written file shows the daemon's bytes by the time its events are due.
  std::erase_if(events, [&](const FileSystemEvent& event) {
    const auto key = debounce_key(event);
    if (!key) return false;
    const auto mark = sync_marks_.find(*key);
    // Plain marks act only on arrival: an event already held when one is set is still delivered.
    if (mark == sync_marks_.end() || !mark->second.left || !is_echo(event, now)) return false;
    spdlog::debug("Suppressing watcher event for sync-written path path={}", display_lossy(*key));
    return true;
  });
  return events;
}

std::vector<FileSystemEvent> Debouncer::flush_ready(Instant now) {
  std::vector<FileSystemEvent> ready;
  // Groups fall quiet in the order of their latest events: the first that
  // is not quiet ends the ready ones.
  while (!order_.empty()) {
    const std::uint64_t id = order_.begin()->second;
    const Group& oldest = groups_.at(id);
    const auto quiet = oldest.last_seen > now ? Instant::duration::zero() : now - oldest.last_seen;
    // An event exactly one window old is due. With a window of zero every group is due at once.
    if (quiet < window_) break;
    for (FileSystemEvent& event : without_echoes(remove(id), now)) ready.push_back(std::move(event));
  }
  return ready;
}

std::vector<FileSystemEvent> Debouncer::take_all() {
  std::vector<FileSystemEvent> all;
  all.reserve(held_count_);
  while (!order_.empty()) {
    for (FileSystemEvent& event : without_echoes(remove(order_.begin()->second), now())) {
      all.push_back(std::move(event));
    }
  }
  return all;
}

// Uses the same normalisation as `debounce_key`, or lookups would miss the mark. A plain mark also
// replaces one that carries a hash.
void Debouncer::mark(const std::filesystem::path& path, std::optional<std::string> left) {
  sync_marks_.insert_or_assign(security::normalize_path_unicode(path),
                               SyncMark{.at = now(), .left = std::move(left)});
}

void Debouncer::mark_synced(const std::filesystem::path& path) { mark(path, std::nullopt); }

// A path marked again keeps its place: writing a, writing b, then removing a leaves a (removed), b
// (written).
void Debouncer::note_written(const std::filesystem::path& path, bool removed) {
  auto known = std::ranges::find(written_notes_, path, &WrittenNote::path);
  if (known == written_notes_.end()) {
    written_notes_.push_back({.path = path, .removed = removed});
  } else {
    known->removed = removed;
  }
}

void Debouncer::mark_note_written(const std::filesystem::path& path, std::string_view text) {
  mark(path, security::compute_content_hash(text));
  note_written(path, false);
}

void Debouncer::mark_note_removed(const std::filesystem::path& path) {
  mark(path, std::string());
  note_written(path, true);
}

std::vector<Debouncer::WrittenNote> Debouncer::take_written_notes() { return std::exchange(written_notes_, {}); }

void Debouncer::enforce_max_entries() {
  const std::size_t count = held_count_;
  if (count <= max_pending_entries) return;
  // Integer arithmetic: 10001 held events give 1000 to evict.
  const std::size_t evict = std::min(count, std::max<std::size_t>(count * 10 / 100, 100));

  std::vector<std::pair<Instant, std::uint64_t>> by_age;
  by_age.reserve(groups_.size());
  for (const auto& [id, group] : groups_) by_age.emplace_back(group.first_seen, id);
  // Ids grow with time, so ties fall to the group opened first.
  std::sort(by_age.begin(), by_age.end());
  std::size_t evicted = 0;
  for (const auto& [first_seen, id] : by_age) {
    // Groups are dropped whole, so more than `evict` events may go.
    if (evicted >= evict) break;
    evicted += remove(id).size();
  }

  spdlog::warn("Debouncer evicted entries due to capacity limit - rescan recommended evicted={} remaining={} max={}",
               evicted, held_count_, max_pending_entries);
}

}  // namespace mw::watcher

namespace mw::sync {

// The lambda can capture by reference because `with_lock` runs it before returning.
void debouncer_mark(watcher::SharedDebouncer& debouncer, const std::filesystem::path& path) {
  (void)debouncer.with_lock([&](watcher::Debouncer& d) { d.mark_synced(path); });
}

void debouncer_mark_note(watcher::SharedDebouncer& debouncer, const std::filesystem::path& path,
                         std::string_view text) {
  (void)debouncer.with_lock([&](watcher::Debouncer& d) { d.mark_note_written(path, text); });
}

void debouncer_mark_note_removed(watcher::SharedDebouncer& debouncer, const std::filesystem::path& path) {
  (void)debouncer.with_lock([&](watcher::Debouncer& d) { d.mark_note_removed(path); });
}

}  // namespace mw::sync
