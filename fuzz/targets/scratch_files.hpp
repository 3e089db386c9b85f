#pragma once

// What the targets that drive files share: a scratch directory of their
// own for each input (or a home made there), the leading byte that picks
// which file the rest of an input becomes, whole-file reads and writes beside
// the product's, and a clock that stands still so that stamps written from it
// repeat.

#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "fuzz/targets/fuzz_target.hpp"

namespace mw::fuzz {

// A fresh directory under $TMPDIR, else the working directory (fuzz/run
// starts each target in a scratch home); removed with everything in it.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base != nullptr && *base != '\0' ? std::filesystem::path(base) : std::filesystem::path("."))
                              .append("mw-fuzz-XXXXXX")
                              .string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = std::filesystem::absolute(pattern);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

class FixedClock final : public platform::Clock {
 public:
  Instant monotonic_now() const override { return Instant(std::chrono::hours(1000)); }
  Time wall_now() const override { return Time(std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}); }
};

// A scratch home for one input, with its configuration directory made, as
// the user's files lie in one; stamps come from a clock that stands still.
struct ScratchHome {
  ScratchHome() : paths(platform::UserPaths::at_home(directory.path())) {
    std::filesystem::create_directory(*paths.config_dir);
  }

  const std::filesystem::path& config_dir() const { return *paths.config_dir; }

  ScratchDirectory directory;
  FixedClock clock;
  platform::UserPaths paths;
};

// One file's check: the home it lies in, its bytes, and a number to choose
// its change by.
using FileCheck = void (*)(const ScratchHome& home, std::string_view text, std::size_t choice);

// Runs, in a fresh home, the check that the input's first byte chooses on
// the rest: the check at the place of that byte in `letters`, so that seeds
// can be written by hand, else at the byte modulo their number.
template <std::size_t N>
void check_chosen_file(const std::uint8_t* data, std::size_t size, std::string_view letters,
                       const std::array<FileCheck, N>& checks) {
  MW_FUZZ_CHECK(letters.size() == N);
  if (size == 0) return;
  const std::size_t at = letters.find(static_cast<char>(data[0]));
  const ScratchHome home;
  checks[at != std::string_view::npos ? at : data[0] % N](home, as_text(data + 1, size - 1), size);
}

inline void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

// The file's bytes; none read from a missing file.
inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace mw::fuzz
