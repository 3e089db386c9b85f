#include "desktop/state/note_file_watcher.hpp"

#include <sys/stat.h>

#include <QStringList>

#include <utility>

namespace mw::state {

NoteFileWatcher::NoteFileWatcher(QObject* parent) : QObject(parent) {
  settle_.setSingleShot(true);
  settle_.setInterval(settle_time);
  connect(&settle_, &QTimer::timeout, this, &NoteFileWatcher::settled);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &NoteFileWatcher::file_event);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &NoteFileWatcher::folder_event);
}

void NoteFileWatcher::watch(const std::filesystem::path& file) {
  stop();
  file_ = file;
  file_text_ = QString::fromStdString(file.string());
  folder_text_ = QString::fromStdString(file.parent_path().string());
  if (!folder_text_.isEmpty()) watcher_.addPath(folder_text_);
  rewatch_file();
  last_ = stamp();
}

void NoteFileWatcher::stop() {
  settle_.stop();
  const QStringList watched = watcher_.files() + watcher_.directories();
  if (!watched.isEmpty()) watcher_.removePaths(watched);
  file_.clear();
  file_text_.clear();
  folder_text_.clear();
  last_ = {};
  own_.reset();
  file_touched_ = false;
  watched_inode_ = 0;
}

void NoteFileWatcher::own_write_done() {
  if (file_.empty()) return;
  // The write replaced the file by a rename: the new one is watched.
  rewatch_file();
  const Stamp now = stamp();
  if (!now.exists) {
    // Deleted by another program since the write: told once settled,
    // even when a look during the save already saw it gone.
    own_.reset();
    file_touched_ = true;
    settle_.start();
    return;
  }
  last_ = now;
  own_ = last_;
}

NoteFileWatcher::Stamp NoteFileWatcher::stamp() const {
  struct stat status {};
  if (file_.empty() || ::stat(file_.c_str(), &status) != 0) return {};
  return Stamp{.exists = true,
               .size = static_cast<qint64>(status.st_size),
               .modified_ns = static_cast<qint64>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
               .inode = static_cast<quint64>(status.st_ino)};
}

void NoteFileWatcher::rewatch_file() {
  if (file_text_.isEmpty()) return;
  const Stamp now = stamp();
  const bool watched = watcher_.files().contains(file_text_);
  // A file replaced by a rename is a new file: a watch still held is the
  // old one's.
  if (watched && now.exists && now.inode == watched_inode_) return;
  if (watched) watcher_.removePath(file_text_);
  // Absent meanwhile (deleted, or between an editor's unlink and create):
  // the folder's watch tells when it is back.
  if (now.exists && watcher_.addPath(file_text_)) watched_inode_ = now.inode;
}

void NoteFileWatcher::file_event() {
  // Told by the file's own watch: a write that kept its size within one
  // tick of the clock shows in no stamp.
  file_touched_ = true;
  rewatch_file();
  settle_.start();
}

void NoteFileWatcher::folder_event() {
  // Another entry of the folder changed unless the file itself did.
  rewatch_file();
  if (stamp() != last_) settle_.start();
}

void NoteFileWatcher::settled() {
  rewatch_file();
  const Stamp now = stamp();
  const bool touched = std::exchange(file_touched_, false);
  // The events of this application's own write, told after it.
  if (now == last_ && (!touched || now == own_)) return;
  last_ = now;
  emit changed();
}

}  // namespace mw::state
