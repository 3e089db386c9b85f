#pragma once

// A fresh directory under the system's temporary directory that stands in
// for the home directory: HOME and MARBLEWICK_CONFIG_DIR point into it while
// it lives, so nothing a benchmark opens can reach the real home. Removed,
// with everything in it, when the object goes.
//
// Sets process-wide environment variables: create one per process, before
// anything reads them.

#include <filesystem>

namespace mw::bench {

class TempHome {
 public:
  TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome();

  const std::filesystem::path& path() const noexcept { return path_; }
  std::filesystem::path config_dir() const { return path_ / "config"; }

 private:
  std::filesystem::path path_;
};

// A fresh, empty directory below `parent`, named from `stem`.
[[nodiscard]] std::filesystem::path make_unique_dir(const std::filesystem::path& parent, const char* stem);

}  // namespace mw::bench
