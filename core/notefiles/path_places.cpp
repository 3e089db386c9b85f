#include "core/notefiles/path_places.hpp"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <system_error>

#include "core/config/marblewick_config.hpp"
#include "core/error/os_error.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/security/path.hpp"

namespace mw::path_places {

namespace fs = std::filesystem;

namespace {

Error refuse(std::string_view reason, const fs::path& path) {
  return Error::validation(std::string(reason) + ": " + display_path(path));
}

// Only a plain absolute path is judged: "." and ".." could leave a folder
// once a component turns out to be a link, and a trailing separator names
// no file.
bool is_normal(const fs::path& path) {
  for (const fs::path& part : path) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// The components of `path` below `folder`, or none unless `path` lies
// strictly below it.
std::optional<std::vector<fs::path>> below(const fs::path& path, const fs::path& folder) {
  if (!own_files::path_is_within(path, folder)) return std::nullopt;
  std::size_t depth = 0;
  for (const fs::path& part : folder) depth += part.empty() ? 0 : 1;
  std::vector<fs::path> rest;
  std::size_t seen = 0;
  for (const fs::path& part : path) {
    if (seen++ >= depth) rest.push_back(part);
  }
  if (rest.empty()) return std::nullopt;
  return rest;
}

// The first component below `folder` that is a link; none when there is
// none as far as the path exists.
std::optional<fs::path> first_link(const fs::path& folder, const std::vector<fs::path>& rest) {
  fs::path at = folder;
  for (const fs::path& part : rest) {
    at /= part;
    struct stat status {};
    if (::lstat(at.c_str(), &status) != 0) return std::nullopt;
    if (S_ISLNK(status.st_mode)) return at;
  }
  return std::nullopt;
}

// The forms under which `folder` may appear at the head of a path: as
// written, made absolute, and with its links resolved when it exists.
std::vector<fs::path> spellings(const fs::path& folder) {
  std::vector<fs::path> forms = {security::absolute_normal(folder)};
  std::error_code error;
  fs::path real = fs::canonical(folder, error);
  if (!error && real != forms.front()) forms.push_back(std::move(real));
  return forms;
}

}  // namespace

std::vector<fs::path> configured_roots(const fs::path& start, const platform::UserPaths& paths) {
  auto found = config::MarblewickConfig::discover_from(start);
  if (!found || !*found) return {};
  const fs::path& file = (*found)->path;
  return (*found)->config.root_directories(file.parent_path(), paths);
}

Result<void> check_place(const NotebookPlaces& places, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected(Error::validation("path contains null byte"));
  }
  const fs::path path{std::string(text)};
  if (!path.is_absolute()) return std::unexpected(refuse("path is not absolute", path));
  if (!is_normal(path)) return std::unexpected(refuse("path is not in normal form", path));
  if (own_files::directory_holding(places.own_directories, path)) {
    return std::unexpected(refuse("path is one of the notebook's own files", path));
  }
  std::optional<fs::path> link;
  for (const fs::path& folder : places.folders) {
    for (const fs::path& head : spellings(folder)) {
      const auto rest = below(path, head);
      if (!rest) continue;
      auto found = first_link(head, *rest);
      if (!found) return {};
      if (!link) link = std::move(found);
    }
  }
  if (link) return std::unexpected(refuse("path passes through a symbolic link", *link));
  return std::unexpected(refuse("path is outside the notes folder and the configured roots", path));
}

}  // namespace mw::path_places
