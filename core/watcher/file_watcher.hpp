#pragma once

// `FileWatcher`: the operating system's notifications for the watched roots,
// filtered, mapped onto `FileSystemEvent`, debounced and queued on a bounded
// channel for the indexer; and the start-up scan of a root.
//
// Threads: the notification source calls the `EventHandler` on its own
// thread; the owner (the indexer) calls everything else on its thread. The
// two meet only in the channel and in the shared debouncer, whose mutex the
// sync daemon's `sync::debouncer_mark` takes as well. Nothing here waits
// for the channel: a full channel drops events with a warning.
//
// Log lines, with their fields after the message as key=value:
//   ERROR "Failed to start watching directory" error_type=watcher_start_error
//   ERROR "Failed to add path to watch" error_type=watcher_add_path_error
//   ERROR "Failed to read directory during scan" error_type=scan_directory_error
//   ERROR "File system watcher event error"
//   WARN  "File watcher event channel full, dropping event: <event>"
//   WARN  "Flushing debouncer due to channel backpressure" pending=<n>

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/error/error.hpp"
#include "core/event/file_system_event.hpp"
#include "core/platform/channel.hpp"
#include "core/watcher/debouncer.hpp"
#include "core/watcher/notification_source.hpp"
#include "core/watcher/watcher_config.hpp"

namespace mw::watcher {

// File-system events reach the indexer from the watcher's notification
// thread (and the indexer's own flushes) over the platform's channel.
inline constexpr std::size_t event_channel_capacity = 1024;
using EventChannel = platform::Channel<FileSystemEvent>;
using EventSender = platform::Sender<FileSystemEvent>;
using EventReceiver = platform::Receiver<FileSystemEvent>;

// Queues `event` without waiting. A full channel drops it with the WARN line
// and answers false; a gone receiver drops it silently and answers true.
bool send_event(const EventSender& sender, FileSystemEvent event);

// send_event for each event, in order, ignoring the answers.
void send_ready_events(const EventSender& sender, std::vector<FileSystemEvent> events);

// Whether the file's own metadata is switched on: a leading metadata comment
// or a front matter `marblewick` block with `enabled` true. The file is read
// without following a final link; a read or parse failure answers false.
[[nodiscard]] bool check_frontmatter_enabled(const std::filesystem::path& path);

// The body of the watcher's notification handler. It holds its own copies of
// the sender, the filter and the flag, and shares the debouncer.
class EventHandler {
 public:
  EventHandler(EventSender sender, PathFilter filter, std::shared_ptr<SharedDebouncer> debouncer, bool explicit_only);

  // Filters, maps and debounces one raw notification and queues what is
  // ready. In explicit-only mode a new file passes only when its metadata
  // is switched on; other changes pass, since the index may hold the file.
  // A directory's removal passes unless an exclude pattern takes the
  // directory; its name need not carry an extension. A notification error
  // is logged and queued at once as an Error event.
  // With a poisoned debouncer lock the events are dropped silently. Never
  // throws.
  void handle_notify_event(const RawNotification& notification);

 private:
  void handle_name_change(const std::vector<std::filesystem::path>& paths);
  void handle_path(ChangeKind kind, const std::filesystem::path& path);
  void send_debounced(FileSystemEvent event);
  void send_processed(FileSystemEvent event);
  bool passes_metadata_test(const std::filesystem::path& path) const;

  EventSender sender_;
  PathFilter filter_;
  std::shared_ptr<SharedDebouncer> debouncer_;
  bool explicit_only_;
};

using SourceFactory = std::function<Result<std::unique_ptr<NotificationSource>>(NotificationHandler)>;

class FileWatcher {
 public:
  // A watcher that watches nothing yet: an empty debouncer with a window of
  // `debounce_ms`, a channel of `event_channel_capacity` events, the filter
  // of `config` and a notification source from `make_source` running the
  // handler; the debouncer reads `clock`, which must outlive the watcher.
  // Fails with Watcher "failed to create watcher: <service text>".
  [[nodiscard]] static Result<FileWatcher> create(WatcherConfig config, SourceFactory make_source = make_inotify_source,
                                                  const platform::Clock& clock = platform::machine_clock());

  // Watches every root of the configuration recursively, in order. The
  // first failure is logged and ends the call with Watcher
  // "failed to watch <path>: <service text>"; earlier roots stay watched.
  [[nodiscard]] Result<void> start();

  // Watches one more root recursively; fails as `start` does, with its own
  // log line. Roots are never unwatched.
  [[nodiscard]] Result<void> watch_path(const std::filesystem::path& path);

  // Appends to `out` the events of the files already under `dir`: Discovered
  // for each file the filter takes (in explicit-only mode only those whose
  // metadata is switched on), ConfigChanged for "marblewick.toml". A `dir`
  // that is a regular file (a root may name one chosen file) gives the event
  // of that file alone. Links are never followed: a `dir` that is a link
  // appends nothing, a link inside is skipped, and each directory (device
  // and inode) is read once, so no tree can make the scan loop. Excluded
  // directories (`PathFilter::is_excluded_directory`) are not entered. A
  // directory that can't be listed fails the whole scan with Watcher
  // "failed to read directory <path>: <os text>"; `out` then holds what was
  // found before.
  [[nodiscard]] Result<void> scan_directory(const std::filesystem::path& dir, std::vector<FileSystemEvent>& out) const;

  // What polling takes, without waiting: the held events that have become
  // ready are queued first (skipped when the debouncer's lock is poisoned),
  // then the channel is drained in arrival order.
  [[nodiscard]] std::vector<FileSystemEvent> take_events();

  // The debouncer shared with the handler, for the sync daemon's marks.
  [[nodiscard]] const std::shared_ptr<SharedDebouncer>& debouncer() const noexcept { return debouncer_; }
  [[nodiscard]] const EventSender& event_tx() const noexcept { return event_tx_; }
  [[nodiscard]] const WatcherConfig& config() const noexcept { return config_; }
  [[nodiscard]] const PathFilter& filter() const noexcept { return filter_; }

 private:
  FileWatcher(WatcherConfig config, PathFilter filter, std::shared_ptr<SharedDebouncer> debouncer, EventChannel channel)
      : config_(std::move(config)),
        filter_(std::move(filter)),
        debouncer_(std::move(debouncer)),
        event_tx_(std::move(channel.sender)),
        event_rx_(std::move(channel.receiver)) {}

  Result<void> scan_tree(const std::filesystem::path& dir, std::vector<FileSystemEvent>& out,
                         std::set<std::pair<dev_t, ino_t>>& visited) const;
  void scan_file(const std::filesystem::path& path, std::vector<FileSystemEvent>& out) const;

  WatcherConfig config_;
  PathFilter filter_;
  std::shared_ptr<SharedDebouncer> debouncer_;
  EventSender event_tx_;
  EventReceiver event_rx_;
  // Last, so its thread stops before anything it might reach goes away.
  std::unique_ptr<NotificationSource> native_watcher_;
};

}  // namespace mw::watcher
