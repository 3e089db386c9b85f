#include "core/local/store/notebook_files.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "core/notefiles/notes_folder.hpp"
#include "core/notefiles/own_files.hpp"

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

// What tells one state of the configuration file from another without
// reading it.
struct ConfigFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  friend bool operator==(const ConfigFileStamp&, const ConfigFileStamp&) = default;
};

namespace {

std::optional<ConfigFileStamp> config_file_stamp(const fs::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return std::nullopt;
  return ConfigFileStamp{.device = status.st_dev,
                   .inode = status.st_ino,
                   .size = status.st_size,
                   .modified_ns = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec,
                   .changed_ns = std::int64_t{status.st_ctim.tv_sec} * 1'000'000'000 + status.st_ctim.tv_nsec};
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
  // A git-served notebook made its files in the data directory's notes
  // folder before it had one of its own: their stored paths still lead
  // there.
  if (db.storage().git_location() != nullptr) {
    places.folders.push_back(*db.data_dir() / std::string(notes_folder::folder_name));
  }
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
  std::optional<ConfigFileStamp> config_stamp;
};

path_places::NotebookPlaces notebook_places(const Db& db) {
  std::shared_ptr<PlacesCache>& cache = db.places_cache();
  // The configuration is looked for once and read again only when the
  // file found changes: a request pays one look at that file, not a walk
  // up to the root.
  if (cache && cache->config_file && config_file_stamp(*cache->config_file) != cache->config_stamp) cache.reset();
  if (!cache) {
    auto fresh = std::make_shared<PlacesCache>();
    fresh->places = read_notebook_places(db, fresh->config_file);
    if (fresh->config_file) fresh->config_stamp = config_file_stamp(*fresh->config_file);
    cache = std::move(fresh);
  }
  // The notes folder may be made, and held, after the places were read.
  cache->places.notes_held = db.notes_held();
  return cache->places;
}

}  // namespace mw::local
