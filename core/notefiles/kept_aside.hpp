#pragma once

// Files a note's write displaced while another program might still write
// into them: where no read lease could be had (a file system without leases,
// another user's file), while one was open for writing, or where a writer's
// open broke the lease just as the file lost its last name. Each is kept,
// under a hidden name in its folder or only held open, and looked at again
// later: freed once it is known that no one can still write into it and it
// holds what the save read, kept beside the note as a conflict copy when it
// changed.

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/clock.hpp"
#include "core/platform/file_system.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::file_note {

class KeptAside {
 public:
  explicit KeptAside(const platform::FileSystem& fs = platform::system_file_system(),
                     const platform::Clock& clock = platform::machine_clock());
  KeptAside(const KeptAside&) = delete;
  KeptAside& operator=(const KeptAside&) = delete;
  // Looks once more; what is left unchanged is freed, since no one is left
  // to be told of it, and what changed is kept as a copy.
  ~KeptAside();

  // Keeps `file`, the text `seen` as the save read it, under `name` in
  // `directory` (empty: a file with no name left). `shown` is the note's
  // path, after which a conflict copy is named.
  void keep(int directory, std::string name, security::UniqueFd file, std::string_view seen,
            std::filesystem::path shown);
  // Frees what can be freed now and surfaces what changed; answers the
  // conflict copies made.
  std::vector<std::filesystem::path> look_again();

  // How long a file no lease can ever be had on is kept unchanged before it
  // is freed while the program runs.
  static constexpr std::chrono::seconds unleased_keep{30};

 private:
  struct Entry {
    security::UniqueFd directory;
    std::string name;
    security::UniqueFd file;
    std::string seen_hash;
    std::filesystem::path shown;
    platform::Clock::Instant since;
  };
  enum class Look { Keep, Done };
  Look look(Entry& entry, bool last, std::vector<std::filesystem::path>& surfaced) const;

  const platform::FileSystem& fs_;
  const platform::Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Whether two stats are of one file.
[[nodiscard]] inline bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_ino == other.st_ino && one.st_dev == other.st_dev;
}

// The hidden name a displaced file is kept under beside `final_name`.
[[nodiscard]] std::string kept_aside_name(std::string_view final_name);

}  // namespace mw::file_note
