/*
 * Collects candidate folders from the project configuration, the notes folder, the note mappings
 * and the enabled mirrors, then reduces them to the list the daemon watches. Both public entry
 * points run the same discovery; the lighter one passes no backends and skips the summary log
 * lines. Sources append to one list in a fixed order, and normalising keeps the first of equal
 * folders, so the order of the sources is the order of the result. Folders must be created before
 * that step, since it drops what does not exist.
 */
#include "core/daemon/watch_setup.hpp"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <set>
#include <system_error>

#include "core/error/os_error.hpp"

namespace mw::daemon {

namespace fs = std::filesystem;

namespace {

// Created 0777 less the umask, like any folder the user could have made.
void create_directory_logged(const fs::path& dir, const char* message) {
  // One error variable serves both calls. The second test of it below keeps an error is_directory
  // itself reported from being replaced by file_exists.
  std::error_code code;
  fs::create_directories(dir, code);
  // An existing entry that is not a folder passes create_directories.
  if (!code && !fs::is_directory(dir, code) && !code) code = std::make_error_code(std::errc::file_exists);
  if (code) spdlog::warn("{} {}: {}", message, display_path(dir), os_error_message(code.value()));
}

// Without a current device id there is nothing to ask the cloud for, and the list stays as it was.
void extend_roots_from_cloud_mappings(CoreBackend& cloud, std::vector<fs::path>& roots) {
  const auto device_id = cloud.current_device_id();
  if (!device_id) return;
  auto mappings = cloud.fetch_device_mappings({.device_id = *device_id});
  if (!mappings) {
    spdlog::debug("Failed to fetch cloud device mappings for watch roots: {}", mappings.error().display());
    return;
  }
  push_mapping_parent_roots(*mappings, roots);
  spdlog::debug("Derived {} watch roots from cloud device mappings", roots.size());
}

// Takes the mappings of every device the notebook lists, not of the current one alone. A device
// whose mappings cannot be fetched is logged and the others still add theirs.
void extend_roots_from_local_mappings(CoreBackend& local, std::vector<fs::path>& roots) {
  auto devices = local.fetch_devices({});
  if (!devices) {
    spdlog::debug("Failed to fetch local devices for watch roots: {}", devices.error().display());
    return;
  }
  for (const auto& device : *devices) {
    auto mappings = local.fetch_device_mappings({.device_id = device.id});
    if (mappings) {
      push_mapping_parent_roots(*mappings, roots);
    } else {
      spdlog::debug("Failed to fetch local mappings for device {}: {}", device.id, mappings.error().display());
    }
  }
  spdlog::debug("Derived {} watch roots from local device mappings", roots.size());
}

// Both sources, always: a note made here outside the notes folder (by the
// terminal UI, under a configured root) is known to the local notebook
// before the cloud has its path, and one synced note must not shut its
// folder out.
std::vector<fs::path> collect_mapping_parent_roots(CoreBackend* local, CoreBackend* cloud) {
  std::vector<fs::path> roots;
  if (cloud != nullptr) extend_roots_from_cloud_mappings(*cloud, roots);
  if (local != nullptr) extend_roots_from_local_mappings(*local, roots);
  return roots;
}

void collect_mirror_source_parent_roots(CoreBackend& local, std::vector<fs::path>& roots) {
  auto mirrors = local.fetch_mirrors({});
  if (!mirrors) {
    spdlog::debug("Failed to fetch mirrors for watch roots: {}", mirrors.error().display());
    return;
  }
  for (const auto& mirror : *mirrors) {
    if (!mirror.enabled) continue;
    const fs::path source(mirror.source_path);
    // The parent of the source is watched, not the source: "/docs/a.md" adds "/docs". An empty
    // path or the root alone adds nothing.
    if (source.has_relative_path()) roots.push_back(source.parent_path());
  }
}

}  // namespace

void push_mapping_parent_roots(const std::vector<NoteMapping>& mappings, std::vector<fs::path>& roots) {
  for (const auto& mapping : mappings) {
    const fs::path path(mapping.local_path);
    // The root alone and the empty path have no parent.
    if (!path.has_relative_path()) continue;
    // "/notes/a.md" adds "/notes", while a bare "a.md" adds the empty path, which
    // normalize_existing_watch_roots drops later.
    roots.push_back(path.parent_path());
  }
}

std::vector<fs::path> normalize_existing_watch_roots(std::vector<fs::path> candidates) {
  std::vector<fs::path> result;
  std::set<fs::path> seen;
  for (auto candidate : candidates) {
    std::error_code code;
    if (fs::is_regular_file(candidate, code)) {
      if (!candidate.has_relative_path()) continue;
      candidate = candidate.parent_path();
    }
    struct stat info{};
    // stat follows links, so a link to a folder passes here and is then listed under its target's
    // path.
    if (candidate.empty() || ::stat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    // The folder can vanish or be unreadable along the way even after stat succeeded. On success
    // the call clears any error is_regular_file left in code.
    fs::path canonical = fs::canonical(candidate, code);
    if (code) {
      spdlog::debug("Skipping watch root {} (canonicalize failed): {}", display_path(candidate),
                    os_error_message(code.value()));
      continue;
    }
    // The set only answers whether a path was seen; the vector keeps the order. With "/b" a link
    // to "/a", the candidates "/a", "/b", "/a/c" give "/a", "/a/c".
    if (seen.insert(canonical).second) result.push_back(std::move(canonical));
  }
  return result;
}

namespace {

// Sets config_file only when a configuration was found and read; a file found but not readable
// goes to unreadable_config instead, so at most one of the two is set.
EffectiveWatchSetup discover_watch_setup(const fs::path& config_dir, const platform::UserPaths& paths,
                                         CoreBackend* local, CoreBackend* cloud, std::optional<fs::path>& config_file) {
  const fs::path notes_dir = config_dir / "notes";
  struct stat info{};
  // Looked at before the notes folder is created below, so the search starts from config_dir when
  // that folder is not there yet, and from the folder once it exists.
  const fs::path base = ::stat(notes_dir.c_str(), &info) == 0 ? notes_dir : config_dir;

  EffectiveWatchSetup setup;
  setup.index_base_path = base;
  if (auto found = config::MarblewickConfig::find_from(base)) {
    auto read = config::MarblewickConfig::from_file(*found);
    if (read) {
      setup.config = std::move(*read);
      config_file = std::move(*found);
      if (config_file->has_relative_path()) setup.index_base_path = config_file->parent_path();
    } else {
      setup.unreadable_config = UnreadableConfig{.path = std::move(*found), .reason = read.error().display()};
    }
  }

  std::vector<fs::path> roots;
  // A default configuration adds no roots of its own. index_base_path must be final by now, as the
  // configured entries are worked out with it.
  if (config_file) roots = setup.config.root_directories(setup.index_base_path, paths);
  create_directory_logged(notes_dir, "Failed to create default notes watch directory");
  roots.push_back(notes_dir);
  for (auto& root : collect_mapping_parent_roots(local, cloud)) roots.push_back(std::move(root));
  if (local != nullptr) collect_mirror_source_parent_roots(*local, roots);

  setup.watch_roots = normalize_existing_watch_roots(std::move(roots));
  // Reached when not even the notes folder could be used. If config_dir fails the same checks, it
  // is added as given, so callers can count on at least one root.
  if (setup.watch_roots.empty()) {
    create_directory_logged(config_dir, "Failed to create fallback watch root");
    setup.watch_roots = normalize_existing_watch_roots({config_dir});
    if (setup.watch_roots.empty()) setup.watch_roots.push_back(config_dir);
  }

  // The configured entries were already read into the candidates above, so they can be replaced
  // here by the final list; clearing them earlier would lose them.
  setup.config.settings.roots.clear();
  for (const auto& root : setup.watch_roots) setup.config.settings.roots.push_back(display_path(root));
  setup.config.settings.tracked_directories.clear();
  return setup;
}

}  // namespace

EffectiveWatchSetup build_effective_watch_setup(const fs::path& config_dir, const platform::UserPaths& paths,
                                                CoreBackend* local, CoreBackend* cloud) {
  std::optional<fs::path> config_file;
  auto setup = discover_watch_setup(config_dir, paths, local, cloud, config_file);
  if (config_file) {
    spdlog::info("Using discovered config for daemon watch roots: {}", display_path(*config_file));
  } else if (const auto& unreadable = setup.unreadable_config) {
    spdlog::error("Could not use {} (the daemon watches its own folders only until the file is mended): {}",
                  display_path(unreadable->path), unreadable->reason);
  } else {
    spdlog::info("No marblewick.toml discovered for daemon, using effective runtime roots");
  }
  for (const auto& root : setup.watch_roots) spdlog::info("Daemon watch root: {}", display_path(root));
  return setup;
}

// Null backends leave out the mappings and mirrors, so no notebook or network is asked. The notes
// folder is still created when it is missing.
std::vector<fs::path> effective_watch_roots(const fs::path& config_dir, const platform::UserPaths& paths) {
  std::optional<fs::path> config_file;
  return discover_watch_setup(config_dir, paths, nullptr, nullptr, config_file).watch_roots;
}

}  // namespace mw::daemon
