#pragma once

// Whole-file reads and writes for test fixtures, byte for byte, directory
// listings, permission bits and the working directory for a scope.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <string_view>
#include <vector>

#include "core/security/safe_read.hpp"

namespace mw::test {

// The permission bits of `path` (set-id and sticky bits included), links
// followed; a failure to look is a test failure.
inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// The process's working directory is `where` for the life of the value.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& where) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(where);
  }
  ~InDirectory() { std::filesystem::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The file's text as the product reads it (no final link, UTF-8), or a
// marker naming why it could not be read, so a comparison shows the cause.
inline std::string read_file_no_follow(const std::filesystem::path& path) {
  auto text = security::read_to_string_no_follow(path);
  return text ? *text : "<unreadable: " + text.error().display() + ">";
}

// The lines of `text` without their line feeds; a last line without one
// counts too.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// Whether `name` is one the note-file writer of a running process keeps a
// file it displaced under for a moment (".{note}.kept.{pid}.{n}.{mark}"),
// until it knows no one still writes into it.
inline bool kept_for_a_moment(std::string_view name) {
  const std::size_t at = name.rfind(".kept.");
  if (!name.starts_with('.') || at == std::string_view::npos) return false;
  long pid = 0;
  const std::string_view rest = name.substr(at + 6);
  if (std::from_chars(rest.data(), rest.data() + rest.size(), pid).ec != std::errc() || pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// The names of every entry directly in `dir`, sorted.
inline std::vector<std::string> all_entry_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The same, but for those a running writer keeps for a moment.
inline std::vector<std::string> entry_names(const std::filesystem::path& dir) {
  std::vector<std::string> names = all_entry_names(dir);
  std::erase_if(names, [](const std::string& name) { return kept_for_a_moment(name); });
  return names;
}

// The files in `dir` that no name holds any more and that a descriptor of
// this process still keeps from being freed.
inline std::vector<std::string> deleted_files_held_in(const std::filesystem::path& dir) {
  const std::string folder = dir.string() + "/";
  std::vector<std::string> held;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with(folder) && target.ends_with(" (deleted)")) held.push_back(std::move(target));
  }
  return held;
}

}  // namespace mw::test
