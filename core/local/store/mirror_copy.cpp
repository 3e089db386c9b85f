/*
 * Copies a mirror's source text over its target and keeps the outcome in the FileMirror row. Work
 * narrows from a path to single copies: the hook made by source_mirror_sync calls
 * sync_source_mirrors, which lists the rows and hands them to sync_enabled_mirrors, which calls
 * sync_mirror with each enabled id. sync_mirror fetches the row again, so a copy follows the row
 * as it is then and not as it was listed. Failures of the files come back as values through
 * record_failure, which lets the loop go on to the next mirror.
 */
#include "core/local/store/mirror_copy.hpp"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "core/local/store/mirror_validation.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

// The message is stored before it is moved into the result; the other order would store an emptied
// string. If the UPDATE fails, its error is answered in place of the message.
Result<MirrorSyncResult> record_failure(Db& db, const Uuid& mirror_id, std::string message) {
  if (auto recorded = update_mirror_error(db, mirror_id, message); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  return MirrorSyncResult{
      .mirror_id = mirror_id.text(), .success = false, .error = std::move(message), .bytes_written = {}};
}

// Creates the parent when it is missing; the system's reason is not kept.
bool ensure_parent(const fs::path& target) {
  const auto parent = security::lexical_parent(target.native());
  if (!parent || parent->empty()) return true;
  const fs::path directory{std::string(*parent)};
  std::error_code error;
  // A failed check reads as false, so creation is tried and its own error decides.
  if (fs::exists(directory, error)) return true;
  fs::create_directories(directory, error);
  // create_directories returns false when it made nothing, so the error code is tested instead: a
  // directory that appeared since the check still counts as success.
  return !error;
}

}  // namespace

Result<MirrorSyncResult> sync_mirror(Db& db, const ops::SyncMirror& request) {
  auto id = security::validate_uuid(request.mirror_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto mirror = fetch_mirror(db, *id, request.mirror_id);
  if (!mirror) return std::unexpected(std::move(mirror.error()));
  if (!mirror->enabled) {
    return MirrorSyncResult{.mirror_id = mirror->id, .success = false, .error = "mirror is disabled", .bytes_written = {}};
  }

  auto source = security::read_to_string_no_follow(fs::path(mirror->source_path));
  if (!source) return record_failure(db, *id, "failed to read source file: " + source.error().display());
  // bytes_written counts this stripped text, not the source file.
  const std::string text = frontmatter::strip_marblewick_metadata(*source);

  const fs::path target{mirror->target_path};
  // Comes before ensure_parent, so that a refused target leaves no new directories behind.
  if (auto checked = recheck_mirror_target(db, target); !checked) {
    return record_failure(db, *id, "failed to write mirror target: " + checked.error().display());
  }
  if (!ensure_parent(target)) return record_failure(db, *id, "failed to create parent directory");
  if (auto written = security::atomic_write(target, text); !written) {
    return record_failure(db, *id, "failed to write mirror target: " + written.error().display());
  }

  auto updated = db.storage().execute(sql::update("FileMirror")
                                          .set("last_synced", sql::now())
                                          .set("last_error", nullptr)
                                          .set("updated_at", sql::now())
                                          .where(sql::eq("id", *id))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return MirrorSyncResult{
      .mirror_id = mirror->id, .success = true, .error = {}, .bytes_written = static_cast<std::uint64_t>(text.size())};
}

Result<std::vector<MirrorSyncResult>> sync_source_mirrors(Db& db, const ops::SyncSourceMirrors& request) {
  auto mirrors = fetch_source_mirrors(db, {.source_path = request.source_path});
  if (!mirrors) return std::unexpected(std::move(mirrors.error()));
  return sync_enabled_mirrors(db, *mirrors);
}

Result<std::vector<MirrorSyncResult>> sync_enabled_mirrors(Db& db, const std::vector<FileMirror>& mirrors) {
  std::vector<MirrorSyncResult> results;
  // An upper bound: of three mirrors with the second disabled, two results come back. Match
  // results to mirrors by mirror_id, not by position.
  results.reserve(mirrors.size());
  for (const FileMirror& mirror : mirrors) {
    if (!mirror.enabled) continue;
    auto result = sync_mirror(db, {.mirror_id = mirror.id});
    // Copies made earlier in the loop stay on disk with their rows updated, though their results
    // are dropped.
    if (!result) return std::unexpected(std::move(result.error()));
    results.push_back(std::move(*result));
  }
  return results;
}

Result<bool> has_mirrors(Db& db) {
  // Disabled mirrors count too, so true does not promise that a copy will be made.
  auto any = count_rows(db, "FileMirror", std::nullopt);
  if (!any) return std::unexpected(std::move(any.error()));
  return *any > 0;
}

MirrorSync source_mirror_sync(Db& db) {
  return [&db](const std::string& source_path) -> Result<std::vector<MirrorSyncResult>> {
    // Asked at each call of the hook, so mirrors added after the hook was made are seen. With
    // none, the path is not even made canonical and cannot cause an error.
    auto any = has_mirrors(db);
    if (!any) return std::unexpected(std::move(any.error()));
    if (!*any) return std::vector<MirrorSyncResult>{};
    return sync_source_mirrors(db, {.source_path = source_path});
  };
}

}  // namespace mw::local
