/*
 * Condenses a stat result into a comparable stamp and judges whether its times are old enough to
 * rely on.
 */
#include "core/platform/file_stamp.hpp"

namespace mw::platform {

namespace {

std::int64_t nanoseconds_of(const struct timespec& time) {
  // Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2'000'000'005.
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

FileStamp stamp_of(const struct stat& status) noexcept {
  return FileStamp{.device = status.st_dev,
                   .inode = status.st_ino,
                   .size = status.st_size,
                   .modified_ns = nanoseconds_of(status.st_mtim),
                   .changed_ns = nanoseconds_of(status.st_ctim)};
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path, bool follow) {
  struct stat status {};
  if ((follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) return std::nullopt;
  return stamp_of(status);
}

bool settled(const FileStamp& stamp, std::chrono::system_clock::time_point now, std::chrono::nanoseconds margin) {
  const std::int64_t cutoff = std::chrono::duration_cast<std::chrono::nanoseconds>((now - margin).time_since_epoch()).count();
  // Strictly less: at 10 s with a margin of 2 s, a time of exactly 8 s is not settled.
  return stamp.modified_ns < cutoff && stamp.changed_ns < cutoff;
}

}  // namespace mw::platform
