#pragma once

// Edits of mirror sources copied within about a second: the sources of the
// enabled mirrors watched through core/watcher's notification source, the
// changed ones collected for a quiet time, then each of their mirrors
// synced through the core, never two syncs of one mirror at once.

#include <QObject>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/platform/sleeper.hpp"
#include "core/watcher/notification_source.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/models/mirror.hpp"
#include "desktop/state/task_handle.hpp"

namespace mw::state {

using MirrorNotificationSourceFactory =
    std::function<Result<std::unique_ptr<watcher::NotificationSource>>(watcher::NotificationHandler)>;

class MirrorSourceWatcher final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds debounce_interval{500};

  MirrorSourceWatcher(bridge::MarblewickCore& core, platform::Sleeper& sleeper,
                      MirrorNotificationSourceFactory make_source = watcher::make_inotify_source,
                      QObject* parent = nullptr);
  ~MirrorSourceWatcher() override;

  MirrorSourceWatcher(const MirrorSourceWatcher&) = delete;
  MirrorSourceWatcher& operator=(const MirrorSourceWatcher&) = delete;

  // Watches the sources of the enabled mirrors of `mirrors`; the watch
  // starts again only when the set of sources changed.
  void update_watched_sources(const std::vector<models::FileMirror>& mirrors);
  // Stops watching and forgets every source; running syncs finish, their
  // owed re-runs do not happen.
  void stop();

  [[nodiscard]] const std::set<std::string>& watched_sources() const noexcept { return watched_sources_; }
  [[nodiscard]] const std::set<std::string>& in_flight_mirror_ids() const noexcept { return in_flight_mirror_ids_; }
  // Mirrors owed one more sync when their running one ends.
  [[nodiscard]] const std::set<std::string>& queued_mirror_ids() const noexcept { return queued_mirror_ids_; }

 signals:
  // A sync this watcher started has ended, whatever its outcome, and its
  // owed re-run, if any, has started.
  void mirrorSyncFinished(const std::string& mirror_id);

 private:
  void start_watching();
  void handle_paths(const std::vector<std::filesystem::path>& paths);
  void process_pending_changes();
  void sync_mirrors(const std::set<std::string>& mirror_ids);
  void start_mirror_sync(const std::string& mirror_id);

  bridge::MarblewickCore& core_;
  platform::Sleeper& sleeper_;
  MirrorNotificationSourceFactory make_source_;
  std::unique_ptr<watcher::NotificationSource> source_;
  std::set<std::string> watched_sources_;
  // Normalised source path to the enabled mirrors copying it, in list order.
  std::map<std::string, std::vector<std::string>> source_path_to_mirror_ids_;
  std::set<std::string> pending_changed_paths_;
  std::set<std::string> in_flight_mirror_ids_;
  std::set<std::string> queued_mirror_ids_;
  std::optional<TaskHandle> debounce_;
};

// `path` with "." and ".." resolved and its text in Unicode's composed
// form, so that a source and an event's path compare as text.
[[nodiscard]] std::string normalised_mirror_path(const std::filesystem::path& path);

}  // namespace mw::state
