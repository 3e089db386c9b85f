/*
 * Watches the source files of enabled mirrors and syncs the mirrors whose source changed.
 * Notifications are queued from the source's thread to this object's thread, filtered against the
 * watched paths and collected until a quiet time has passed; then the core syncs each affected
 * mirror, with at most one follow-up queued per mirror. The callback touches no member state
 * itself, which is why the containers need no lock. update_watched_sources starts, replaces or
 * ends the watching.
 */
#include "desktop/state/mirror_source_watcher.hpp"

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <spdlog/spdlog.h>

#include <utility>

#include "core/platform/thread_handoff.hpp"

namespace mw::state {
namespace {

spdlog::logger& mirror_watcher_log() {
  // Cloned once, at the first call: it shares the default logger's sinks of that moment, and a
  // default logger set later does not change it.
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("MirrorSourceWatcher");
  return *logger;
}

}  // namespace

// Gives one key for the spellings of a path: "/a/./b/../c.md" becomes "/a/c.md", and an accented
// letter is one code point whether it came composed or decomposed. It works on the text alone, so
// it also serves deleted files and does not resolve symbolic links. Both sides of a lookup must
// pass through it.
std::string normalised_mirror_path(const std::filesystem::path& path) {
  const std::string plain = path.lexically_normal().string();
  return QString::fromStdString(plain).normalized(QString::NormalizationForm_C).toStdString();
}

MirrorSourceWatcher::MirrorSourceWatcher(bridge::MarblewickCore& core, platform::Sleeper& sleeper,
                                         MirrorNotificationSourceFactory make_source, QObject* parent)
    : QObject(parent), core_(core), sleeper_(sleeper), make_source_(std::move(make_source)) {}

MirrorSourceWatcher::~MirrorSourceWatcher() {
  // The source's thread is joined first: no notification arrives after.
  source_.reset();
  if (debounce_) debounce_->cancel();
}

void MirrorSourceWatcher::update_watched_sources(const std::vector<models::FileMirror>& mirrors) {
  std::map<std::string, std::vector<std::string>> by_source;
  std::set<std::string> sources;
  for (const auto& mirror : mirrors) {
    if (!mirror.enabled) continue;
    const std::string source = normalised_mirror_path(mirror.source_path);
    sources.insert(source);
    // Mirrors may share a source: two enabled ones of the same file give one watched path with two
    // ids.
    by_source[source].push_back(mirror.id);
  }
  // With the same files, the running watch, the collected changes and the running syncs are left
  // alone; just the ids behind the paths are replaced.
  if (sources == watched_sources_) {
    source_path_to_mirror_ids_ = std::move(by_source);
    return;
  }
  // Comes before the assignments, because it clears both containers.
  stop();
  watched_sources_ = std::move(sources);
  source_path_to_mirror_ids_ = std::move(by_source);
  if (!watched_sources_.empty()) start_watching();
  mirror_watcher_log().info("Updated watched sources: {} files", watched_sources_.size());
}

void MirrorSourceWatcher::start_watching() {
  auto made = make_source_([this](const watcher::RawNotification& raw) {
    const auto* notification = std::get_if<watcher::Notification>(&raw);
    if (notification == nullptr || notification->directory) return;
    // The paths are copied because the call runs later, when the notification may be gone. Qt
    // drops the queued call if this object is destroyed first.
    QMetaObject::invokeMethod(this, platform::handed_over([this, paths = notification->paths] { handle_paths(paths); }),
                              Qt::QueuedConnection);
  });
  if (!made) {
    // The sources stay recorded, so the same set is not tried again.
    mirror_watcher_log().error("Failed to start watching mirror sources: {}", *made.error().text());
    return;
  }
  source_ = std::move(*made);
  // A source that cannot be watched is logged and passed over, so the others are still watched.
  for (const auto& source : watched_sources_) {
    if (auto watched = source_->watch(source); !watched) {
      mirror_watcher_log().warn("Cannot watch mirror source {}: {}", source, *watched.error().text());
    }
  }
  mirror_watcher_log().info("Started watching {} mirror sources", watched_sources_.size());
}

void MirrorSourceWatcher::stop() {
  if (debounce_) debounce_->cancel();
  debounce_.reset();
  pending_changed_paths_.clear();
  in_flight_mirror_ids_.clear();
  queued_mirror_ids_.clear();
  if (source_) {
    source_.reset();
    mirror_watcher_log().info("Stopped watching mirror sources");
  }
  watched_sources_.clear();
  source_path_to_mirror_ids_.clear();
}

void MirrorSourceWatcher::handle_paths(const std::vector<std::filesystem::path>& paths) {
  for (const auto& path : paths) {
    std::string normalised = normalised_mirror_path(path);
    // Drops paths that are no mirror's source. A call queued before the watched set changed is
    // tested against the current map too.
    if (!source_path_to_mirror_ids_.contains(normalised)) continue;
    mirror_watcher_log().debug("Detected change: {}", normalised);
    pending_changed_paths_.insert(std::move(normalised));
  }
  // Every batch pushes the processing back by another quiet time.
  if (debounce_) debounce_->cancel();
  debounce_ = TaskHandle{};
  // The lambda captures nothing and takes its values as parameters: those live in the coroutine,
  // while captures would be gone with the temporary lambda at the first suspension.
  [](QPointer<MirrorSourceWatcher> self, platform::Sleeper& sleeper, std::stop_token stop) -> QCoro::Task<void> {
    if (!co_await wait_on(sleeper, debounce_interval, stop)) co_return;
    if (self) self->process_pending_changes();
  }(QPointer<MirrorSourceWatcher>(this), sleeper_, debounce_->token());
}

void MirrorSourceWatcher::process_pending_changes() {
  // Emptied before the syncs start, so that later changes collect for the next round.
  const std::set<std::string> taken = std::exchange(pending_changed_paths_, {});
  std::set<std::string> mirror_ids;
  for (const auto& path : taken) {
    // Looked up again, since the ids behind a path may have been replaced during the wait.
    if (auto found = source_path_to_mirror_ids_.find(path); found != source_path_to_mirror_ids_.end()) {
      mirror_ids.insert(found->second.begin(), found->second.end());
    }
  }
  // Reached with nothing to do when a batch held no watched path, as such a batch starts the wait
  // as well.
  if (mirror_ids.empty()) return;
  mirror_watcher_log().info("Processing {} changed files, syncing {} mirrors", taken.size(), mirror_ids.size());
  sync_mirrors(mirror_ids);
}

void MirrorSourceWatcher::sync_mirrors(const std::set<std::string>& mirror_ids) {
  for (const auto& id : mirror_ids) {
    if (in_flight_mirror_ids_.contains(id)) {
      // A change during the running sync is copied by one more.
      queued_mirror_ids_.insert(id);
    } else {
      start_mirror_sync(id);
    }
  }
}

void MirrorSourceWatcher::start_mirror_sync(const std::string& mirror_id) {
  in_flight_mirror_ids_.insert(mirror_id);
  [](QPointer<MirrorSourceWatcher> self, bridge::MarblewickCore& core, std::string id) -> QCoro::Task<void> {
    auto synced = co_await core.sync_mirror(id);
    if (synced) {
      mirror_watcher_log().info("Synced mirror: {}", id);
    } else {
      mirror_watcher_log().error("Failed to sync mirror {}: {}", id, synced.error().description());
    }
    // The watcher may be gone by now; the outcome above is logged without it.
    if (!self) co_return;
    // Cleared before the restart, which marks the id as running again. The signal comes last and
    // follows failed runs too, so a further sync of the same mirror may already be under way when
    // it is received.
    self->in_flight_mirror_ids_.erase(id);
    if (self->queued_mirror_ids_.erase(id) > 0) self->start_mirror_sync(id);
    emit self->mirrorSyncFinished(id);
  }(QPointer<MirrorSourceWatcher>(this), core_, mirror_id);
}

}  // namespace mw::state
