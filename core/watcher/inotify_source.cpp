#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/security/unique_fd.hpp"
#include "core/watcher/notification_source.hpp"

namespace mw::watcher {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t watch_mask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_EXCL_UNLINK;

// How long a move-from waits for its move-to before it counts as a removal;
// the kernel queues the pair back to back, so a short wait suffices.
constexpr int rename_pair_wait_ms = 10;

bool is_within(const fs::path& path, const fs::path& dir) {
  const std::string& p = path.native();
  const std::string& d = dir.native();
  return p.starts_with(d) && (p.size() == d.size() || p[d.size()] == '/');
}

class InotifySource final : public NotificationSource {
 public:
  InotifySource(security::UniqueFd inotify, security::UniqueFd wake, NotificationHandler handler)
      : inotify_(std::move(inotify)), wake_(std::move(wake)), handler_(std::move(handler)) {
    thread_ = std::thread([this] { run(); });
  }

  ~InotifySource() override {
    const std::uint64_t one = 1;
    // eventfd writes of eight bytes do not fail short; if it failed at all the
    // thread would never wake, so there is nothing better to do than join.
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
  }

  SourceResult watch(const fs::path& root) override {
    std::lock_guard lock(mutex_);
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) return std::unexpected(Error::watcher(os_error_message(errno)));
    if (!S_ISDIR(st.st_mode)) return watch_file_locked(root);
    const int wd = ::inotify_add_watch(inotify_.get(), root.c_str(), watch_mask);
    if (wd < 0) return std::unexpected(Error::watcher(os_error_message(errno)));
    watch_whole_locked(wd, root);
    std::set<std::pair<dev_t, ino_t>> seen;
    add_tree_locked(root, seen, nullptr);
    return {};
  }

 private:
  struct PendingMove {
    std::uint32_t cookie = 0;
    fs::path path;
    bool is_dir = false;
  };

  // A watched directory: every entry of it, or only the named files that
  // are roots of their own.
  struct WatchedDir {
    fs::path path;
    bool whole = false;
    std::set<std::string> files;
  };

  void watch_whole_locked(int wd, const fs::path& path) {
    WatchedDir& dir = dirs_[wd];
    dir.path = path;
    dir.whole = true;
  }

  // The file's directory is watched rather than the file: an editor that
  // saves by replacing the file would leave a watch on the file itself with
  // the old, deleted copy.
  SourceResult watch_file_locked(const fs::path& file) {
    const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const int wd = ::inotify_add_watch(inotify_.get(), parent.c_str(), watch_mask);
    if (wd < 0) return std::unexpected(Error::watcher(os_error_message(errno)));
    WatchedDir& dir = dirs_[wd];
    if (dir.path.empty()) dir.path = parent;
    dir.files.insert(file.filename().native());
    return {};
  }

  void follow_file(int wd, const char* name) {
    std::lock_guard lock(mutex_);
    if (auto dir = dirs_.find(wd); dir != dirs_.end()) dir->second.files.insert(name);
  }

  void add_watch_locked(const fs::path& path) {
    const int wd = ::inotify_add_watch(inotify_.get(), path.c_str(), watch_mask);
    if (wd < 0) {
      spdlog::debug("Not watching directory path={} error={}", display_path(path), os_error_message(errno));
      return;
    }
    watch_whole_locked(wd, path);
  }

