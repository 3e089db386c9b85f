#pragma once

// Renamed files and directories: this device's cloud path mappings and the
// local mirror sources follow the move. Paths are compared in Unicode form C
// on both sides (see path_lookup.hpp); rewritten paths are stored in form C.
// Nothing here uploads content or copies a mirror, except the re-sync of a
// renamed mirror source.

#include <cstdint>
#include <filesystem>

#include "core/error/error.hpp"

namespace mw::supabase {
class SupabaseClient;
}
namespace mw::local {
class LocalBackend;
}
namespace mw::watcher {
class SharedDebouncer;
}

namespace mw::sync {

// The mirrors whose source was `from` now have `to` as their source, and
// are copied from there (their targets marked first). Logs INFO "Updated
// {n} mirror source path(s): {from} -> {to}" when there were any, WARN
// "Failed to update mirror source path {from} -> {to}: {error}" or WARN
// "Failed to sync mirrors after source rename: {error}". Only `to` is
// validated: the old source's folder may be gone.
void sync_mirrors_after_rename(local::LocalBackend& db, watcher::SharedDebouncer& debouncer,
                               const std::filesystem::path& from, const std::filesystem::path& to);

// Rewrites each of this device's mappings under `old_directory` to lie
// under `new_directory` and answers how many were rewritten (saturating).
// A failed rewrite is WARN "Failed to update mapping during directory
// rename: {error}" and the next goes on. Fails with Daemon "no device ID
// available" or the mapping fetch's error.
[[nodiscard]] Result<std::uint64_t> handle_directory_rename(supabase::SupabaseClient& client,
                                                            const std::filesystem::path& old_directory,
                                                            const std::filesystem::path& new_directory);

// Rewrites the source of every mirror under `old_directory`, one update per
// distinct stored source, and answers the total of mirrors changed
// (saturating). A failed source is WARN "Failed to update mirror source
// during directory rename: {error}" and the next goes on. Fails with the
// mirror fetch's error.
[[nodiscard]] Result<std::uint64_t> handle_directory_rename_mirrors(local::LocalBackend& db,
                                                                    const std::filesystem::path& old_directory,
                                                                    const std::filesystem::path& new_directory);

}  // namespace mw::sync
