#include "core/discovery/discovery_task.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "core/config/marblewick_config.hpp"
#include "core/error/os_error.hpp"
#include "core/security/path.hpp"

namespace mw::discovery {

namespace {

bool reachable(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

Result<DiscoveryResult> run_discovery_task(DiscoveryTask task) {
  if (!reachable(task.path)) return std::unexpected(Error::not_found("Path does not exist: " + task.path));
  // The files found are registered and listed in configuration files as
  // they are named here: absolute, so they open from any folder.
  const std::filesystem::path path = security::absolute_normal(task.path);
  task.path = path.string();

  // The project's own exclusions come last; a configuration that cannot be
  // read only costs them, never the search.
  if (auto found = config::MarblewickConfig::discover_from(path); found && *found) {
    const auto& project = (*found)->config.settings.exclude;
    task.extra_excludes.insert(task.extra_excludes.end(), project.begin(), project.end());
  }

  if (!reachable(task.path)) {
    return std::unexpected(Error::io("Discovery error: " +
                                     Error::config("discovery path does not exist: " + display_path(path)).display()));
  }
  DiscoveryConfig config = DiscoveryConfig::for_path(path, std::move(task.paths));
  if (task.show_all_files) config.extensions.clear();
  config.exclude.insert(config.exclude.end(), std::make_move_iterator(task.extra_excludes.begin()),
                        std::make_move_iterator(task.extra_excludes.end()));
  auto discovery = FileDiscovery::create(std::move(config));
  if (!discovery) return std::unexpected(Error::io("Discovery error: " + discovery.error().display()));

  if (security::trim_white_space(task.query).empty()) return discovery->discover_all();
  return discovery->search(DiscoveryFilter{NameContains{std::move(task.query)}});
}

}  // namespace mw::discovery
