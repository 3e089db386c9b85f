#include "core/notefiles/own_files.hpp"

#include <sys/stat.h>

#include <system_error>

#include <fmt/core.h>

#include "core/error/os_error.hpp"
#include "core/notefiles/notes_folder.hpp"

namespace mw::own_files {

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
  if (!path_is_within(path, directory) || path_is_within(path, directory / std::string(notes_folder::folder_name))) {
    return false;
  }
  // A git-served notebook's notes folder, "served/<id>/notes".
  const fs::path served = directory / std::string(notes_folder::served_folder_name);
  if (!path_is_within(path, served)) return true;
  auto part = path.begin();
  for (auto wanted = served.begin(); wanted != served.end(); ++wanted) {
    if (wanted->empty()) continue;
    while (part != path.end() && part->empty()) ++part;
    ++part;
  }
  if (part == path.end() || *part == "." || *part == "..") return true;
  ++part;
  return part == path.end() || *part != notes_folder::folder_name;
}

}  // namespace

bool path_is_within(const fs::path& path, const fs::path& directory) {
  auto part = path.begin();
  for (const fs::path& wanted : directory) {
    if (wanted.empty()) continue;  // a trailing separator
    while (part != path.end() && part->empty()) ++part;
    if (part == path.end() || *part != wanted) return false;
    ++part;
  }
  return true;
}

std::optional<fs::path> directory_holding(std::span<const fs::path> directories, const fs::path& path) {
  const fs::path written = path.lexically_normal();
  const fs::path real = resolved(path);
  for (const fs::path& directory : directories) {
    if (holds(directory.lexically_normal(), written) || holds(resolved(directory), real)) return directory;
  }
  return std::nullopt;
}

Result<void> validate_target_outside(std::span<const fs::path> directories, std::string_view target_path) {
  if (auto directory = directory_holding(directories, fs::path(std::string(target_path)))) {
    return std::unexpected(Error::validation(
        fmt::format("mirror target would be inside the data directory: {}", display_path(*directory))));
  }
  return {};
}

}  // namespace mw::own_files
