#pragma once

// Turns markdown files already on disk into tracked notes: each file is made
// to carry a note id, the note is created under that id through the back
// end, the file's alias, workspaces and tags are applied to it, and the file
// is recorded as the note's path on the current device.
//
// A run handles its files one after another and never stops at a bad file:
// every per-file problem ends up in the result's `errors` or in the log.
// Nothing is kept between runs and no lock is taken; the injectors' hash
// comparison is what keeps a file edited meanwhile from being written. The
// back end must outlive the run; callers that share it serialise their
// calls.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/config/marblewick_config.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"

namespace mw {

// The form in which `inject_and_register` writes the id.
enum class InjectionMethod : std::uint8_t {
  // The `marblewick:` block of the YAML front matter.
  Frontmatter,
  // The "<!-- marblewick: {json} -->" comment at the top of the file.
  HtmlComment,
};

// The summary of one run. Counters saturate at their maximum.
struct RegistrationResult {
  // One entry per file that failed, in processing order, with the path as
  // passed.
  std::vector<std::pair<std::filesystem::path, std::string>> errors;
  std::uint64_t success_count = 0;
  // inject_and_register: files whose id moved from one form to the other.
  std::uint64_t migrated_count = 0;
  // register_from_existing: files passed over without an error entry.
  std::uint64_t skipped_count = 0;
  // register_from_existing: files given a fresh id because theirs was taken.
  std::uint64_t regenerated_count = 0;
};

// Which registration the files listed in a configuration file get.
enum class ConfigTracking : std::uint8_t {
  // register_from_existing with origin TomlConfig: only files carrying an id.
  CarriedIds,
  // register_path_only: every file, none ever written.
  PathOnly,
};

// Why a configuration file could not list the files: nothing was
// registered.
struct ConfigTrackingFailure {
  // The file was missing and could not be created; else it could not be
  // updated.
  bool creating = false;
  Error error;
};

// Borrows what a run needs; holds nothing else.
struct FileRegistrar {
  CoreBackend& backend;
  // Every registered note is created in this directory.
  std::string root_directory_id;
  // Absent or empty: no path can be recorded.
  std::optional<std::string> device_id;
  // Stamps the ids given to files that carry none (or a taken one).
  const platform::Clock* clock = &platform::machine_clock();

  // For files the user chose to track. Each file first gets the id metadata
  // in `method`'s form (keeping an id it already carries, in either form,
  // and leaving it with that form only); then the note is created with
  // origin Discovered. When the note cannot be created, the text the file
  // had is written back, but only while the file still holds exactly what
  // was injected; a file changed meanwhile is left alone (warning). A file
  // counts as a success only once its path is recorded, so a missing device
  // id is an error entry. A file that is a symbolic link or lies below one
  // is an error entry, never written.
  [[nodiscard]] RegistrationResult inject_and_register(const std::vector<std::filesystem::path>& paths,
                                                       InjectionMethod method) const;

  // For files that already carry an id (front matter, else a leading
  // comment): the note is created under that id with `origin`. A file that
  // cannot be read or carries no id is skipped. When the id is taken:
  //   - by this same file (the note's path on this device is this path),
  //     the file counts as registered and nothing is changed or applied;
  //   - otherwise the file gets a fresh id in its front matter (its comment,
  //     if any, is rewritten too) and the note is created under that id.
  // A leading comment that only repeats the note's front matter is removed
  // once the note exists. A missing device id or an unrecorded path does
  // not keep a file from counting as registered. A file below a symbolic
  // link is an error entry, never written.
  [[nodiscard]] RegistrationResult register_from_existing(const std::vector<std::filesystem::path>& paths,
                                                          NoteOrigin origin) const;

  // For the files of a tracked directory, which the configuration file
  // tracks as they are: nothing is ever written to a file. Each note gets
  // the file's id (front matter, else leading comment), or a fresh one
  // when it carries none, with origin TomlConfig. A file that no longer
  // exists is skipped. When the id is taken by this same file (its path on
  // this device) the file counts as registered and nothing changes; when
  // it is taken by another note the note is created once more under a
  // fresh id (regenerated), and a second refusal skips the file. Other
  // refusals are error entries. Metadata and path failures are logged.
  [[nodiscard]] RegistrationResult register_path_only(const std::vector<std::filesystem::path>& paths) const;

  // Lists `paths` as roots of the configuration file `config_file` (made
  // with them when no entry is there, else added to it, a path listed
  // already staying once), then registers them as `tracking` says. The
  // file is written before any note is made; when it cannot be, no file is
  // registered.
  [[nodiscard]] std::expected<RegistrationResult, ConfigTrackingFailure> track_via_config(
      const std::filesystem::path& config_file, const std::vector<std::filesystem::path>& paths,
      ConfigTracking tracking) const;
};

namespace registration {

// `inject_and_register` with each file's note made in the notebook
// directory that its folder below `base` names: the chain of directories
// of those names below the registrar's directory, each made where no child
// of that name exists yet. A file outside `base`, or directly in it, goes
// to the registrar's directory. When a directory cannot be read or made,
// the files meant for it are error entries ("Failed to create directory
// {name}: {error}") and the others are registered all the same.
[[nodiscard]] RegistrationResult inject_and_register_in_folders(const FileRegistrar& registrar,
                                                                const std::vector<std::filesystem::path>& paths,
                                                                InjectionMethod method,
                                                                const std::filesystem::path& base);

// The files a tracked directory's configuration will track, in walk order:
// below `directory`, with `config`'s extensions and `exclude` patterns and
// the ignore files (.gitignore inside a git working tree, .ignore
// anywhere) honoured, hidden entries skipped, no cap on the number of
// files or their size. A walk that cannot start gives no file.
[[nodiscard]] std::vector<std::filesystem::path> tracked_directory_files(const std::filesystem::path& directory,
                                                                         const config::MarblewickConfig& config,
                                                                         const platform::UserPaths& paths);

// Adds one to `counter` unless it is at its maximum.
void saturating_increment(std::uint64_t& counter) noexcept;

// The note name for a file: its last path component without the last
// extension (".hidden" stays whole, "a.tar.gz" gives "a.tar"); "Untitled"
// when there is no final name or the stem is not valid UTF-8.
[[nodiscard]] std::string note_name_from_path(const std::filesystem::path& path);

// Copies the document's alias, workspaces and tags onto the note: from the
// front matter's block when there is one, else from the leading comment
// (which has no tags). The alias is set only when there is one; workspaces
// and tags are found by exact name or created, then linked, in order. Fails
// with the first failure of setting the alias or of finding or creating a
// workspace or tag, leaving later ones unapplied; a failed link is ignored.
// What was applied before a failure stays.
[[nodiscard]] Result<void> apply_frontmatter_metadata(CoreBackend& backend, std::string_view note_id,
                                                      const ParsedDocument& document);

// The id of the first tag named exactly `name` (byte for byte), else of a
// tag created with that name. The tag list is fetched on every call.
[[nodiscard]] Result<std::string> get_or_create_tag(CoreBackend& backend, std::string_view name);

// As get_or_create_tag, for workspaces.
[[nodiscard]] Result<std::string> get_or_create_workspace(CoreBackend& backend, std::string_view name);

}  // namespace registration

}  // namespace mw
