#include "core/local/store/notebook_files.hpp"

#include <spdlog/spdlog.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/store/device_notes.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/platform/file_stamp.hpp"
#include "core/security/canonical_uuid.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

std::vector<fs::path> notebook_directories(const Db& db) {
  std::vector<fs::path> directories;
  if (db.data_dir()) directories.push_back(*db.data_dir());
  if (const auto& configured = db.user_paths().config_dir) directories.push_back(*configured);
  return directories;
}

std::optional<fs::path> notebook_directory_holding(const Db& db, const fs::path& path) {
  return own_files::directory_holding(notebook_directories(db), path);
}

namespace {

// The notes folders of the notebook the daemon syncs, which a git-served
// notebook shares a home with: the data directory's (where such a notebook
// made its files before it had a folder of its own) and the configuration
// directory's, where the daemon puts the notes the cloud brings.
std::vector<fs::path> synced_notebook_folders(const Db& db) {
  std::vector<fs::path> folders;
  if (db.data_dir()) folders.push_back(*db.data_dir() / std::string(notes_folder::folder_name));
  if (const auto& config = db.user_paths().config_dir) {
    fs::path synced = *config / std::string(notes_folder::folder_name);
    if (std::ranges::find(folders, synced) == folders.end()) folders.push_back(std::move(synced));
  }
  return folders;
}

path_places::NotebookPlaces read_notebook_places(const Db& db, std::optional<fs::path>& config_file) {
  path_places::NotebookPlaces places{.folders = {},
                                     .notes_held = db.notes_held(),
                                     .own_directories = notebook_directories(db),
                                     .extensions = {},
                                     .exclude = {}};
  if (const GitLocation* git = db.storage().git_location()) places.own_directories.push_back(git->directory);
  if (!db.data_dir()) return places;
  const fs::path notes = db.note_files_folder().value_or(*db.data_dir() / std::string(notes_folder::folder_name));
  std::error_code error;
  const fs::path start = fs::is_directory(notes, error) ? notes : *db.data_dir();
  places.folders.push_back(notes);
  if (db.storage().git_location() != nullptr) places.others_folders = synced_notebook_folders(db);
  path_places::ConfiguredPlaces configured = path_places::configured_places(start, db.user_paths());
  for (auto& root : configured.roots) places.folders.push_back(std::move(root));
  places.extensions = std::move(configured.extensions);
  places.exclude = std::move(configured.exclude);
  config_file = std::move(configured.file);
  return places;
}

}  // namespace

struct PlacesCache {
  path_places::NotebookPlaces places;
  std::optional<fs::path> config_file;
  std::optional<platform::FileStamp> config_stamp;
  // The notes folder as it was last seen: not there, or made (a real
  // folder, no link) after the notebook opened and held since.
  std::optional<path_places::FolderStamp> notes_absent;
  std::shared_ptr<const path_places::HeldFolder> notes_held_later;
  std::shared_ptr<NoteSearchMemory> searches;
};

namespace {

PlacesCache& current_cache(const Db& db) {
  std::shared_ptr<PlacesCache>& cache = db.places_cache();
  // The configuration is looked for once and read again only when the
  // file found changes: a request pays one look at that file, not a walk
  // up to the root.
  if (cache && cache->config_file && platform::file_stamp(*cache->config_file, true) != cache->config_stamp) {
    cache.reset();
  }
  if (!cache) {
    auto fresh = std::make_shared<PlacesCache>();
    fresh->places = read_notebook_places(db, fresh->config_file);
    if (fresh->config_file) fresh->config_stamp = platform::file_stamp(*fresh->config_file, true);
    cache = std::move(fresh);
  }
  return *cache;
}

// The notes folder may be made, and held, after the places were read; one
// that is not there is remembered so while its parent stays unchanged.
void follow_notes_folder(const Db& db, PlacesCache& cache) {
  path_places::NotebookPlaces& places = cache.places;
  places.notes_held = db.notes_held() ? db.notes_held() : cache.notes_held_later;
  places.notes_absent = false;
  if (places.notes_held || places.folders.empty()) return;
  const fs::path& notes = places.folders.front();
  if (cache.notes_absent && path_places::still_absent(notes, *cache.notes_absent)) {
    places.notes_absent = true;
    return;
  }
  path_places::AbsenceLook look = path_places::look_for_absence(notes, db.clock().wall_now());
  cache.notes_absent = look.lasting;
  if (look.absent) {
    places.notes_absent = true;
    return;
  }
  // Made since the notebook opened: held while it is a real folder, never
  // a link (that is the user's only when it was there at the start).
  auto held = path_places::hold_folder(notes);
  if (held && !held->through_link) {
    cache.notes_held_later = held;
    places.notes_held = std::move(held);
  }
}

}  // namespace

