#include "core/local/store/notebook_files.hpp"

#include <system_error>
#include <vector>

#include "core/local/store/mirror_validation.hpp"
#include "core/notefiles/notes_folder.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

// Links resolved as far as the path exists; a path that cannot be resolved
// is taken as written.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path out = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : out;
}

// The notes folder is joined to the directory after resolving it, so that a
// notes folder that is itself a link back into the directory exempts
// nothing.
bool holds(const fs::path& directory, const fs::path& path) {
  return path_is_within(path, directory) && !path_is_within(path, directory / std::string(notes_folder::folder_name));
}

}  // namespace

std::optional<fs::path> notebook_directory_holding(const Db& db, const fs::path& path) {
  std::vector<fs::path> directories;
  if (db.data_dir()) directories.push_back(*db.data_dir());
  if (const auto& configured = db.user_paths().config_dir) directories.push_back(*configured);

  const fs::path written = path.lexically_normal();
  const fs::path real = resolved(path);
  for (const fs::path& directory : directories) {
    if (holds(directory.lexically_normal(), written) || holds(resolved(directory), real)) return directory;
  }
  return std::nullopt;
}

}  // namespace mw::local
