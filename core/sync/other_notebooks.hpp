#pragma once

// The notes of the other notebooks this home keeps beside the one the
// daemon syncs: a git-served notebook's note files lie in
// "served/<root id>/notes" of the home's data directory. The daemon takes
// no such note for its own, wherever a file of it lies (a copy among its
// files, a root of its configuration that holds the home).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/clock.hpp"
#include "core/platform/file_stamp.hpp"
#include "core/platform/guarded.hpp"

namespace mw::sync {

class OtherNotebooks {
 public:
  // `clock` (the wall clock's time) tells a file changed just now, whose
  // next change its times may not show, from one that settled.
  OtherNotebooks(std::filesystem::path home_data_dir, const platform::Clock& clock);

  // Whether a file in one of the served notebook folders carries `note_id`
  // (ASCII case ignored). Reads only the files that changed since it last
  // looked; a folder it cannot read holds none. Thread-safe.
  [[nodiscard]] bool holds(std::string_view note_id);

 private:
  // What a file held when it was read, and how it looked then.
  struct SeenFile {
    platform::FileStamp stamp;
    std::optional<std::string> note_id;  // lower-case
    // Changed too near the read for a later change to show in its times.
    bool fresh = false;
  };

  std::filesystem::path served_;
  const platform::Clock& clock_;
  platform::Guarded<std::map<std::filesystem::path, SeenFile>> seen_;
};

}  // namespace mw::sync
