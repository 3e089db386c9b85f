#pragma once

// One discovery search as the terminal UI runs it: the files found under a
// typed path, with the exclusions of the project the path belongs to, or
// the one message to show instead.
//
// Blocking (it walks the file system): run it on a worker thread. It shares
// nothing, so several may run at once.

#include <string>
#include <vector>

#include "core/discovery/file_discovery.hpp"
#include "core/error/error.hpp"

namespace mw::discovery {

struct DiscoveryTask {
  // The path to search, "~" already expanded by the caller.
  std::string path;
  // Patterns added after the defaults, before the project's own.
  std::vector<std::string> extra_excludes;
  // The name filter as typed; blank means every file.
  std::string query;
  // Accept every extension instead of markdown only.
  bool show_all_files = false;
  // Where git's user configuration and global excludes file are found.
  platform::UserPaths paths;
};

// Runs the search. The exclusions are the defaults, then `extra_excludes`,
// then the `exclude` list of the project configuration found from the path
// upward (a configuration that cannot be read adds nothing). A query that
// is blank once Unicode white space is trimmed lists every file; otherwise
// the file name must contain the query as typed, ignoring letter case.
// Without a result, the error's text is the message to show:
//   NotFound "Path does not exist: {path as given}"   nothing is walked
//   Io "Discovery error: {error}"                     the path vanished meanwhile
[[nodiscard]] Result<DiscoveryResult> run_discovery_task(DiscoveryTask task);

}  // namespace mw::discovery
