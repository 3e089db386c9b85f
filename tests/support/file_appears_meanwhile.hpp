#pragma once

// A flush that puts the user's file at `target` while a new file's text is
// flushed, after its name was checked and before the rename: the race in
// which a write that must never replace an entry meets one.

#include <filesystem>
#include <utility>

#include "core/security/atomic_write.hpp"
#include "tests/support/files.hpp"

namespace mw::test {

class FileAppearsMeanwhile : public security::StableStorage {
 public:
  explicit FileAppearsMeanwhile(std::filesystem::path target) : target_(std::move(target)) {}
  int flush_file(int fd) const override {
    if (!std::filesystem::exists(target_)) write_file(target_, "the user's own\n");
    return StableStorage::flush_file(fd);
  }

 private:
  std::filesystem::path target_;
};

}  // namespace mw::test