path_places::NotebookPlaces notebook_places(const Db& db) { return *kept_notebook_places(db); }

std::shared_ptr<const path_places::NotebookPlaces> kept_notebook_places(const Db& db) {
  PlacesCache& cache = current_cache(db);
  follow_notes_folder(db, cache);
  // Shares the cache: nothing is copied, and a cache read again meanwhile
  // stays whole for this holder.
  return std::shared_ptr<const path_places::NotebookPlaces>(db.places_cache(), &cache.places);
}

std::shared_ptr<NoteSearchMemory>& note_search_memory(const Db& db) { return current_cache(db).searches; }

namespace {

// `from` renamed into `folder` under its own name, else the first numbered
// one free, never over an entry already there.
Result<fs::path> move_without_replacing(const fs::path& from, const fs::path& folder) {
  const std::string name = from.filename().native();
  for (std::size_t n = 1; n <= notes_folder::max_file_number; ++n) {
    const fs::path to = folder / (n == 1 ? name : notes_folder::numbered_file_name(name, n));
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
    if (errno != EEXIST) {
      return std::unexpected(Error::file_write("failed to move " + display_path(from) + " to " + display_path(to) +
                                               ": " + os_error_message(errno)));
    }
  }
  return std::unexpected(Error::file_write("no free name for " + display_path(from) + " in " + display_path(folder)));
}

// The stored path's file when it is a file (no link) carrying the note's id.
bool is_the_notes_file(const fs::path& path, std::string_view note_id) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         file_note::file_carries_note_id(path, note_id);
}

struct NotebookNoteIdRow {
  std::string id;
};
MW_RECORD(NotebookNoteIdRow, MW_FIELD(id));

// Every note of the notebook, by lower-case id.
Result<std::set<std::string>> notebook_note_ids(Db& db) {
  auto result = db.storage().execute(sql::select({"id"}).from("Note").build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<NotebookNoteIdRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::set<std::string> ids;
  for (const NotebookNoteIdRow& row : *rows) ids.insert(security::ascii_lower(row.id));
  return ids;
}

// The files below `folders` (no link followed, no hidden folder entered)
// that carry the id of one of `ids`, by lower-case id, each note's in path
// order.
std::map<std::string, std::vector<fs::path>> files_carrying(const std::vector<fs::path>& folders,
                                                            const std::set<std::string>& ids,
                                                            const std::optional<fs::path>& own) {
  std::map<std::string, std::vector<fs::path>> found;
  for (const fs::path& folder : folders) {
    std::error_code walking;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, walking), end; !walking && it != end;
         it.increment(walking)) {
      const fs::path& path = it->path();
      struct stat status {};
      if (::lstat(path.c_str(), &status) != 0) continue;
      if (S_ISDIR(status.st_mode)) {
        if (path.filename().native().starts_with('.') || (own && own_files::path_is_within(path, *own))) {
          it.disable_recursion_pending();
        }
        continue;
      }
      // A conflict copy is never the note, whatever it carries.
      if (!S_ISREG(status.st_mode) || metadata::is_conflict_copy_name(path.filename().native())) continue;
      auto text = security::read_to_string_no_follow(path);
      if (!text) continue;
      auto document = ParsedDocument::parse(*text);
      if (!document) continue;
      const auto id = document->marblewick_id();
      if (!id) continue;
      std::string key = security::ascii_lower(*id);
      if (ids.contains(key)) found[std::move(key)].push_back(path);
    }
  }
  for (auto& [id, paths] : found) std::ranges::sort(paths);
  return found;
}

// Every stored path of every device, by lower-case note id; this device's
// apart.
struct StoredPaths {
  std::map<std::string, std::vector<fs::path>> any_device;
  std::map<std::string, fs::path> this_device;
  std::vector<NoteMapping> this_devices_mappings;
};

Result<StoredPaths> stored_paths(Db& db, const Uuid& device_id) {
  StoredPaths stored;
  auto devices = fetch_devices(db, {});
  if (!devices) return std::unexpected(std::move(devices.error()));
  for (const DeviceData& device : *devices) {
    auto id = security::validate_uuid(device.id);
    if (!id) continue;
    auto mappings = fetch_device_mappings(db, *id);
    if (!mappings) return std::unexpected(std::move(mappings.error()));
    const bool this_one = *id == device_id;
    for (NoteMapping& mapping : *mappings) {
      const std::string key = security::ascii_lower(mapping.note_id);
      const fs::path path = security::absolute_normal(fs::path(mapping.local_path));
      stored.any_device[key].push_back(path);
      if (this_one) stored.this_device[key] = path;
    }
    if (this_one) stored.this_devices_mappings = std::move(*mappings);
  }
  return stored;
}

