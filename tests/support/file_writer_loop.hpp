#pragma once

// Another program writing a note's file in a loop, as an editor or a script
// would, in a child process of its own: in place, by rename, by appending,
// or through a second name. Each text carries a numbered line of its own,
// and every line written is logged, so a test can look for each afterwards.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace mw::test {

// OpensForWriting opens the file for writing and closes it again at once,
// writing nothing, as fast as it can: every open breaks a lease held on it.
enum class Way { InPlace, ByRename, Appending, ThroughHardLink, OpensForWriting };

// The other program: writes the note's file until `stop` exists, each text
// with a line of its own numbered, and logs every line it wrote.
[[noreturn]] inline void write_in_a_loop(Way way, const std::filesystem::path& note,
                                         const std::filesystem::path& link, const std::filesystem::path& stop,
                                         const std::filesystem::path& log) {
  std::ofstream written(log);
  for (int n = 0; n < 100000 && !std::filesystem::exists(stop); ++n) {
    const std::string line = "OTHER PROGRAM LINE " + std::to_string(n);
    const std::string text = "---\nother: writer\n---\n" + line + "\n";
    switch (way) {
      case Way::InPlace:
      case Way::ThroughHardLink: {
        const std::filesystem::path& target = way == Way::InPlace ? note : link;
        const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) break;
        // Held open a while before it writes, as an editor does.
        ::usleep(2000);
        if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
          written << line << '\n';
        }
        ::close(fd);
        break;
      }
      case Way::ByRename: {
        const std::filesystem::path temp = note.parent_path() / ".other-program.tmp";
        { std::ofstream(temp) << text; }
        if (::rename(temp.c_str(), note.c_str()) == 0) written << line << '\n';
        break;
      }
      case Way::OpensForWriting: {
        for (int k = 0; k < 1000; ++k) {
          const int fd = ::open(note.c_str(), O_WRONLY | O_CLOEXEC);
          if (fd >= 0) ::close(fd);
        }
        continue;
      }
      case Way::Appending: {
        const int fd = ::open(note.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0) break;
        ::usleep(2000);
        const std::string appended = line + "\n";
        if (::write(fd, appended.data(), appended.size()) == static_cast<ssize_t>(appended.size())) {
          written << line << '\n';
        }
        ::close(fd);
        break;
      }
    }
    written.flush();
    ::usleep(1000);
  }
  written.close();
  ::_exit(0);
}


// Each way, with whether every line it writes must survive (an append
// never takes one back) or only the last (the writer replaces its own
// texts); one that opens and writes nothing has no line to look for.
struct WayOfWriting {
  Way way;
  const char* name;
  bool every_line;
};
inline const std::vector<WayOfWriting>& ways_of_writing() {
  static const std::vector<WayOfWriting> ways = {{Way::Appending, "appending", true},
                                                 {Way::InPlace, "in place", false},
                                                 {Way::ByRename, "by rename", false},
                                                 {Way::ThroughHardLink, "through a hard link", false},
                                                 {Way::OpensForWriting, "opening it for writing", false}};
  return ways;
}

// The loop started in a child; stopped and waited for by stop().
class FileWriterLoop {
 public:
  FileWriterLoop(Way way, const std::filesystem::path& note, const std::filesystem::path& link,
                 const std::filesystem::path& folder)
      : stop_(folder / "stop-writing"), log_(folder / "written-lines") {
    std::filesystem::remove(stop_);
    pid_ = ::fork();
    if (pid_ == 0) write_in_a_loop(way, note, link, stop_, log_);
  }
  FileWriterLoop(const FileWriterLoop&) = delete;
  FileWriterLoop& operator=(const FileWriterLoop&) = delete;
  ~FileWriterLoop() { stop(); }

  bool started() const { return pid_ > 0; }
  void stop() {
    if (pid_ <= 0) return;
    { std::ofstream(stop_) << "stop"; }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  const std::filesystem::path& log() const { return log_; }

 private:
  std::filesystem::path stop_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
};

}  // namespace mw::test
