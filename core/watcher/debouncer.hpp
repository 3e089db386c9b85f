#pragma once

// The watcher's per-path debouncer: it merges the bursts of notifications
// that one save produces, holds each path until it has been quiet for the
// window, and drops the echoes of files the sync daemon wrote itself.
//
// A `Debouncer` is not thread-safe on its own. The watcher's notification
// thread, the indexer's polling thread and the daemon share one through
// `SharedDebouncer`, which puts it under a mutex.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/event/file_system_event.hpp"
#include "core/platform/clock.hpp"
#include "core/watcher/held_events.hpp"

namespace mw::watcher {

using Instant = platform::Clock::Instant;

// The watcher's quiet period; marks are honoured for twice this.
inline constexpr std::chrono::milliseconds default_debounce_window{500};
// The most events held at once after an event.
inline constexpr std::size_t max_pending_entries = 10000;

// The key under which an event is held: its `path`, the `to` of Renamed and
// DirectoryRenamed, NFC-normalised so composed and decomposed spellings of
// one name meet; none for Error. Sync marks are looked up under it.
[[nodiscard]] std::optional<std::string> debounce_key(const FileSystemEvent& event);

// Held events are kept in groups: events whose paths are equal, or one below
// the other, share a group (a rename joins its two ends), so they are
// delivered together and in the order they are to be applied, once the
// whole group has been quiet for the window. Groups are delivered in the
// order of their latest events, which is the order in which they fall
// quiet. How a group takes in one more event is `HeldGroup::absorb`.
class Debouncer {
 public:
  // Reads the monotonic time of `clock`, which must outlive it.
  explicit Debouncer(std::chrono::milliseconds window, const platform::Clock& clock = platform::machine_clock());

  // Reads the clock once; purges expired sync marks; takes the held events
  // that are ready; then holds `event` in its group, unless it is an Error,
  // which is delivered at once, or its key carries a live sync mark, in
  // which case it is dropped with a DEBUG line. Evicts the oldest groups
  // beyond the limit (see `enforce_max_entries`). Returns the events to
  // deliver now, in the order they are to be applied.
  [[nodiscard]] std::vector<FileSystemEvent> process(FileSystemEvent event);

  // Removes and returns the events of every group that has been quiet for
  // at least the window at `now`, in the order they are to be applied. A
  // group seen after `now` counts as quiet for zero time.
  [[nodiscard]] std::vector<FileSystemEvent> flush_ready(Instant now);

  // Removes and returns every held event, in the order they are to be
  // applied.
  [[nodiscard]] std::vector<FileSystemEvent> take_all();

  // Marks `path` as just written by the sync daemon, replacing an older mark.
  void mark_synced(const std::filesystem::path& path);
  // A note file the daemon is about to write with `text`, or to remove. An
  // event on it while the mark lives is dropped only while the file is what
  // the daemon left (these bytes, or no file): anything else there is the
  // user's own change, made just after. The index must still learn of the
  // daemon's change, so the path is also kept for `take_written_notes`.
  void mark_note_written(const std::filesystem::path& path, std::string_view text);
  void mark_note_removed(const std::filesystem::path& path);
  // A note file the daemon wrote, or removed.
  struct WrittenNote {
    std::filesystem::path path;
    bool removed = false;
    bool operator==(const WrittenNote&) const = default;
  };
  // The note files marked since the last call, each once (as last marked),
  // in marking order.
  [[nodiscard]] std::vector<WrittenNote> take_written_notes();

  // When more than `max_pending_entries` events are held, drops whole
  // groups, oldest first sighting first, until a tenth of the events (at
  // least 100) are gone, and logs a WARN line asking for a rescan. Their
  // events are lost.
  void enforce_max_entries();

  [[nodiscard]] Instant now() const { return clock_->monotonic_now(); }
  [[nodiscard]] std::chrono::milliseconds window() const noexcept { return window_; }
  // The number of held events.
  [[nodiscard]] std::size_t pending_count() const noexcept { return held_count_; }
  [[nodiscard]] std::size_t sync_mark_count() const noexcept { return sync_marks_.size(); }

 private:
  struct Group {
    Instant first_seen;  // first event since the group was delivered
    Instant last_seen;   // latest event
    std::uint64_t latest = 0;
    HeldGroup held;
    // Every path entered for it in `group_of_`, some perhaps no longer held.
    std::vector<std::string> keys;
  };