// The files of the notebook's own folder whose note has no file of this
// device: stored under another host name (this machine's before a rename,
// a container's, a name DHCP gave), they are this device's all the same,
// since that folder is this home's and this notebook's alone. Of several
// files of one note the one a stored path names is taken, else the first.
std::size_t take_own_folder_files(Db& db, const Uuid& device_id, const std::set<std::string>& ids,
                                  const fs::path& own_folder, const std::map<std::string, std::vector<fs::path>>& any) {
  std::size_t taken = 0;
  std::optional<std::string> first;
  for (const auto& [note_id, files] : files_carrying({own_folder}, ids, std::nullopt)) {
    auto id = security::validate_uuid(note_id);
    if (!id) continue;
    auto mine = fetch_note_path(db, {.device_id = device_id.text(), .note_id = id->text()});
    if (!mine) {
      spdlog::warn("Could not read this device's path of note {} error={}", note_id, mine.error().display());
      continue;
    }
    if (*mine && is_the_notes_file(security::absolute_normal(fs::path(**mine)), note_id)) continue;
    const auto stored = any.find(note_id);
    auto chosen = std::ranges::find_if(files, [&](const fs::path& file) {
      return stored != any.end() && std::ranges::find(stored->second, file) != stored->second.end();
    });
    if (chosen == files.end()) chosen = files.begin();
    if (auto set = set_note_path(db, device_id, *id, display_path(*chosen)); !set) {
      spdlog::warn("Could not store this device's path of note {} (its file is {}): {}", note_id,
                   display_path(*chosen), set.error().display());
      continue;
    }
    if (!first) first = display_path(*chosen);
    ++taken;
  }
  if (taken > 0) {
    spdlog::info(
        "Took {} note file(s) of this notebook's folder {} for this device, known here as {} (the first: {}): their "
        "paths were stored under another host name",
        taken, display_path(own_folder), host_name(), *first);
  }
  return taken;
}

}  // namespace

