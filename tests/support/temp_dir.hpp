#pragma once

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace mw::test {

// Where a test that binds local sockets below its directory makes it: the
// temporary directory while its path leaves a socket address room, else
// /tmp, so a long TMPDIR does not push a socket's path past its limit.
inline std::filesystem::path short_temp_parent() {
  std::filesystem::path temp = std::filesystem::temp_directory_path();
  return temp.native().size() <= 24 ? temp : std::filesystem::path("/tmp");
}

class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  explicit TempDir(const std::filesystem::path& parent) {
    std::string pattern = (parent / "marblewick-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp in " << parent << " failed";
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

}  // namespace mw::test
