#pragma once

// The git notebooks served from this home, told by their own records. Each
// such notebook, when it opens, records in "served/<its root directory
// id>/" of the home's data directory where its clone lies and which branch
// holds it (`record_served_clone`); the notes of the notebook are the rows
// of the note table on that branch's tip. Other programs of the home (the
// daemon) read them to leave those notes alone, wherever their files lie and
// whatever order the programs started in.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/platform/guarded.hpp"

namespace mw::local {

// The name of the record in a served notebook's folder.
inline constexpr std::string_view served_clone_record = "clone";

// Writes the record of the notebook whose folder is `served_folder`: its
// branch on the first line, then the repository's absolute path. Written
// only when it differs from what is there.
[[nodiscard]] Result<void> record_served_clone(const std::filesystem::path& served_folder,
                                               const std::filesystem::path& repository, std::string_view branch);

class ServedNotebookNotes {
 public:
  // `home_data_dir` holds "served".
  explicit ServedNotebookNotes(std::filesystem::path home_data_dir);
  ~ServedNotebookNotes();
  ServedNotebookNotes(const ServedNotebookNotes&) = delete;
  ServedNotebookNotes& operator=(const ServedNotebookNotes&) = delete;

  // The ids (lower case) of every note on the recorded branches. A record,
  // clone or branch that cannot be read counts no note (said once at
  // DEBUG); a branch is read again only when its tip moved, a record only
  // when it changed. Thread-safe; blocking file and repository reads.
  [[nodiscard]] std::set<std::string> note_ids();

 private:
  struct Notebook;
  std::filesystem::path served_;
  platform::Guarded<std::map<std::filesystem::path, std::unique_ptr<Notebook>>> notebooks_;
};

}  // namespace mw::local
