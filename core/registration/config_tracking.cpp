#include <system_error>

#include "core/config/config_writer.hpp"
#include "core/registration/file_registrar.hpp"

// Tracking files through a configuration file: the file lists them as
// roots first, so a note is made only for a file the configuration names.

namespace mw {

namespace fs = std::filesystem;

std::expected<RegistrationResult, ConfigTrackingFailure> FileRegistrar::track_via_config(
    const fs::path& config_file, const std::vector<fs::path>& paths, ConfigTracking tracking) const {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(config_file, ec))) {
    if (auto made = config::ConfigWriter::create_config(config_file, paths); !made) {
      return std::unexpected(ConfigTrackingFailure{.creating = true, .error = std::move(made.error())});
    }
  } else if (auto added = config::ConfigWriter::add_roots(config_file, paths); !added) {
    return std::unexpected(ConfigTrackingFailure{.creating = false, .error = std::move(added.error())});
  }
  return tracking == ConfigTracking::CarriedIds ? register_from_existing(paths, NoteOrigin::TomlConfig)
                                                : register_path_only(paths);
}

}  // namespace mw
