#pragma once

// The steps from which a conflict resolution is built: whether this device
// may resolve a conflict, the text a resolution stores, and the removal of
// the conflict's folder once the conflict is resolved. A resolution runs,
// in order: the registered device, the conflict record, the authorization
// check, the stored version against the conflict's remote version, the
// resolved text, the next version, the writes, then the folder clean-up.
//
// Everything except the clean-up is a pure function of its arguments.

#include <string>
#include <string_view>

#include "core/data/conflict.hpp"
#include "core/error/error.hpp"
#include "core/metadata/frontmatter.hpp"

namespace mw::local {

class Db;

// Succeeds when `device_id` equals the conflict's `local_device_id` or its
// `remote_device_id` (byte for byte; absent ids match nothing). Otherwise
// PermissionDenied "device not authorized to resolve conflict <conflict_id>".
[[nodiscard]] Result<void> verify_conflict_authorization(const ConflictInfo& conflict, std::string_view device_id,
                                                         std::string_view conflict_id);

// The text to store for `resolution` (merge::resolved_content, with
// `reconstruct_with_local_frontmatter` below).
[[nodiscard]] Result<std::string> determine_resolved_content(const ConflictInfo& conflict,
                                                             ConflictResolution resolution);

// `body` behind the local document's metadata: its comment and a line feed;
// else "---\n", its raw front matter, "\n---\n"; else (with a warning that
// the result lacks its tracking id) the body alone.
[[nodiscard]] std::string reconstruct_with_local_frontmatter(const ParsedDocument& local, std::string_view body);

// Removes data_dir/conflicts/<conflict_id> with everything in it. Does
// nothing without a data directory, for an id that is no valid UUID (logged)
// or when the folder is missing; a failed removal is logged as a warning.
// Never fails.
void cleanup_conflict_files_safe(Db& db, std::string_view conflict_id);

}  // namespace mw::local
