#pragma once

// The open note's file watched for writes by other programs: a write in
// place, and a replace by rename or by delete and create, after which the
// new file is watched in its turn. `changed` comes once the file has been
// still for `settle_time`; this application's own saves, told with
// own_write_done, do not come. Lives on the GUI thread.

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <optional>

namespace mw::state {

class NoteFileWatcher final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds settle_time{150};

  explicit NoteFileWatcher(QObject* parent = nullptr);

  // Watches `file` (and its folder, which sees a replace), instead of any
  // file watched before. A file that is not there yet is watched once it is.
  void watch(const std::filesystem::path& file);
  void stop();
  // This application has just written the file: as it is now it is no
  // other program's change, and the events of that write tell nothing.
  void own_write_done();
  [[nodiscard]] const std::filesystem::path& file() const noexcept { return file_; }

 signals:
  // The file's content or identity changed since it was last told.
  void changed();

 private:
  // What tells one state of the file from another without reading it.
  struct Stamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modified_ns = 0;
    quint64 inode = 0;
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };
  [[nodiscard]] Stamp stamp() const;
  void file_event();
  void folder_event();
  void rewatch_file();
  void settled();

  QFileSystemWatcher watcher_;
  QTimer settle_;
  std::filesystem::path file_;
  QString file_text_;
  QString folder_text_;
  Stamp last_;
  // The file as this application's last write left it.
  std::optional<Stamp> own_;
  bool file_touched_ = false;
  quint64 watched_inode_ = 0;
};

}  // namespace mw::state