  // The ids of the groups holding an event whose path relates to one of
  // `keys` (equal, above or below).
  std::vector<std::uint64_t> related(const std::vector<std::string>& keys) const;
  // Merges the groups of `ids` into the first and answers it.
  Group& join(const std::vector<std::uint64_t>& ids);
  void enter_keys(std::uint64_t id, Group& group);
  // Removes the group, answering its events in order.
  std::vector<FileSystemEvent> remove(std::uint64_t id);

  std::chrono::milliseconds window_;
  const platform::Clock* clock_;
  std::uint64_t next_seq_ = 0;
  // By id, the number of the event that opened the group.
  std::map<std::uint64_t, Group> groups_;
  // The latest event's number to its group's id: the order in which groups
  // fall quiet, and so the order of delivery.
  std::map<std::uint64_t, std::uint64_t> order_;
  // Paths held events name, to the id of their group; an entry whose group
  // is gone, or no longer holds the path, only makes an event join more.
  std::map<std::string, std::uint64_t, std::less<>> group_of_;
  std::size_t held_count_ = 0;
  // What the daemon left at a marked path: none for a plain mark, which
  // drops every event; otherwise the hash of the bytes written, or an
  // empty text for a removal.
  struct SyncMark {
    Instant at;
    std::optional<std::string> left;
  };
  void mark(const std::filesystem::path& path, std::optional<std::string> left);
  // True when `event` is the echo of a live mark.
  [[nodiscard]] bool is_echo(const FileSystemEvent& event, Instant now) const;
  // `events` without the echoes found there now.
  [[nodiscard]] std::vector<FileSystemEvent> without_echoes(std::vector<FileSystemEvent> events, Instant now) const;

  std::map<std::string, SyncMark> sync_marks_;
  void note_written(const std::filesystem::path& path, bool removed);

  std::vector<WrittenNote> written_notes_;
};

// One debouncer shared by several threads under one mutex. A holder that
// fails (throws) inside `with_lock` leaves it poisoned: from then on every
// `with_lock` refuses, as the lock's users expect of a failed holder.
class SharedDebouncer {
 public:
  explicit SharedDebouncer(std::chrono::milliseconds window,
                           const platform::Clock& clock = platform::machine_clock())
      : debouncer_(window, clock) {}

  // Runs `f` on the debouncer under the lock and returns its result; nothing
  // (without running `f`) when the lock is poisoned, or when `f` throws, which
  // poisons it. Never throws.
  template <class F>
  auto with_lock(F&& f) noexcept
      -> std::optional<std::conditional_t<std::is_void_v<std::invoke_result_t<F, Debouncer&>>, std::monostate,
                                          std::invoke_result_t<F, Debouncer&>>> {
    using R = std::invoke_result_t<F, Debouncer&>;
    std::lock_guard lock(mutex_);
    if (poisoned_) return std::nullopt;
    try {
      if constexpr (std::is_void_v<R>) {
        std::forward<F>(f)(debouncer_);
        return std::monostate{};
      } else {
        return std::forward<F>(f)(debouncer_);
      }
    } catch (...) {
      poisoned_ = true;
      return std::nullopt;
    }
  }

  [[nodiscard]] bool poisoned() const {
    std::lock_guard lock(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  Debouncer debouncer_;
};

}  // namespace mw::watcher

namespace mw::sync {

// Sets the sync mark of `path` to the current monotonic instant, under the
// debouncer's lock, so the watcher drops its own echo of the daemon's write
// for twice the window. When the lock is poisoned nothing is marked and
// nothing is reported. Safe from any thread.
void debouncer_mark(watcher::SharedDebouncer& debouncer, const std::filesystem::path& path);
// The same for a note file about to hold `text`, or to be removed, which
// the indexer then reads again (or drops when it is gone) at its next poll.
// Only the events that find the file so are echoes.
void debouncer_mark_note(watcher::SharedDebouncer& debouncer, const std::filesystem::path& path,
                         std::string_view text);
void debouncer_mark_note_removed(watcher::SharedDebouncer& debouncer, const std::filesystem::path& path);

}  // namespace mw::sync
