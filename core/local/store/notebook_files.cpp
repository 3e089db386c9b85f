#include "core/local/store/notebook_files.hpp"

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

path_places::NotebookPlaces notebook_places(const Db& db) {
  path_places::NotebookPlaces places{
      .folders = {}, .own_directories = notebook_directories(db), .extensions = {}, .exclude = {}};
  if (const GitLocation* git = db.storage().git_location()) places.own_directories.push_back(git->directory);
  if (!db.data_dir()) return places;
  const fs::path notes = *db.data_dir() / std::string(notes_folder::folder_name);
  std::error_code error;
  const fs::path start = fs::is_directory(notes, error) ? notes : *db.data_dir();
  places.folders.push_back(notes);
  path_places::ConfiguredPlaces configured = path_places::configured_places(start, db.user_paths());
  for (auto& root : configured.roots) places.folders.push_back(std::move(root));
  places.extensions = std::move(configured.extensions);
  places.exclude = std::move(configured.exclude);
  return places;
}

}  // namespace mw::local