  // Watches `dir` and the directories below it, never through a link, each
  // (device, inode) once so a mount that loops back can't recurse forever.
  // With `found`, collects every entry below `dir` as it is seen.
  void add_tree_locked(const fs::path& dir, std::set<std::pair<dev_t, ino_t>>& seen, std::vector<fs::path>* found) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !seen.emplace(st.st_dev, st.st_ino).second) return;
    add_watch_locked(dir);
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path child = it->path();
      if (found) found->push_back(child);
      std::error_code type_ec;
      if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) add_tree_locked(child, seen, found);
    }
  }

  void emit(ChangeKind kind, std::vector<fs::path> paths, bool directory = false) {
    handler_(Notification{.kind = kind, .paths = std::move(paths), .directory = directory});
  }

  // A directory that appeared: watch its tree, then report what it already
  // holds, since those entries came before any watch could see them.
  void adopt_directory(const fs::path& dir) {
    std::vector<fs::path> found;
    {
      std::lock_guard lock(mutex_);
      std::set<std::pair<dev_t, ino_t>> seen;
      add_tree_locked(dir, seen, &found);
    }
    for (auto& path : found) emit(ChangeKind::Create, {std::move(path)});
  }

  void forget_tree(const fs::path& dir) {
    std::lock_guard lock(mutex_);
    for (auto it = dirs_.begin(); it != dirs_.end();) {
      if (is_within(it->second.path, dir)) {
        ::inotify_rm_watch(inotify_.get(), it->first);
        it = dirs_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void rebase_tree(const fs::path& from, const fs::path& to) {
    std::lock_guard lock(mutex_);
    for (auto& [wd, dir] : dirs_) {
      if (dir.path == from) {
        dir.path = to;
      } else if (is_within(dir.path, from)) {
        dir.path = to / dir.path.lexically_relative(from);
      }
    }
  }

  // A move-from whose move-to never came: the entry left the watched trees.
  void settle_pending_move() {
    if (!pending_move_) return;
    PendingMove move = std::move(*pending_move_);
    pending_move_.reset();
    if (move.is_dir) forget_tree(move.path);
    emit(ChangeKind::Remove, {std::move(move.path)}, move.is_dir);
  }

  static bool still_exists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }

  struct Located {
    fs::path path;
    bool watched = true;  // false: an entry beside a file root, not watched
  };

  std::optional<Located> locate(const inotify_event& event) {
    std::lock_guard lock(mutex_);
    auto dir = dirs_.find(event.wd);
    if (dir == dirs_.end()) return std::nullopt;
    if (event.len == 0) return Located{.path = dir->second.path, .watched = dir->second.whole};
    std::string name(event.name);
    const bool watched = dir->second.whole || dir->second.files.contains(name);
    return Located{.path = dir->second.path / name, .watched = watched};
  }

  void handle(const inotify_event& event) {
    if (event.mask & IN_Q_OVERFLOW) {
      settle_pending_move();
      handler_(NotificationError{"inotify event queue overflowed; events were lost"});
      return;
    }
    if (event.mask & IN_IGNORED) {
      std::lock_guard lock(mutex_);
      dirs_.erase(event.wd);
      return;
    }
    auto located = locate(event);
    if (!located) return;
    const bool is_dir = (event.mask & IN_ISDIR) != 0;

    if (pending_move_ && !((event.mask & IN_MOVED_TO) && event.cookie == pending_move_->cookie)) {
      settle_pending_move();
    }
    if (!located->watched) {
      // A watched file renamed to a name beside it that is not watched: when
      // the two names were exchanged (a save that swaps in its staged copy)
      // its name holds new content; else the file went to the new name,
      // which is watched from now on, as a watched folder would follow it.
      if ((event.mask & IN_MOVED_TO) && pending_move_) {
        // A folder is no file root: it left the watched trees.
        if (pending_move_->is_dir) return settle_pending_move();
        fs::path from = std::move(pending_move_->path);
        pending_move_.reset();
        if (still_exists(from)) return emit(ChangeKind::ModifyData, {std::move(from)});
        follow_file(event.wd, event.name);
        emit(ChangeKind::ModifyName, {std::move(from), std::move(located->path)});
      }
      return;
    }
    fs::path path = std::move(located->path);
    if (event.mask & IN_MOVED_FROM) {
      pending_move_ = PendingMove{.cookie = event.cookie, .path = std::move(path), .is_dir = is_dir};
    } else if (event.mask & IN_MOVED_TO) {
      if (pending_move_) {
        fs::path from = std::move(pending_move_->path);
        pending_move_.reset();
        // The directory's watches follow its inode; only our names for them
        // are stale.
        if (is_dir) rebase_tree(from, path);
        emit(ChangeKind::ModifyName, {std::move(from), path});
      } else {
        emit(ChangeKind::Create, {path});
        if (is_dir) adopt_directory(path);
      }
    } else if (event.mask & IN_CREATE) {
      emit(ChangeKind::Create, {path});
      if (is_dir) adopt_directory(path);
    } else if (event.mask & IN_DELETE) {
      emit(ChangeKind::Remove, {std::move(path)}, is_dir);
    } else if (event.mask & IN_MODIFY) {
      emit(ChangeKind::ModifyData, {std::move(path)});
    } else if (event.mask & IN_ATTRIB) {
      emit(ChangeKind::ModifyMetadata, {std::move(path)});
    }
  }

  void run() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{wake_.get(), POLLIN, 0}, {inotify_.get(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, pending_move_ ? rename_pair_wait_ms : -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        handler_(NotificationError{"inotify poll failed: " + os_error_message(errno)});
        return;
      }
      if (fds[0].revents != 0) return;
      if (ready == 0) {
        settle_pending_move();
        continue;
      }
      const ssize_t length = ::read(inotify_.get(), buffer, sizeof buffer);
      if (length < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        handler_(NotificationError{"inotify read failed: " + os_error_message(errno)});
        return;
      }
      for (ssize_t offset = 0; offset < length;) {
        // The kernel pads each name so that the next record stays aligned.
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        handle(*event);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  security::UniqueFd inotify_;
  security::UniqueFd wake_;
  NotificationHandler handler_;
  std::mutex mutex_;  // guards dirs_: watch() runs on the owner's thread
  std::map<int, WatchedDir> dirs_;
  std::optional<PendingMove> pending_move_;  // the thread's own
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<NotificationSource>> make_inotify_source(NotificationHandler handler) {
  security::UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify.is_open()) return std::unexpected(Error::watcher(os_error_message(errno)));
  security::UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!wake.is_open()) return std::unexpected(Error::watcher(os_error_message(errno)));
  return std::make_unique<InotifySource>(std::move(inotify), std::move(wake), std::move(handler));
}

}  // namespace mw::watcher
