/*
 * Turns native notifications into file events and scans directories for files that already exist.
 * A notification enters `handle_notify_event`, is filtered by path and, for new files, by
 * metadata, then passes through the shared debouncer into the bounded channel. `take_events`
 * flushes groups that have fallen quiet into that channel and drains it. `FileWatcher::create`
 * wires these parts together, and `start` and `watch_path` add paths to the native source. Scans
 * use neither debouncer nor channel and append straight to the caller's vector.
 */
#include "core/watcher/file_watcher.hpp"

#include <sys/stat.h>

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <system_error>

#include "core/config/marblewick_config.hpp"
#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/safe_read.hpp"

namespace mw::watcher {
namespace {

namespace fs = std::filesystem;

// Compares only the last component, so the file counts as configuration in any directory.
bool is_config_file(const fs::path& path) { return path.filename().native() == config::config_file_name; }

}  // namespace

bool send_event(const EventSender& sender, FileSystemEvent event) {
  // The text is taken first because the send consumes the event.
  const std::string shown = event.text();
  if (sender.try_send(std::move(event)) == platform::SendError::Full) {
    spdlog::warn("File watcher event channel full, dropping event: {}", shown);
    return false;
  }
  return true;
}

void send_ready_events(const EventSender& sender, std::vector<FileSystemEvent> events) {
  for (auto& event : events) (void)send_event(sender, std::move(event));
}

// Either place is enough: a comment block that is not enabled does not overrule enabled
// frontmatter. A file that can't be read or parsed counts as not enabled.
bool check_frontmatter_enabled(const fs::path& path) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return false;
  auto document = ParsedDocument::parse(*text);
  if (!document) return false;
  if (document->html_comment && document->html_comment->meta && document->html_comment->meta->enabled) return true;
  return document->frontmatter && document->frontmatter->marblewick.enabled;
}

EventHandler::EventHandler(EventSender sender, PathFilter filter, std::shared_ptr<SharedDebouncer> debouncer,
                           bool explicit_only)
    : sender_(std::move(sender)),
      filter_(std::move(filter)),
      debouncer_(std::move(debouncer)),
      explicit_only_(explicit_only) {}

void EventHandler::handle_notify_event(const RawNotification& notification) {
  // Errors bypass the debouncer, so one can reach the channel ahead of changes that happened
  // earlier and are still held.
  if (const auto* error = std::get_if<NotificationError>(&notification)) {
    spdlog::error("File system watcher event error error={}", error->message);
    (void)send_event(sender_, FileSystemEvent::Error{error->message});
    return;
  }
  const auto& raw = std::get<Notification>(notification);
  // Handled apart because the paths of a rename form a pair, while for other kinds each path
  // stands alone.
  if (raw.kind == ChangeKind::ModifyName) {
    handle_name_change(raw.paths);
    return;
  }
  if (raw.kind == ChangeKind::Remove && raw.directory) {
    // Its name says nothing of the notes that went with it, so the
    // extensions do not apply; the indexer drops every file below it.
    for (const auto& path : raw.paths) {
      // Going through the debouncer puts the removal in one group with held events on paths below
      // the directory.
      if (!filter_.is_excluded_directory(path)) send_debounced(FileSystemEvent::Removed{path});
    }
    return;
  }
  for (const auto& path : raw.paths) handle_path(raw.kind, path);
}

bool EventHandler::passes_metadata_test(const fs::path& path) const {
  // The file is read only when `explicit_only_` is set.
  return !explicit_only_ || check_frontmatter_enabled(path);
}

