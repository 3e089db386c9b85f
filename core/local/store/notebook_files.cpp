#include "core/local/store/notebook_files.hpp"

#include <vector>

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

}  // namespace mw::local
