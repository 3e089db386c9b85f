/*
 * Collects the note ids held by other notebooks, joining those in records_ with those read from
 * note files below the served folder. Each call walks the folders again, but a file is parsed anew
 * just when its stamp changed or was too recent to rely on. seen_ carries that knowledge from call
 * to call and is locked during the walk.
 */
#include "core/sync/other_notebooks.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>
#include <utility>

#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::sync {

namespace fs = std::filesystem;

namespace {

// Past the coarsest tick a file system's clock moves by.
constexpr std::chrono::seconds settling{2};

}  // namespace

// served_ must be declared ahead of records_, which moves the path away.
OtherNotebooks::OtherNotebooks(fs::path home_data_dir, const platform::Clock& clock)
    : served_(home_data_dir / std::string(notes_folder::served_folder_name)),
      clock_(clock),
      records_(std::move(home_data_dir)) {}

// Costs a whole walk per question; to test many ids, call note_ids once.
bool OtherNotebooks::holds(std::string_view note_id) { return note_ids().contains(security::ascii_lower(note_id)); }

std::set<std::string> OtherNotebooks::note_ids() {
  std::set<std::string> ids = records_.note_ids();
  const auto now = clock_.wall_now();
  auto held = seen_.lock_logged("OTHER_NOTEBOOKS_FILES");
  std::map<fs::path, SeenFile>& files = *held;
  std::set<fs::path> present;
  std::error_code error;
  for (fs::directory_iterator notebook(served_, error), end; !error && notebook != end; notebook.increment(error)) {
    const fs::path notes = notebook->path() / std::string(notes_folder::folder_name);
    // Kept apart from the outer error, so a notebook without a notes folder ends its own walk and
    // not that of the notebooks after it.
    std::error_code walking;
    for (fs::recursive_directory_iterator it(notes, fs::directory_options::none, walking), last;
         !walking && it != last; it.increment(walking)) {
      const fs::path& path = it->path();
      struct stat status {};
      // lstat reports a symbolic link as itself, so links fail the regular-file test below and are
      // skipped.
      if (::lstat(path.c_str(), &status) != 0) continue;
      if (S_ISDIR(status.st_mode)) {
        if (path.filename().native().starts_with('.')) it.disable_recursion_pending();
        continue;
      }
      // A conflict copy is never a note, whatever it carries.
      if (!S_ISREG(status.st_mode) || metadata::is_conflict_copy_name(path.filename().native())) continue;
      present.insert(path);
      // A file without a readable id is remembered too, with no id, which spares reading it again
      // while its stamp holds.
      SeenFile seen{.stamp = platform::stamp_of(status), .note_id = std::nullopt, .fresh = false};
      auto at = files.find(path);
      const bool unchanged = at != files.end() && !at->second.fresh && at->second.stamp == seen.stamp;
      if (!unchanged) {
        // A file changed within the last two seconds could change again under the same stamp. It
        // is marked fresh and read again on the next call; one last changed ten seconds ago is
        // judged by its stamp from then on.
        seen.fresh = !platform::settled(seen.stamp, now, settling);
        if (auto text = security::read_to_string_no_follow(path)) {
          if (auto document = ParsedDocument::parse(*text)) {
            if (auto id = document->marblewick_id()) seen.note_id = security::ascii_lower(*id);
          }
        }
        at = files.insert_or_assign(path, std::move(seen)).first;
      }
      if (at->second.note_id) ids.insert(*at->second.note_id);
    }
  }
  // Drops files this walk did not meet, so the cache does not grow with deleted or renamed notes.
  std::erase_if(files, [&](const auto& entry) { return !present.contains(entry.first); });
  return ids;
}

}  // namespace mw::sync