// Two paths are taken as old and new name, and further ones are ignored. With a single path it is
// unknown which end it is, so it is reported as Modified. If the filter takes a.md but not a.bak,
// renaming a.md to a.bak becomes Removed for a.md once that name is gone, and the reverse becomes
// Renamed.
void EventHandler::handle_name_change(const std::vector<fs::path>& paths) {
  if (paths.empty()) return;
  if (paths.size() == 1) {
    if (filter_.should_include(paths[0])) send_processed(FileSystemEvent::Modified{paths[0]});
    return;
  }
  const fs::path& from = paths[0];
  const fs::path& to = paths[1];
  std::error_code ec;
  // Tested before the filter, so a directory rename is passed on without asking it. A `to` that
  // can't be examined counts as no directory and goes on to the file cases.
  if (fs::is_directory(to, ec)) {
    send_processed(FileSystemEvent::DirectoryRenamed{from, to});
  } else if (filter_.should_include(to)) {
    send_processed(FileSystemEvent::Renamed{from, to});
  } else if (filter_.should_include(from)) {
    // A name that is still there was exchanged with the other (a save that
    // swaps in its staged copy): the file holds new content, it did not go.
    if (fs::exists(fs::symlink_status(from, ec))) {
      send_processed(FileSystemEvent::Modified{from});
    } else {
      send_processed(FileSystemEvent::Removed{from});
    }
  }
}

void EventHandler::handle_path(ChangeKind kind, const fs::path& path) {
  if (!filter_.should_include(path)) return;
  // A change kind for which there is no event ends here.
  auto event = event_for_change(kind, path);
  if (!event) return;
  // Only a new file has to show enabled metadata to be heard. Any other
  // change may concern a file the index holds: a removed file can't be
  // read, and a file whose metadata was switched off must still reach the
  // indexer so it leaves the index; the indexer passes over the rest.
  const bool creation = std::holds_alternative<FileSystemEvent::Created>(event->value);
  // Configuration files skip the metadata test, as they do in `scan_file`.
  if (!is_config_file(path) && creation && !passes_metadata_test(path)) return;
  send_debounced(std::move(*event));
}

// Sending happens under the debouncer's lock, so batches can't interleave with those `take_events`
// flushes under the same lock. `try_send` never waits for room, so a full channel does not stall
// the holder. If the lock is poisoned the event is dropped.
void EventHandler::send_debounced(FileSystemEvent event) {
  (void)debouncer_->with_lock([&](Debouncer& debouncer) {
    bool full = false;
    for (auto& ready : debouncer.process(std::move(event))) {
      if (!send_event(sender_, std::move(ready))) full = true;
    }
    if (full && debouncer.pending_count() > 0) {
      spdlog::warn("Flushing debouncer due to channel backpressure pending={}", debouncer.pending_count());
      send_ready_events(sender_, debouncer.take_all());
    }
  });
}

// Used for name changes. Unlike `send_debounced`, it does not empty the debouncer when a send
// fails.
void EventHandler::send_processed(FileSystemEvent event) {
  (void)debouncer_->with_lock(
      [&](Debouncer& debouncer) { send_ready_events(sender_, debouncer.process(std::move(event))); });
}

// The handler gets its own sender and filter and a share of the debouncer, so the callback stays
// valid when the returned `FileWatcher` is moved. It is built before `config`, `filter`,
// `debouncer` and `channel` are moved from, and this order must stay.
Result<FileWatcher> FileWatcher::create(WatcherConfig config, SourceFactory make_source, const platform::Clock& clock) {
  PathFilter filter(config.exclude, config.extensions, config.roots);
  auto debouncer = std::make_shared<SharedDebouncer>(std::chrono::milliseconds(config.debounce_ms), clock);
  EventChannel channel = EventChannel::bounded(event_channel_capacity);
  EventHandler handler(channel.sender, filter, debouncer, config.explicit_only);

  FileWatcher watcher(std::move(config), std::move(filter), std::move(debouncer), std::move(channel));
  auto source = make_source(
      [handler = std::move(handler)](const RawNotification& raw) mutable { handler.handle_notify_event(raw); });
  if (!source)
    return std::unexpected(Error::watcher(fmt::format("failed to create watcher: {}", *source.error().text())));
  watcher.native_watcher_ = std::move(*source);
  return watcher;
}

// Stops at the first root that fails; roots added before it are not taken back.
Result<void> FileWatcher::start() {
  for (const auto& root : config_.roots) {
    if (auto watched = native_watcher_->watch(root); !watched) {
      spdlog::error("Failed to start watching directory error_type=watcher_start_error path={} error={}",
                    display_path(root), *watched.error().text());
      return std::unexpected(
          Error::watcher(fmt::format("failed to watch {}: {}", display_path(root), *watched.error().text())));
    }
  }
  return {};
}

