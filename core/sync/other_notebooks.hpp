#pragma once

// The notes of the other notebooks this home keeps beside the one the
// daemon syncs: each git notebook served from this home records where its
// clone lies (core/local/served_notebooks.hpp), and its notes are the ones
// on that clone's branch; a served notebook's note files lie in
// "served/<root id>/notes" of the home's data directory. The daemon takes
// no such note for its own, wherever a file of it lies (a copy among its
// files, a root of its configuration that holds the home, a file an
// earlier build left in the daemon's folder), whichever program started
// first.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/local/served_notebooks.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/file_stamp.hpp"
#include "core/platform/guarded.hpp"

namespace mw::sync {

class OtherNotebooks {
 public:
  // `clock` (the wall clock's time) tells a file changed just now, whose
  // next change its times may not show, from one that settled.
  OtherNotebooks(std::filesystem::path home_data_dir, const platform::Clock& clock);

  // Whether `note_id` (ASCII case ignored) is a note on a served
  // notebook's recorded branch, or a file in one of the served notebook
  // folders carries it. Reads only the files and branches that changed
  // since it last looked; a folder, record or clone it cannot read holds
  // none. Thread-safe.
  [[nodiscard]] bool holds(std::string_view note_id);
  // All of them (lower case), for a pass over many notes.
  [[nodiscard]] std::set<std::string> note_ids();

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
  local::ServedNotebookNotes records_;
};

}  // namespace mw::sync
