/*
 * Carries a move from an old path to a new one into stored records. For a single file, the stored
 * mirror source changes first, then the targets are marked and copied. For a directory there are
 * two independent passes, one over the cloud mappings and one over the local mirrors; each fetches
 * its list, asks rewritten_under for the new path and writes back just the entries that have one.
 */
#include "core/sync/renames.hpp"

#include <spdlog/spdlog.h>

#include <limits>
#include <set>
#include <string>

#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/path_lookup.hpp"

namespace mw::sync {

namespace {

// Tests before adding, as the sum itself would wrap: with total at max - 2 and more at 5, total
// exceeds max - 5, so the answer is max instead of 2.
std::uint64_t saturating_add(std::uint64_t total, std::uint64_t more) {
  return total > std::numeric_limits<std::uint64_t>::max() - more ? std::numeric_limits<std::uint64_t>::max()
                                                                   : total + more;
}

}  // namespace

void sync_mirrors_after_rename(local::LocalBackend& db, watcher::SharedDebouncer& debouncer,
                               const std::filesystem::path& from, const std::filesystem::path& to) {
  const std::string old_text = display_path(from);
  const std::string new_text = display_path(to);
  auto updated = local::update_moved_mirror_source_path(db, old_text, new_text);
  if (!updated) {
    spdlog::warn("Failed to update mirror source path {} -> {}: {}", old_text, new_text, updated.error().display());
    return;
  }
  if (*updated == 0) return;
  spdlog::info("Updated {} mirror source path(s): {} -> {}", *updated, old_text, new_text);
  // Looked up by the new source, which the update above has just stored, and marked before the
  // copy writes to the targets.
  mark_mirror_targets(db, debouncer, new_text);
  if (auto synced = db.sync_source_mirrors({.source_path = new_text}); !synced) {
    spdlog::warn("Failed to sync mirrors after source rename: {}", synced.error().display());
  }
}

Result<std::uint64_t> handle_directory_rename(supabase::SupabaseClient& client,
                                              const std::filesystem::path& old_directory,
                                              const std::filesystem::path& new_directory) {
  const std::string old_normal = security::normalize_path_unicode(old_directory);
  const std::string new_normal = security::normalize_path_unicode(new_directory);
  const auto device = client.current_device_id();
  if (!device) return std::unexpected(Error::daemon("no device ID available"));
  auto mappings = client.fetch_device_mappings({.device_id = *device});
  if (!mappings) return std::unexpected(std::move(mappings.error()));
  std::uint64_t count = 0;
  for (const auto& mapping : *mappings) {
    auto rewritten = rewritten_under(mapping.local_path, old_normal, new_normal);
    if (!rewritten) continue;
    auto set = client.set_note_path({.device_id = *device, .note_id = mapping.note_id, .local_path = *rewritten});
    if (!set) {
      spdlog::warn("Failed to update mapping during directory rename: {}", set.error().display());
      // A failed mapping is not counted and those already rewritten stay so: of three under the
      // directory with one failing, the answer is 2.
      continue;
    }
    count = saturating_add(count, 1);
  }
  return count;
}

Result<std::uint64_t> handle_directory_rename_mirrors(local::LocalBackend& db,
                                                      const std::filesystem::path& old_directory,
                                                      const std::filesystem::path& new_directory) {
  const std::string old_normal = security::normalize_path_unicode(old_directory);
  const std::string new_normal = security::normalize_path_unicode(new_directory);
  auto mirrors = db.fetch_mirrors({});
  if (!mirrors) return std::unexpected(std::move(mirrors.error()));
  std::set<std::string> seen;
  std::uint64_t total = 0;
  for (const auto& mirror : *mirrors) {
    // Mirrors may share a source, and one update moves them all and answers their number: two
    // mirrors of one file add 2 in one step. A source that failed is not tried again for its next
    // mirror.
    if (!seen.insert(mirror.source_path).second) continue;
    auto rewritten = rewritten_under(mirror.source_path, old_normal, new_normal);
    if (!rewritten) continue;
    // The old source goes in as stored, not in form C, so that it matches the rows just fetched.
    auto updated = local::update_moved_mirror_source_path(db, mirror.source_path, *rewritten);
    if (!updated) {
      spdlog::warn("Failed to update mirror source during directory rename: {}", updated.error().display());
      continue;
    }
    total = saturating_add(total, *updated);
  }
  return total;
}

}  // namespace mw::sync
