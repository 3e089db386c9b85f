/*
 * Lists the files of one directory and adds a note to the back end for each path it is handed. The
 * walk applies the configured filters and drops conflict copies; registration then takes its paths
 * in order and gathers every outcome in one shared result, so a path that fails does not stop
 * those after it. A note is added before its metadata and device mapping, because both need the
 * final id, which can change when the first choice is taken.
 */
#include <spdlog/spdlog.h>

#include "core/discovery/file_discovery.hpp"
#include "core/error/os_error.hpp"
#include "core/metadata/conflict_copy_name.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/registration/file_registrar.hpp"
#include "core/registration/registration_steps.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"

// Registering the files of a tracked directory: the configuration tracks
// them where they lie, so the note takes the id a file carries or a fresh
// one, and the file is never written.

namespace mw {
namespace {

namespace fs = std::filesystem;
using registration::saturating_increment;

Result<Note> add_note(const FileRegistrar& registrar, const std::string& id, const fs::path& path) {
  return registrar.backend.add_note_with_id({.note_id = id,
                                             .directory_id = registrar.root_directory_id,
                                             .name = registration::note_name_from_path(path),
                                             .origin = NoteOrigin::TomlConfig,
                                             .sort_order = 0});
}

void register_path(const FileRegistrar& registrar, const fs::path& path, RegistrationResult& result) {
  std::error_code ec;
  // Looks at the entry itself, so a dangling link counts as present. A status that cannot be read
  // sets the error code instead of throwing, and the path is skipped like a missing one.
  if (!fs::exists(fs::symlink_status(path, ec))) {
    saturating_increment(result.skipped_count);
    spdlog::debug("File does not exist: {}", display_path(path));
    return;
  }
  // A failed read is no error here: without text there is no carried id, and the note gets a fresh
  // one.
  const auto text = security::read_to_string_no_follow(path);
  std::optional<std::string> carried = text ? frontmatter_injector::extract_existing_uuid(*text) : std::nullopt;
  std::string note_id = carried ? *carried : security::generate_uuid_v7(registrar.clock->wall_now());

  if (auto added = add_note(registrar, note_id, path); !added) {
    // Only a taken id goes on to the steps below; any other refusal ends this path with an error.
    if (!registration::id_is_taken(added.error())) {
      registration::add_error(result, path, "Failed to register note: " + added.error().display());
      return;
    }
    // Tracking a directory again must not give its files second notes.
    if (registration::registered_as_this_file(registrar, note_id, path)) {
      saturating_increment(result.success_count);
      return;
    }
    note_id = security::generate_uuid_v7(registrar.clock->wall_now());
    if (!add_note(registrar, note_id, path)) {
      saturating_increment(result.skipped_count);
      return;
    }
    // Counted on top of the success below: if two new files carry the same id and the second is
    // not recognised as the holder, the pair ends with two successes and one regenerated.
    saturating_increment(result.regenerated_count);
  }

  if (const auto again = security::read_to_string_no_follow(path)) {
    registration::apply_metadata(registrar.backend, path, note_id, *again);
  }
  if (registration::has_device(registrar)) {
    // A failed mapping is only logged; the note stays and still counts as a success.
    if (auto mapped = registration::map_to_this_device(registrar, note_id, path); !mapped) {
      spdlog::warn("Note {} added but path mapping failed: {}", display_path(path), mapped.error().display());
    }
  }
  saturating_increment(result.success_count);
}

}  // namespace

RegistrationResult FileRegistrar::register_path_only(const std::vector<fs::path>& paths) const {
  RegistrationResult result;
  for (const fs::path& path : paths) register_path(*this, path, result);
  return result;
}

namespace registration {

std::vector<fs::path> tracked_directory_files(const fs::path& directory, const config::MarblewickConfig& config,
                                              const platform::UserPaths& paths) {
  discovery::DiscoveryConfig walk;
  walk.roots = {directory};
  walk.exclude = config.settings.exclude;
  walk.extensions = config.settings.extensions;
  walk.paths = paths;
  auto discovery = discovery::FileDiscovery::create(std::move(walk));
  // A walk that cannot be set up gives an empty list, which the caller cannot tell from a
  // directory without matching files.
  if (!discovery) return {};
  std::vector<fs::path> files;
  for (auto& file : discovery->discover_all().files) {
    // A conflict copy keeps another program's text beside its note and is
    // no note of its own, whatever id it carries.
    if (metadata::is_conflict_copy_name(file.path.filename().native())) continue;
    files.push_back(std::move(file.path));
  }
  return files;
}

}  // namespace registration
}  // namespace mw
