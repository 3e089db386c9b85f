/*
 * Walks a directory tree depth first and appends a Discovered event for each regular file with a
 * wanted extension, and separately checks which paths named in a configuration file no longer
 * resolve. The public scan settles the root, then hands a set of visited directories to the
 * recursive helper, which shares it and the output vector across all levels. The orphan check uses
 * none of that state: it reads the configuration, expands its entries and stats them.
 */
#include "core/index/root_scan.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string_view>
#include <utility>

#include "core/config/marblewick_config.hpp"
#include "core/config/toml_edit.hpp"
#include "core/error/os_error.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::index {

namespace fs = std::filesystem;

namespace {

// The match is exact and case-sensitive, so "target" is skipped but "Target" is entered. It is
// asked only about directories found below a root, so a root that itself has such a name is still
// scanned.
bool skipped_directory(std::string_view name) {
  return name.starts_with('.') || name == "target" || name == "node_modules";
}

// A name without an extension never matches, nor does any name when `extensions` is empty.
bool wanted_file(std::string_view name, std::span<const std::string> extensions) {
  auto extension = security::lexical_extension(name);
  if (!extension) return false;
  for (const std::string& wanted : extensions) {
    if (security::equals_ignoring_ascii_case(*extension, wanted)) return true;
  }
  return false;
}

using Visited = std::set<std::pair<dev_t, ino_t>>;

Result<void> scan(const fs::path& dir, std::span<const std::string> extensions, std::vector<FileSystemEvent>& out,
                  Visited& visited) {
  DIR* listing = ::opendir(dir.c_str());
  if (listing == nullptr) {
    return std::unexpected(
        Error::index("failed to read directory " + display_path(dir) + ": " + os_error_message(errno)));
  }
  struct Closer {
    DIR* listing;
    ~Closer() { ::closedir(listing); }
  } closer{listing};

  // Entries are collected first so that no directory stays open while the
  // scan descends.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  for (const std::string& name : names) {
    const fs::path path = dir / name;
    struct stat status {};
    // stat follows symbolic links, so a dangling link, or an entry deleted since the listing, is
    // passed over without failing the scan.
    if (::stat(path.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      // A notebook's data directory is that notebook's own, never notes.
      if (skipped_directory(name) || platform::is_notebook_data_directory(path)) continue;
      // Device and inode identify a directory whatever path led to it. Without this check a link
      // to a parent directory would recurse endlessly; a directory reachable by two paths is
      // reported only under the first one met.
      if (!visited.insert({status.st_dev, status.st_ino}).second) continue;
      // One unreadable subdirectory ends the whole scan, and `out` keeps the events gathered
      // before it.
      if (auto nested = scan(path, extensions, out, visited); !nested) return nested;
    } else if (S_ISREG(status.st_mode) && wanted_file(name, extensions)) {
      out.emplace_back(FileSystemEvent::Discovered{path});
    }
  }
  return {};
}

}  // namespace

Result<void> scan_directory_recursive(const fs::path& dir, std::span<const std::string> extensions,
                                      std::vector<FileSystemEvent>& out) {
  Visited visited;
  struct stat status {};
  if (::stat(dir.c_str(), &status) == 0) {
    // A root may name one chosen file.
    if (S_ISREG(status.st_mode)) {
      if (wanted_file(dir.filename().native(), extensions)) out.emplace_back(FileSystemEvent::Discovered{dir});
      return {};
    }
    // Recorded up front so that a link below the root leading back to it is not scanned again.
    // When stat fails, opendir in `scan` reports the error.
    visited.insert({status.st_dev, status.st_ino});
  }
  return scan(dir, extensions, out, visited);
}

std::vector<OrphanedPath> find_orphaned_paths(const fs::path& config_path, const fs::path& dir,
                                              const platform::UserPaths& paths) {
  std::vector<OrphanedPath> orphans;
  auto text = security::read_to_string_no_follow(config_path);
  // An unreadable or unparsable configuration yields an empty list, the same answer as one without
  // orphans.
  if (!text) return orphans;
  auto editor = config::TomlEditor::parse(std::move(*text));
  if (!editor) return orphans;
  constexpr std::pair<std::string_view, OrphanedPathKind> lists[] = {
      {"roots", OrphanedPathKind::Root},
      {"files", OrphanedPathKind::File},
      {"tracked_directories", OrphanedPathKind::TrackedDirectory},
  };
  for (const auto& [key, kind] : lists) {
    for (const std::optional<std::string>& entry : editor->settings_strings(key)) {
      if (!entry) continue;
      fs::path path(config::toml_config::expand_path(*entry, paths));
      // With `dir` "/p", the entry "notes/a.md" is checked as "/p/notes/a.md".
      if (!path.is_absolute()) path = dir / path;
      struct stat status {};
      if (::stat(path.c_str(), &status) != 0) orphans.push_back({std::move(path), config_path, kind});
    }
  }
  return orphans;
}

}  // namespace mw::index
