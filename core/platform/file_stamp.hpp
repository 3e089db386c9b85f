#pragma once

// What tells one state of a file or folder from another without reading
// it: which entry it is, its size and its times. A change made within one
// tick of the file system's clock after a stamp was taken may leave the
// stamp as it was; `settled` tells a stamp whose times lie far enough back
// that a later change moves them.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace mw::platform {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

[[nodiscard]] FileStamp stamp_of(const struct stat& status) noexcept;

// The entry at `path` now (a final link followed with `follow`); none when
// nothing is there.
[[nodiscard]] std::optional<FileStamp> file_stamp(const std::filesystem::path& path, bool follow);

// Whether both of the stamp's times lie more than `margin` before `now`
// (the wall clock's).
[[nodiscard]] bool settled(const FileStamp& stamp, std::chrono::system_clock::time_point now,
                           std::chrono::nanoseconds margin);

}  // namespace mw::platform
