#pragma once

// The checks made before a mirror is stored, so that mirrors never feed on
// themselves, never duplicate tracked notes and never write into this
// system's own data directory.
//
// Paths are the canonical texts of canonical_path_text (mirrors.hpp); these
// checks do not canonicalise them again. Directory rules compare paths
// component by component: /a/bc is not inside /a/b. A refusal is
// Error::Validation ("validation error: " + the message given below); the
// checks only read, and take no lock across the caller's write that follows.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/notefiles/own_files.hpp"

namespace mw::local {

using own_files::path_is_within;

// Refuses a source S and target T that would copy back onto each other or
// whose directories nest, in this order:
//   "circular mirror chain detected: {T} is already mirroring to {S}"
//       the enabled stored mirrors copy T onto S, directly or through a chain
//       of them (T→X, X→S), so that the new mirror would close a loop;
//   "target path is inside source directory: {S} → {T}"
//       T's parent lies strictly below S's parent;
//   "source path is inside target directory: {S} → {T}"
//       S's parent lies strictly below T's parent.
// Paths in the same directory, or on separate branches, pass. Fails also with
// the query's error or RowConversion.
[[nodiscard]] Result<void> validate_no_circular_mirrors(Db& db, std::string_view source_path,
                                                        std::string_view target_path);

// Refuses a target in the data directory (validate_target_outside_data_directory),
// then, when the Db has a current device, a target whose parent is one of the
// directories holding that device's mapped note files, or lies below one:
//   "mirror target would be inside a tracked notes directory: {directory}
//    (contains tracked notes, which would create duplicate content)"
// naming the tracked directory. Ancestors of a tracked directory pass, and so
// do directories holding notes only on other devices. Fails also with the
// query's error or RowConversion.
[[nodiscard]] Result<void> validate_target_not_in_tracked_directory(Db& db, std::string_view target_path);

// Refuses a target among the notebook's own files (notebook_files.hpp: the
// data directory of the open database and the configuration directory,
// their notes folders excepted), seen both as written and with every
// existing link resolved:
//   "mirror target would be inside the data directory: {directory}"
// Reads the file system at the moment of the call only.
[[nodiscard]] Result<void> validate_target_outside_data_directory(const Db& db, std::string_view target_path);

// The check of a stored target before each copy and each removal of it:
// the target was checked when the mirror was set up, but the file system
// may have changed since (a link put in its place, or an ancestor turned
// into a link into the data directory). Refuses a target that is a
// symbolic link (Security "path is a symbolic link: {path}"), then
// validate_target_outside_data_directory's refusal.
[[nodiscard]] Result<void> recheck_mirror_target(const Db& db, const std::filesystem::path& target);

// The checks of a mirror update whose resulting source and target are given:
// validate_no_circular_mirrors, then validate_target_not_in_tracked_directory.
// An update that switches the mirror off (`enabled` false) is never refused:
// a mirror must always be stoppable; switching it on again runs the checks.
[[nodiscard]] Result<void> validate_mirror_update(Db& db, std::string_view source_path, std::string_view target_path,
                                                  std::optional<bool> enabled);

}  // namespace mw::local
