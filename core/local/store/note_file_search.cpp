#include "core/local/store/note_file_search.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error/not_found.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/notefiles/path_places.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

// A note file a walk read, by the stamp it had then: the id its metadata
// carried (lower-cased; none for a file naming no note).
struct KnownFile {
  std::string name;
  platform::FileStamp stamp;
  bool settled = false;
  std::optional<std::string> id;
};

// A folder the walk entered, as it was just before its entries were read
// (none: not there), and what it held then.
struct SearchedFolder {
  std::string path;
  // A configured root may be reached through a link; below it nothing is.
  bool follow = false;
  std::optional<path_places::FolderStamp> stamp;
  // The stamp's times were far enough before the walk that a change after
  // it moves them: its entries need not be listed again while it stays.
  bool settled = false;
  std::vector<std::string> subfolders;
  std::vector<KnownFile> files;
};

struct NoteSearchMemory {
  std::vector<SearchedFolder> folders;
  // The files carrying each id (lower-cased), in the walk's order.
  std::unordered_map<std::string, std::vector<std::string>> files_by_id;
  // No folder's times were so recent that a change after the walk could
  // share them.
  bool trusted = false;
  // The ids whose many files this walk's memory has said.
  std::set<std::string, std::less<>> said;
};

namespace {

// The id the text's metadata carries: the block the notebook writes read
// without a YAML parser, any other form as the injector reads it.
std::optional<std::string> carried_id(std::string_view text) {
  if (auto own = frontmatter_injector::read_own_block(text)) return std::string(own->id);
  if (!frontmatter_injector::may_carry_metadata(text)) return std::nullopt;
  return frontmatter_injector::extract_existing_uuid(text);
}

bool searched_note_extension(std::string_view name, const std::vector<std::string>& extensions) {
  const auto extension = security::lexical_extension(name);
  if (!extension) return false;
  for (const std::string& wanted : extensions) {
    if (security::equals_ignoring_ascii_case(*extension, wanted)) return true;
  }
  return false;
}

std::string path_in(const std::string& folder, std::string_view name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder).append(folder.ends_with('/') ? "" : "/").append(name);
  return path;
}

struct CloseDirectory {
  void operator()(DIR* directory) const noexcept { ::closedir(directory); }
};

// The folder's entries as they are now: its subfolders to enter and its note
// files, each file read only when the last walk did not read it as it is
// now (`before`: what that walk held there).
void list_folder(SearchedFolder& folder, std::vector<KnownFile> before, const std::vector<std::string>& extensions,
                 std::chrono::system_clock::time_point started) {
  std::unordered_map<std::string_view, KnownFile*> known;
  known.reserve(before.size());
  for (KnownFile& file : before) known.emplace(file.name, &file);
  const int fd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.follow ? 0 : O_NOFOLLOW));
  if (fd < 0) return;
  const std::unique_ptr<DIR, CloseDirectory> entries(::fdopendir(fd));
  if (!entries) {
    ::close(fd);
    return;
  }
  folder.files.reserve(before.size());
  // Links are never followed: a directory link is walked past, a file link
  // is no note's file.
  while (const dirent* entry = ::readdir(entries.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status {};
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      std::string path = path_in(folder.path, name);
      if (!name.starts_with('.') && !platform::is_notebook_data_directory(path)) {
        folder.subfolders.push_back(display_path(path));
      }
      continue;
    }
    if (!S_ISREG(status.st_mode) || !searched_note_extension(name, extensions)) continue;
    if (metadata::is_conflict_copy_name(name)) continue;
    const platform::FileStamp stamp = platform::stamp_of(status);
    if (auto was = known.find(name); was != known.end() && was->second->settled && was->second->stamp == stamp) {
      folder.files.push_back(std::move(*was->second));
      continue;
    }
    std::optional<std::string> id;
    if (auto text = security::read_file_at(fd, std::string(name), path_in(folder.path, name),
                                           security::FinalLink::Refuse)) {
      if (auto carried = carried_id(*text); carried && security::is_uuid(*carried)) {
        id = security::ascii_lower(*carried);
      }
    }
    folder.files.push_back({.name = std::string(name),
                            .stamp = stamp,
                            .settled = path_places::settled(stamp, started),
                            .id = std::move(id)});
  }
}

// Every folder below the notebook's places: one whose stamp a settled look
// of `before` holds is taken from there without listing it, and in one
// listed again only the files whose stamp moved are read. What `before`
// held is moved into the new memory.
std::shared_ptr<NoteSearchMemory> walk(const Db& db, NoteSearchMemory* before) {
  auto memory = std::make_shared<NoteSearchMemory>();
  const auto started = db.clock().wall_now();
  const path_places::NotebookPlaces places = notebook_places(db);
  std::unordered_map<std::string, SearchedFolder*> known;
  if (before != nullptr) {
    for (SearchedFolder& folder : before->folders) known.emplace(folder.path, &folder);
  }
  struct Visit {
    std::string path;
    bool follow;
  };
  std::vector<Visit> pending;
  for (auto root = places.folders.rbegin(); root != places.folders.rend(); ++root) {
    pending.push_back({display_path(*root), true});
  }
  while (!pending.empty()) {
    Visit visit = std::move(pending.back());
    pending.pop_back();
    SearchedFolder& folder = memory->folders.emplace_back();
    folder.path = std::move(visit.path);
    folder.follow = visit.follow;
    // Taken before the entries are read.
    folder.stamp = path_places::folder_stamp(folder.path, folder.follow);
    if (!folder.stamp) continue;
    folder.settled = path_places::settled(*folder.stamp, started);
    SearchedFolder* was = nullptr;
    if (auto found = known.find(folder.path); found != known.end() && found->second->follow == folder.follow) {
      was = found->second;
    }
    if (was != nullptr && was->settled && was->stamp == folder.stamp) {
      folder.subfolders = std::move(was->subfolders);
      folder.files = std::move(was->files);
    } else {
      list_folder(folder, was != nullptr ? std::move(was->files) : std::vector<KnownFile>(), places.extensions,
                  started);
    }
    for (auto sub = folder.subfolders.rbegin(); sub != folder.subfolders.rend(); ++sub) {
      pending.push_back({*sub, false});
    }
  }
  for (const SearchedFolder& folder : memory->folders) {
    for (const KnownFile& file : folder.files) {
      if (file.id) memory->files_by_id[*file.id].push_back(path_in(folder.path, file.name));
    }
  }
  memory->trusted = std::ranges::all_of(
      memory->folders, [](const SearchedFolder& folder) { return !folder.stamp || folder.settled; });
  return memory;
}