std::size_t take_in_older_note_files(Db& db) {
  const auto own = db.note_files_folder();
  if (db.storage().git_location() == nullptr || !own || !db.data_dir()) return 0;
  const std::optional<std::string> device = db.current_device_id();
  if (!device) return 0;
  const auto device_id = security::validate_uuid(*device);
  if (!device_id) return 0;
  auto ids = notebook_note_ids(db);
  if (!ids) {
    spdlog::warn("Could not list this notebook's notes to move their older files error={}", ids.error().display());
    return 0;
  }
  // Every device's: a file another host name (this machine's before a
  // rename) stored is this notebook's all the same.
  auto stored = stored_paths(db, *device_id);
  if (!stored) {
    spdlog::warn("Could not list the note paths to move the older note files error={}", stored.error().display());
    return 0;
  }
  std::vector<fs::path> older;
  for (const fs::path& folder : synced_notebook_folders(db)) older.push_back(security::absolute_normal(folder));
  // Where the daemon keeps the files it took from its folder for a note
  // deleted in the cloud: a served note's of an earlier layout among them.
  const fs::path removed =
      security::absolute_normal(*db.data_dir() / std::string(notes_folder::removed_folder_name));
  older.push_back(removed);
  const auto in_removed = [&](const fs::path& path) { return own_files::path_is_within(path, removed); };
  const fs::path own_folder = security::absolute_normal(*own);
  const auto in_older = [&](const fs::path& path) {
    return !own_files::path_is_within(path, own_folder) && std::ranges::any_of(older, [&](const fs::path& place) {
      return path != place && own_files::path_is_within(path, place);
    });
  };

  // This device's stored paths there that lead to no file of their note.
  std::vector<const NoteMapping*> left_there;
  for (const NoteMapping& mapping : stored->this_devices_mappings) {
    const fs::path path = security::absolute_normal(fs::path(mapping.local_path));
    if (!in_older(path) || is_the_notes_file(path, mapping.note_id)) continue;
    left_there.push_back(&mapping);
  }

  std::size_t moved = 0;
  std::size_t taken_in = 0;
  std::optional<fs::path> folder;
  std::optional<std::set<std::string>> in_own_folder;
  for (const auto& [note_id, all_files] : files_carrying(older, *ids, own_folder)) {
    auto id = security::validate_uuid(note_id);
    if (!id) continue;
    std::vector<fs::path> files;
    std::vector<fs::path> kept_removed;
    for (const fs::path& file : all_files) (in_removed(file) ? kept_removed : files).push_back(file);
    const auto mine = stored->this_device.find(note_id);
    if (mine != stored->this_device.end() && !in_older(mine->second) && is_the_notes_file(mine->second, note_id)) {
      // Its file is in place already: what lies among the daemon's is a
      // copy, which no program of this home takes for its own, and what
      // the daemon keeps for a deletion stays with it.
      if (!files.empty()) {
        spdlog::warn("A copy of note {} of this notebook lies at {} among the daemon's files; it is left there",
                     note_id, display_path(files.front()));
      }
      continue;
    }
    if (files.empty()) {
      // Only a removed file: taken back where the note has no file of its
      // own folder either (stored under another host name).
      if (!in_own_folder) {
        in_own_folder.emplace();
        for (const auto& [carried, unused] : files_carrying({own_folder}, *ids, std::nullopt)) {
          in_own_folder->insert(carried);
        }
      }
      if (in_own_folder->contains(note_id)) continue;
      // The text the daemon took last is the note's latest.
      const auto written = [](const fs::path& file) {
        std::error_code error;
        return fs::last_write_time(file, error);
      };
      files.push_back(*std::ranges::max_element(
          kept_removed, [&](const fs::path& one, const fs::path& other) { return written(one) < written(other); }));
      std::erase(kept_removed, files.front());
    }
    // The file a stored path names, this device's first; else the first.
    const auto named = [&](const fs::path& file) {
      const auto any = stored->any_device.find(note_id);
      return any != stored->any_device.end() && std::ranges::find(any->second, file) != any->second.end();
    };
    auto chosen = std::ranges::find_if(
        files, [&](const fs::path& file) { return mine != stored->this_device.end() && mine->second == file; });
    if (chosen == files.end()) chosen = std::ranges::find_if(files, named);
    if (chosen == files.end()) chosen = files.begin();
    const fs::path& from = *chosen;
    const bool taken_back = in_removed(from);
    if (!folder) {
      auto made = notes_folder::ensure_notes_folder(own->parent_path());
      if (!made) {
        spdlog::error("Could not make this notebook's notes folder to move its older note files into error={}",
                      made.error().display());
        return moved;
      }
      folder = std::move(*made);
    }
    auto to = move_without_replacing(from, *folder);
    if (!to) {
      spdlog::warn("Could not move the file of note {} out of the synced notes folder (it stays where it is): {}",
                   note_id, to.error().display());
      continue;
    }
    if (auto set = set_note_path(db, *device_id, *id, display_path(*to)); !set) {
      // Back where it was, so the note keeps its file.
      if (::renameat2(AT_FDCWD, to->c_str(), AT_FDCWD, from.c_str(), RENAME_NOREPLACE) != 0) {
        spdlog::error("The file of note {} was moved to {} but its path could not be stored: {}", note_id,
                      display_path(*to), set.error().display());
      } else {
        spdlog::warn("Could not store the new path of note {} (its file stays at {}): {}", note_id, display_path(from),
                     set.error().display());
      }
      continue;
    }
    if (taken_back) {
      spdlog::info(
          "Took back the file of note {} from {} into {}: the daemon had moved it there when the note was deleted in "
          "the cloud",
          note_id, display_path(from), display_path(*to));
      ++taken_in;
    } else {
      spdlog::debug("Moved the file of note {} from {} to {}", note_id, display_path(from), display_path(*to));
      ++moved;
    }
    for (const fs::path& copy : files) {
      if (copy != from) {
        spdlog::warn("A copy of note {} of this notebook lies at {} among the daemon's files; it is left there",
                     note_id, display_path(copy));
      }
    }
    for (const fs::path& copy : kept_removed) {
      spdlog::info("An earlier file of note {} stays at {}", note_id, display_path(copy));
    }
  }
  if (moved > 0) {
    spdlog::info("Moved {} note file(s) of this notebook out of the notes folder the daemon syncs into {}", moved,
                 display_path(*folder));
  }
  taken_in += take_own_folder_files(db, *device_id, *ids, own_folder, stored->any_device);
  // Those a file found above now serves are no longer left.
  std::erase_if(left_there, [&](const NoteMapping* mapping) {
    auto id = security::validate_uuid(mapping->note_id);
    if (!id) return false;
    auto now = fetch_note_path(db, *device_id, *id);
    return now && *now && is_the_notes_file(security::absolute_normal(fs::path(**now)), mapping->note_id);
  });
  if (!left_there.empty()) {
    spdlog::warn(
        "{} of this device's note paths lead into the notes folder the daemon syncs (the first: {}): this notebook "
        "reads and writes no file there, so those notes read as not found here",
        left_there.size(), left_there.front()->local_path);
  }
  db.hold_notes_folder();
  return moved + taken_in;
}

}  // namespace mw::local
