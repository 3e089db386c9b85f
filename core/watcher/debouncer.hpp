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
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/event/file_system_event.hpp"

namespace mw::watcher {

using Instant = std::chrono::steady_clock::time_point;
// The monotonic clock the debouncer reads; tests pass instants of their own.
using MonotonicClock = std::function<Instant()>;

// std::chrono::steady_clock::now.
[[nodiscard]] Instant steady_now();

// The watcher's quiet period; marks are honoured for twice this.
inline constexpr std::chrono::milliseconds default_debounce_window{500};
// The most paths held at once after an event.
inline constexpr std::size_t max_pending_entries = 10000;

// The event for one held path.
struct PendingEvent {
  Instant first_seen;     // first event since the path was last delivered
  Instant last_seen;      // latest event
  FileSystemEvent event;  // the latest event; the newer one wins
};

// The key under which an event is held: its `path`, the `to` of Renamed and
// DirectoryRenamed, NFC-normalised so composed and decomposed spellings of
// one name meet; none for Error.
[[nodiscard]] std::optional<std::string> debounce_key(const FileSystemEvent& event);

class Debouncer {
 public:
  explicit Debouncer(std::chrono::milliseconds window, MonotonicClock clock = steady_now);

  // Reads the clock once; purges expired sync marks; takes the held events
  // that are ready; then holds `event` (replacing the path's earlier one),
  // unless it is an Error, which is delivered at once, or its path carries a
  // live sync mark, in which case it is dropped with a DEBUG line. Evicts the
  // oldest held paths beyond the limit (see `enforce_max_entries`). Returns
  // the events to deliver now.
  [[nodiscard]] std::vector<FileSystemEvent> process(FileSystemEvent event);

  // Removes and returns every held event whose path has been quiet for at
  // least the window at `now`, in key order. An entry seen after `now` counts
  // as quiet for zero time.
  [[nodiscard]] std::vector<FileSystemEvent> flush_ready(Instant now);

  // Removes and returns every held event, in key order.
  [[nodiscard]] std::vector<FileSystemEvent> take_all();

  // Marks `path` as just written by the sync daemon, replacing an older mark.
  void mark_synced(const std::filesystem::path& path);

  // When more than `max_pending_entries` paths are held, drops the oldest
  // tenth by first sighting (at least 100) and logs a WARN line asking for a
  // rescan. Their events are lost.
  void enforce_max_entries();

  [[nodiscard]] Instant now() const { return clock_(); }
  [[nodiscard]] std::chrono::milliseconds window() const noexcept { return window_; }
  [[nodiscard]] std::size_t pending_count() const noexcept { return pending_.size(); }
  [[nodiscard]] std::size_t sync_mark_count() const noexcept { return sync_marks_.size(); }

 private:
  std::chrono::milliseconds window_;
  MonotonicClock clock_;
  std::map<std::string, PendingEvent> pending_;
  std::map<std::string, Instant> sync_marks_;
};

// One debouncer shared by several threads under one mutex. A holder that
// fails (throws) inside `with_lock` leaves it poisoned: from then on every
// `with_lock` refuses, as the lock's users expect of a failed holder.
class SharedDebouncer {
 public:
  explicit SharedDebouncer(std::chrono::milliseconds window, MonotonicClock clock = steady_now)
      : debouncer_(window, std::move(clock)) {}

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

namespace mw::native {

// Sets the sync mark of `path` to the current monotonic instant, under the
// debouncer's lock, so the watcher drops its own echo of the daemon's write
// for twice the window. When the lock is poisoned nothing is marked and
// nothing is reported. Safe from any thread.
void debouncer_mark(watcher::SharedDebouncer& debouncer, const std::filesystem::path& path);

}  // namespace mw::native
