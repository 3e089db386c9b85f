/*
 * Paths are compared here as lists of non-empty components after Unicode normalization, and
 * equality, moving a stored path and finding the note of a path all rest on that one form. Marking
 * mirror targets stands apart: it reads the mirrors of a source from the local database and marks
 * them in the debouncer. Nothing is kept between calls, so a search by path fetches the device's
 * mappings anew.
 */
#include "core/sync/path_lookup.hpp"

#include <spdlog/spdlog.h>

#include <vector>

#include "core/index/path_prefix.hpp"
#include "core/local/local_backend.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/watcher/debouncer.hpp"

namespace mw::sync {

namespace {

// The path's components without the empty ones a doubled or trailing
// separator leaves.
std::vector<std::filesystem::path> components_of(const std::filesystem::path& path) {
  // "n/a/" iterates as "n", "a" and an empty part; dropping the last makes it equal to "n/a". A
  // leading "/" is a part of its own and stays, so "/n/a" and "n/a" differ.
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

}  // namespace

bool same_normalized_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return components_of(security::normalize_path_unicode(a)) == components_of(security::normalize_path_unicode(b));
}

std::optional<std::string> rewritten_under(std::string_view stored, std::string_view old_directory,
                                           std::string_view new_directory) {
  const std::filesystem::path normal = security::normalize_path_unicode(std::filesystem::path(stored));
  auto rest = index::strip_prefix(normal, std::filesystem::path(old_directory));
  if (!rest) return std::nullopt;
  std::filesystem::path rewritten(new_directory);
  // When `stored` is the old directory itself nothing is left to append, and appending an empty
  // path would leave a trailing separator ("n/b/" for "n/b").
  if (!rest->empty()) rewritten /= *rest;
  // With "n/a" to "n/b", "n/a/x.md" becomes "n/b/x.md"; with "n/a" to "n/a/" the parts stay equal,
  // so there is nothing to rewrite.
  if (components_of(rewritten) == components_of(normal)) return std::nullopt;
  return security::normalize_path_unicode(rewritten);
}

Result<std::optional<std::string>> find_note_id_by_path(supabase::SupabaseClient& client,
                                                        const std::filesystem::path& path) {
  const auto device = client.current_device_id();
  if (!device) {
    spdlog::debug("No device ID available, skipping deletion lookup by path");
    return std::nullopt;
  }
  auto mappings = client.fetch_device_mappings({.device_id = *device});
  if (!mappings) return std::unexpected(std::move(mappings.error()));
  const auto wanted = components_of(security::normalize_path_unicode(path));
  for (auto& mapping : *mappings) {
    if (components_of(security::normalize_path_unicode(std::filesystem::path(mapping.local_path))) == wanted) {
      return std::move(mapping.note_id);
    }
  }
  return std::nullopt;
}

void mark_mirror_targets(local::LocalBackend& db, watcher::SharedDebouncer& debouncer, std::string_view source_path) {
  auto mirrors = db.fetch_source_mirrors({.source_path = std::string(source_path)});
  if (!mirrors) return;
  for (const auto& mirror : *mirrors) {
    if (mirror.enabled) debouncer_mark(debouncer, std::filesystem::path(mirror.target_path));
  }
}

}  // namespace mw::sync