Result<void> FileWatcher::watch_path(const fs::path& path) {
  if (auto watched = native_watcher_->watch(path); !watched) {
    spdlog::error("Failed to add path to watch error_type=watcher_add_path_error path={} error={}", display_path(path),
                  *watched.error().text());
    return std::unexpected(
        Error::watcher(fmt::format("failed to watch {}: {}", display_path(path), *watched.error().text())));
  }
  return {};
}

// A missing path is neither link nor regular file, so it falls through to `scan_tree`, which
// reports that it can't be read. The filter's directory test is not applied to `dir` itself, only
// to directories below it.
Result<void> FileWatcher::scan_directory(const fs::path& dir, std::vector<FileSystemEvent>& out) const {
  std::error_code ec;
  const fs::file_status own = fs::symlink_status(dir, ec);
  if (own.type() == fs::file_type::symlink) {
    spdlog::warn("Skipping symlink directory during scan: {}", display_path(dir));
    return {};
  }
  // A root may name one chosen file.
  if (own.type() == fs::file_type::regular) {
    scan_file(dir, out);
    return {};
  }
  std::set<std::pair<dev_t, ino_t>> visited;
  return scan_tree(dir, out, visited);
}

void FileWatcher::scan_file(const fs::path& path, std::vector<FileSystemEvent>& out) const {
  if (!filter_.should_include(path)) return;
  // Tested ahead of the metadata, so a configuration file is reported even when only enabled files
  // are wanted.
  if (is_config_file(path)) {
    out.emplace_back(FileSystemEvent::ConfigChanged{path});
  } else if (!config_.explicit_only || check_frontmatter_enabled(path)) {
    out.emplace_back(FileSystemEvent::Discovered{path});
  }
}

Result<void> FileWatcher::scan_tree(const fs::path& dir, std::vector<FileSystemEvent>& out,
                                    std::set<std::pair<dev_t, ino_t>>& visited) const {
  // Links are never entered, but a bind mount can still lead back up.
  if (struct stat st{}; ::stat(dir.c_str(), &st) == 0 && !visited.emplace(st.st_dev, st.st_ino).second) return {};

  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    const std::string reason = os_error_message(ec.value());
    spdlog::error("Failed to read directory during scan error_type=scan_directory_error path={} error={}",
                  display_path(dir), reason);
    return std::unexpected(Error::watcher(fmt::format("failed to read directory {}: {}", display_path(dir), reason)));
  }
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = dir / it->path().filename();
    std::error_code status_ec;
    const fs::file_status own = fs::symlink_status(path, status_ec);
    if (!status_ec && own.type() == fs::file_type::symlink) {
      spdlog::debug("Skipping symlink: {}", display_path(path));
      continue;
    }
    // Links were skipped above, so a status already read describes the entry itself and is used
    // again; only a failed read is retried.
    const fs::file_status status = status_ec ? fs::status(path, status_ec) : own;
    if (fs::is_directory(status)) {
      if (filter_.is_excluded_directory(path)) continue;
      // The first subdirectory that can't be opened ends the whole scan with its error. Events
      // found before it remain in `out`.
      if (auto scanned = scan_tree(path, out, visited); !scanned) return scanned;
    } else if (fs::is_regular_file(status)) {
      // Sockets, pipes and devices match neither branch and are passed over.
      scan_file(path, out);
    }
  }
  return {};
}

// Flushed events go through the channel, not straight into the result, so they stay behind those
// queued earlier. With a poisoned lock the flush is skipped, but events already queued are still
// returned.
std::vector<FileSystemEvent> FileWatcher::take_events() {
  (void)debouncer_->with_lock(
      [&](Debouncer& debouncer) { send_ready_events(event_tx_, debouncer.flush_ready(debouncer.now())); });
  std::vector<FileSystemEvent> events;
  while (auto event = event_rx_.try_receive()) events.push_back(std::move(*event));
  return events;
}

}  // namespace mw::watcher
