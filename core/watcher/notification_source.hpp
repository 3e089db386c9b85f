#pragma once

// The operating system's file-system notifications, behind a small seam of
// our own: a source watches directory trees and calls one handler, on a
// thread of its own, for every raw notification.
//
// The Linux source sits on inotify. It watches every directory of a tree
// (links are not followed) and, as directories are created or moved in,
// their trees too; a directory that appears is listed once its watch is in
// place, and whatever it already holds is reported as created, so files
// made before the watch existed are not missed. A rename within the watched
// trees comes as one ModifyName notification with the old and the new path;
// a move out of them as a removal (of a directory, marked as one), a move in
// as a creation. A kernel queue overflow comes as a notification error.
//
// A root that is not a directory is watched as one file: through a watch on
// its directory that reports that name alone, so the watch follows the name
// when an editor replaces the file. Such a file renamed to a name that is
// not watched comes as its removal.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/error/error.hpp"
#include "core/event/file_system_event.hpp"

namespace mw::watcher {

// One raw notification: its kind and the paths it concerns (ModifyName:
// the old path, then the new one).
struct Notification {
  ChangeKind kind = ChangeKind::Other;
  std::vector<std::filesystem::path> paths;
  // Remove only: the paths were directories, which can no longer be looked
  // at to tell.
  bool directory = false;

  bool operator==(const Notification&) const = default;
};

// The service could not report what happened (events were lost).
struct NotificationError {
  std::string message;

  bool operator==(const NotificationError&) const = default;
};

using RawNotification = std::variant<Notification, NotificationError>;

// Called on the source's thread, one notification at a time.
using NotificationHandler = std::function<void(const RawNotification&)>;

// Failures are Watcher errors whose text is the service's own ("No such file
// or directory (os error 2)").
using SourceResult = Result<void>;

class NotificationSource {
 public:
  virtual ~NotificationSource() = default;

  // Watches `root` (a link to it is followed) and every directory below it,
  // or, when `root` is not a directory, that one file. Fails when `root`
  // itself can't be watched; directories below it that can't be are passed
  // over. Safe to call while notifications arrive.
  [[nodiscard]] virtual SourceResult watch(const std::filesystem::path& root) = 0;
};

// The inotify source. Its thread starts here and stops, joined, when the
// source is destroyed; no notification is delivered after that.
[[nodiscard]] Result<std::unique_ptr<NotificationSource>> make_inotify_source(NotificationHandler handler);

}  // namespace mw::watcher
