#pragma once

// Pruning the current device's note path mappings whose files are gone.

#include "core/data/outcomes.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

// Walks every mapping of the current device, in listed order, and asks the
// file system about its path (following links):
//   - the path exists (file, directory, link to an existing entry): valid;
//   - it names nothing (ENOENT, ENOTDIR, a dangling link, the empty path,
//     a path holding a NUL byte): the mapping is removed and reported with
//     the note's name ("Unknown" when the name cannot be read);
//   - any other failure (no permission on a directory on the way, an I/O
//     error, a link loop): the mapping is kept and an error text
//     "Failed to check path for note <id> at <path>: <os error>" is added;
//   - a removal that fails keeps the mapping and adds
//     "Failed to remove mapping for note <id>: <display text>".
// Each mapping lands in exactly one of valid_count, cleaned_count (with an
// orphaned_mappings entry) or errors. Counts saturate.
// Fails with: BackendError "no device registered - cannot reconcile
// mappings" without a current device (nothing logged or read); the error of
// listing the mappings (nothing removed).
[[nodiscard]] Result<ReconciliationResult> reconcile_orphaned_mappings(Db& db);

}  // namespace mw::local
