#pragma once

// The directories the sync daemon watches, decided once as its sync loop
// starts: the project configuration found above the daemon's notes
// directory, that notes directory itself, the folders of this device's note
// files (as the cloud records them and as the local database does) and the
// folders of the enabled mirrors' sources. The result is never empty and
// holds existing, canonical, distinct directories in first-seen order.
//
// Nothing here fails: a source that cannot be read is logged and adds
// nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/config/marblewick_config.hpp"
#include "core/data/device.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::daemon {

// A configuration file that was found and could not be used.
struct UnreadableConfig {
  std::filesystem::path path;
  std::string reason;
};

struct EffectiveWatchSetup {
  // The discovered configuration (or the default one) whose roots are the
  // watch roots as text and whose tracked directories are empty.
  config::MarblewickConfig config;
  // The directory of the discovered configuration file, else the
  // discovery base.
  std::filesystem::path index_base_path;
  std::vector<std::filesystem::path> watch_roots;
  // The file found, when reading it failed (the default is used then).
  std::optional<UnreadableConfig> unreadable_config;
};

// `config_dir` is the daemon's data directory (its "notes" folder is the
// default root); `paths` expand "~/" in configured entries. `local` is the
// local notebook (null when it could not be opened), `cloud` the hosted
// client (null in local-only mode), whose current device id names this
// device's cloud mappings.
[[nodiscard]] EffectiveWatchSetup build_effective_watch_setup(const std::filesystem::path& config_dir,
                                                              const platform::UserPaths& paths, CoreBackend* local,
                                                              CoreBackend* cloud);

// The watch roots of the configuration and the notes folder alone (no
// notebook, no client), found without a log line: for callers that ask on
// every change they write.
[[nodiscard]] std::vector<std::filesystem::path> effective_watch_roots(const std::filesystem::path& config_dir,
                                                                       const platform::UserPaths& paths);

// Appends the parent of each mapping's local path, in order; a path without
// a parent adds nothing, a bare file name adds the empty path.
void push_mapping_parent_roots(const std::vector<NoteMapping>& mappings, std::vector<std::filesystem::path>& roots);

// Existing regular files become their folder; what does not exist, is no
// directory or cannot be canonicalised is dropped; equal canonical paths
// are merged, nested ones kept.
[[nodiscard]] std::vector<std::filesystem::path> normalize_existing_watch_roots(
    std::vector<std::filesystem::path> candidates);

}  // namespace mw::daemon
