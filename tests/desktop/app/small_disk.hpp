#pragma once

// A small file system of its own for a test's notebook, mounted over a
// folder (the configuration folder) and unmounted when the test ends, to
// be filled to the last byte and freed again. Mounting needs the right to:
// where there is none, `mounted()` is false and the test skips.

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/child_spawn.hpp"

namespace mw::test {

class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& at) : at_(at) {
    std::filesystem::create_directories(at_);
    mounted_ = run_child("/bin/mount", {"-t", "tmpfs", "-o", "size=6m", "tmpfs", at_.string()}, {}).status == 0;
  }
  ~SmallDisk() {
    if (mounted_) (void)run_child("/bin/umount", {"-l", at_.string()}, {});
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  [[nodiscard]] bool mounted() const { return mounted_; }
  // Writes one file until the disk has no room left.
  void fill() const {
    std::ofstream filler(at_ / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  void free() const { std::filesystem::remove(at_ / "filler"); }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace mw::test
