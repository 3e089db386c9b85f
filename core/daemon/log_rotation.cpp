#include "core/daemon/log_rotation.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "core/error/os_error.hpp"
#include "core/security/validation.hpp"

namespace mw::daemon {

namespace fs = std::filesystem;

namespace {

IoError io_error(std::error_code code) { return {code, os_error_message(code.value())}; }

IoResult<> from_code(std::error_code code) {
  if (code) return std::unexpected(io_error(code));
  return {};
}

class MachineLogFiles final : public LogFileSystem {
 public:
  IoResult<std::uint64_t> size(const fs::path& path) override {
    // The entry itself: a link planted in the log's place is never sized
    // (or rotated) as the file it points to.
    struct stat info{};
    if (::lstat(path.c_str(), &info) != 0) {
      return std::unexpected(io_error(std::error_code(errno, std::generic_category())));
    }
    if (S_ISDIR(info.st_mode)) return std::unexpected(io_error(std::make_error_code(std::errc::is_a_directory)));
    return static_cast<std::uint64_t>(info.st_size);
  }
  IoResult<> remove(const fs::path& path) override {
    std::error_code code;
    if (!fs::remove(path, code) && !code) code = std::make_error_code(std::errc::no_such_file_or_directory);
    return from_code(code);
  }
  IoResult<> rename(const fs::path& from, const fs::path& to) override {
    std::error_code code;
    fs::rename(from, to, code);
    return from_code(code);
  }
  IoResult<> truncate(const fs::path& path) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return std::unexpected(io_error(std::error_code(errno, std::generic_category())));
    ::close(fd);
    return {};
  }
};

IoError no_file_name() {
  return {std::make_error_code(std::errc::invalid_argument), "log path has no valid filename"};
}

}  // namespace

LogFileSystem& machine_log_files() noexcept {
  static MachineLogFiles files;
  return files;
}

std::optional<fs::path> rotated_path(const fs::path& log, std::uint64_t generation) {
  fs::path named = log;
  // "logs/daemon.log/" names the same file as "logs/daemon.log".
  while (named.has_relative_path() && named.filename().empty()) named = named.parent_path();
  const std::string name = named.filename().string();
  if (name.empty() || name == "." || name == ".." || !security::is_well_formed_utf8(name)) return std::nullopt;
  return named.parent_path() / (name + "." + std::to_string(generation));
}

IoResult<> try_rotate(const fs::path& log, LogFileSystem& files) {
  const auto oldest = rotated_path(log, 3);
  if (!oldest) return std::unexpected(no_file_name());
  if (files.size(*oldest)) {
    if (auto removed = files.remove(*oldest); !removed) return removed;
  }
  for (const std::uint64_t generation : {2, 1}) {
    const auto from = rotated_path(log, generation);
    const auto to = rotated_path(log, generation + 1);
    if (!from || !to || !files.size(*from)) continue;
    if (auto moved = files.rename(*from, *to); !moved) return moved;
  }
  const auto newest = rotated_path(log, 1);
  if (!newest) return std::unexpected(no_file_name());
  return files.rename(log, *newest);
}

bool is_disk_full(const IoError& error) noexcept {
  if (error.code == std::errc::no_space_on_device || error.code.value() == ENOSPC) return true;
  std::string lower = error.text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("no space") != std::string::npos || lower.find("disk full") != std::string::npos;
}

Result<bool> rotate_if_needed(const fs::path& log, LogFileSystem& files) {
  const auto size = files.size(log);
  if (!size) {
    if (size.error().code == std::errc::no_such_file_or_directory) return false;
    return std::unexpected(Error::daemon("failed to read log file metadata: " + size.error().text));
  }
  if (*size < log_rotation_threshold) return false;
  auto rotated = try_rotate(log, files);
  if (rotated) return true;
  if (!is_disk_full(rotated.error())) return std::unexpected(Error::daemon("log rotation failed: " + rotated.error().text));
  for (const std::uint64_t generation : {1, 2, 3}) {
    if (const auto old = rotated_path(log, generation); old && files.size(*old)) (void)files.remove(*old);
  }
  rotated = try_rotate(log, files);
  if (rotated) return true;
  if (!is_disk_full(rotated.error())) return std::unexpected(Error::daemon("log rotation failed: " + rotated.error().text));
  // Still full: keep nothing of this log rather than let it fill the disk.
  if (auto emptied = files.truncate(log); !emptied) {
    return std::unexpected(
        Error::daemon("failed to truncate log file " + display_path(log) + ": " + emptied.error().text));
  }
  return true;
}

}  // namespace mw::daemon
