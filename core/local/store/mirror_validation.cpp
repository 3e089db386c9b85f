/*
 * Decides whether a mirror may lead from one path to another, judging by the stored mirrors, the
 * device's mapped notes and the notebook's own directories. validate_mirror_update runs the full
 * set: loops and nesting first, then tracked directories, a test that itself begins with the data
 * directory. recheck_mirror_target is the smaller set that sync_mirror runs before it writes, and
 * it looks at the target alone. This code keeps nothing between calls, so an answer describes the
 * state at the moment it was given.
 */
#include "core/local/store/mirror_validation.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "core/error/os_error.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/notebook_files.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/path.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

struct LocalPathRow {
  std::string local_path;
};
MW_RECORD(LocalPathRow, MW_FIELD(local_path));

// path_is_within also accepts a directory as lying within itself; the second test takes that case
// out. /n/sub against /n gives true, /n against /n gives false.
bool strictly_within(const fs::path& path, const fs::path& directory) {
  return path_is_within(path, directory) && !path_is_within(directory, path);
}

fs::path parent_or_empty(std::string_view path) {
  return fs::path(std::string(security::lexical_parent(path).value_or(std::string_view{})));
}

// Mapped paths of the device; a local query so that this check depends on
// nothing but the mapping table.
Result<std::vector<std::string>> device_note_paths(Db& db, const std::string& device_id) {
  auto result = db.storage().execute(
      sql::select({"local_path"}).from("DeviceNoteMapping").where(sql::eq("device_id", device_id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<LocalPathRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<std::string> paths;
  paths.reserve(rows->size());
  for (LocalPathRow& row : *rows) paths.push_back(std::move(row.local_path));
  return paths;
}

struct ChainLinkRow {
  std::string source_path;
  std::string target_path;
  bool enabled = true;
};
MW_RECORD(ChainLinkRow, MW_FIELD(source_path), MW_FIELD(target_path), MW_FIELD(enabled));

// Whether the enabled mirrors copy `from`, directly or through other
// mirrors' targets, onto `to`. A loop already stored ends the walk rather
// than running it forever.
Result<bool> chain_reaches(Db& db, std::string_view from, std::string_view to) {
  auto result =
      db.storage().execute(sql::select({"source_path", "target_path", "enabled"}).from("FileMirror").build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<ChainLinkRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  // A source may have several mirrors, hence a multimap. The whole table is loaded with one query
  // and the walk then runs in memory.
  std::multimap<std::string, std::string> targets_of;
  for (ChainLinkRow& row : *rows) {
    // A disabled mirror copies nothing and adds no link, so a loop that would close only through
    // it is not found.
    if (row.enabled) targets_of.emplace(std::move(row.source_path), std::move(row.target_path));
  }
  std::set<std::string> seen{std::string(from)};
  std::vector<std::string> frontier{std::string(from)};
  while (!frontier.empty()) {
    const std::string path = std::move(frontier.back());
    // Last in, first out makes the walk depth-first; the order does not matter, as only reaching
    // `to` is asked. With B→C and C→A stored, a new mirror A→B starts here at B, pushes C, and
    // finds A from C.
    frontier.pop_back();
    const auto [first, last] = targets_of.equal_range(path);
    for (auto link = first; link != last; ++link) {
      if (link->second == to) return true;
      // insert reports false for a path already seen, so a path enters the frontier once at most.
      // Without this, stored links X→Y and Y→X would keep the loop going.
      if (seen.insert(link->second).second) frontier.push_back(link->second);
    }
  }
  return false;
}

}  // namespace

Result<void> validate_no_circular_mirrors(Db& db, std::string_view source_path, std::string_view target_path) {
  // The arguments are swapped on purpose: the walk starts at the new target and looks for a way
  // back to the new source.
  auto reaches = chain_reaches(db, target_path, source_path);
  if (!reaches) return std::unexpected(std::move(reaches.error()));
  if (*reaches) {
    return std::unexpected(Error::validation(
        fmt::format("circular mirror chain detected: {} is already mirroring to {}", target_path, source_path)));
  }

  const auto source_parent = security::lexical_parent(source_path);
  const auto target_parent = security::lexical_parent(target_path);
  // Without both parents there are no directories to compare, and the pair passes the nesting
  // rules.
  if (!source_parent || !target_parent) return {};
  const fs::path source_dir{std::string(*source_parent)};
  const fs::path target_dir{std::string(*target_parent)};
  // Source /n/a.md with target /n/sub/a.md is refused here; target /n/b.md shares the directory
  // and passes.
  if (strictly_within(target_dir, source_dir)) {
    return std::unexpected(
        Error::validation(fmt::format("target path is inside source directory: {} → {}", source_path, target_path)));
  }
  if (strictly_within(source_dir, target_dir)) {
    return std::unexpected(
        Error::validation(fmt::format("source path is inside target directory: {} → {}", source_path, target_path)));
  }
  return {};
}

Result<void> validate_target_outside_data_directory(const Db& db, std::string_view target_path) {
  return own_files::validate_target_outside(notebook_directories(db), target_path);
}

Result<void> recheck_mirror_target(const Db& db, const fs::path& target) {
  // A target that is itself a link is refused wherever it leads, even outside the data directory.
  if (auto no_link = security::validate_no_symlinks(target); !no_link) return no_link;
  return validate_target_outside_data_directory(db, target.native());
}

Result<void> validate_target_not_in_tracked_directory(Db& db, std::string_view target_path) {
  if (auto outside = validate_target_outside_data_directory(db, target_path); !outside) return outside;

  const auto device = db.current_device_id();
  // Mapped notes belong to a device; without a current one there is nothing more to compare.
  if (!device) return {};
  auto device_id = security::validate_uuid(*device);
  if (!device_id) return std::unexpected(std::move(device_id.error()));
  auto paths = device_note_paths(db, *device_id);
  if (!paths) return std::unexpected(std::move(paths.error()));
  if (paths->empty()) return {};

  const fs::path target_dir = parent_or_empty(target_path);
  // Many notes in one folder give one entry. The set is sorted, so with /n and /n/sub both
  // tracked, a target in /n/sub is refused with /n named.
  std::set<std::string> tracked;
  for (const std::string& path : *paths) {
    const auto parent = security::lexical_parent(path);
    if (parent && !parent->empty()) tracked.emplace(*parent);
  }
  for (const std::string& directory : tracked) {
    // The test runs one way: with notes in /n/sub, a target in /n/sub/x is refused and one in /n
    // passes.
    if (path_is_within(target_dir, fs::path(directory))) {
      return std::unexpected(Error::validation(fmt::format(
          "mirror target would be inside a tracked notes directory: {} (contains tracked notes, which would create "
          "duplicate content)",
          directory)));
    }
  }
  return {};
}

Result<void> validate_mirror_update(Db& db, std::string_view source_path, std::string_view target_path,
                                    std::optional<bool> enabled) {
  // An empty optional does not equal false, so an update that leaves the switch unmentioned still
  // runs the checks. Testing `!enabled` would skip them in that case.
  if (enabled == false) return {};
  if (auto circular = validate_no_circular_mirrors(db, source_path, target_path); !circular) return circular;
  return validate_target_not_in_tracked_directory(db, target_path);
}

}  // namespace mw::local