// The file is read again at the next walk, with the folder holding it
// listed again.
void forget_file(NoteSearchMemory& memory, const std::string& path) {
  memory.trusted = false;
  for (SearchedFolder& folder : memory.folders) {
    for (KnownFile& file : folder.files) {
      if (path_in(folder.path, file.name) != path) continue;
      file.settled = false;
      folder.settled = false;
    }
  }
}

// Whether every folder the walk entered is as it was then.
bool unchanged(const NoteSearchMemory& memory) {
  if (!memory.trusted) return false;
  return std::ranges::all_of(memory.folders, [](const SearchedFolder& folder) {
    return path_places::folder_stamp(folder.path, folder.follow) == folder.stamp;
  });
}

std::shared_ptr<NoteSearchMemory> current_memory(const Db& db) {
  std::shared_ptr<NoteSearchMemory> kept = note_search_memory(db);
  if (kept && unchanged(*kept)) return kept;
  // Kept only once walked: the walk reads the places, which may be read
  // again meanwhile. What stayed as the last walk saw it is not read again.
  std::shared_ptr<NoteSearchMemory> fresh = walk(db, kept.get());
  note_search_memory(db) = fresh;
  return fresh;
}

}  // namespace

bool text_names_a_note(std::string_view text) {
  // The notebook's own block is one only with a valid id.
  if (frontmatter_injector::read_own_block(text)) return true;
  if (!frontmatter_injector::may_carry_metadata(text)) return false;
  auto id = frontmatter_injector::extract_existing_uuid(text);
  return id && security::is_uuid(*id);
}

std::vector<std::string> find_note_files_by_id(const Db& db, const Uuid& note_id, const std::string& except) {
  if (!db.data_dir()) return {};
  for (bool walked_again = false;; walked_again = true) {
    const std::shared_ptr<NoteSearchMemory> memory = current_memory(db);
    std::vector<std::string> found;
    auto files = memory->files_by_id.find(security::ascii_lower(note_id.text()));
    if (files != memory->files_by_id.end()) {
      for (const std::string& path : files->second) {
        if (path != except) found.push_back(path);
      }
    }
    // A file written over in place changes no folder: what the memory
    // answers is read again before it counts.
    if (walked_again || found.size() != 1) return found;
    auto text = security::read_to_string_no_follow(found.front());
    auto id = text ? carried_id(*text) : std::nullopt;
    if (id && security::equals_ignoring_ascii_case(*id, note_id.text())) return found;
    forget_file(*memory, found.front());
  }
}

Result<std::optional<std::string>> move_to_file_carrying_id(Db& db, const Uuid& note_id, const std::string& stale) {
  if (db.storage_kind() == Storage::Kind::Memory) return std::nullopt;
  auto device = security::validate_uuid(db.current_device_id().value_or(""));
  if (!device) return std::nullopt;
  std::vector<std::string> found = find_note_files_by_id(db, note_id, stale);
  if (found.empty()) return std::nullopt;
  if (found.size() > 1) {
    std::string text = shared_note_id_refusal(found[0], found[1], note_id.text(), stale);
    std::shared_ptr<NoteSearchMemory>& memory = note_search_memory(db);
    if (memory && memory->said.insert(note_id.text()).second) {
      spdlog::warn("More than one file carries a note's id; the note is moved to neither note_id={} old_path={} "
                   "files={}, {}",
                   note_id, stale, found[0], found[1]);
    }
    return std::unexpected(Error::not_found(std::move(text)));
  }
  if (auto written = set_note_path(db, *device, note_id, found.front()); !written) {
    spdlog::info("Found a note's file moved on disk, its mapping left for a write note_id={} path={} error={}",
                 note_id, found.front(), written.error().display());
    return std::optional<std::string>(std::move(found.front()));
  }
  spdlog::info("Found a note's file moved on disk by its id note_id={} old_path={} new_path={}", note_id, stale,
               found.front());
  return std::optional<std::string>(std::move(found.front()));
}

Result<std::optional<std::string>> refind_moved_note_file(Db& db, const Uuid& note_id) {
  if (db.storage_kind() == Storage::Kind::Memory) return std::nullopt;
  auto device = security::validate_uuid(db.current_device_id().value_or(""));
  if (!device) return std::nullopt;
  auto mapped = fetch_note_path(db, *device, note_id);
  if (!mapped || !*mapped) return std::nullopt;
  // Gone, not refused: a path that now leads through a link is no file moved
  // away, and the note stays unread rather than answered from elsewhere.
  auto place = path_places::open_note_place(notebook_places(db), fs::path(**mapped), db.note_paths_confined(),
                                            note_id.text());
  if (!place) return std::nullopt;
  struct stat status {};
  if (*place && ::fstatat((*place)->fd(), (*place)->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return std::nullopt;
  }
  return move_to_file_carrying_id(db, note_id, **mapped);
}

}  // namespace mw::local
