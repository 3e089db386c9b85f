/*
 * Each operation first turns the request's paths or id into checked values, then queries the
 * FileMirror table, and writes last. Creating and updating share the same-path error, the link
 * refusal and the search for a target already in use, and both end by reading the row back, so the
 * caller gets what is stored and not what was asked for. Removing deletes the row before it
 * touches the target file. The remaining two operations write no row themselves: one hands the
 * listed mirrors to the copying code, the other looks a path up first as a source and then as a
 * target.
 */
#include "core/local/store/mirror_changes.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>

#include <fmt/core.h>

#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/mirror_validation.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/stored_ids.hpp"
#include "core/security/no_follow_remove.hpp"
#include "core/security/symlinks.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

using mirror_rows::SourcePathRow;

Error same_paths() { return Error::validation("source and target paths cannot be the same"); }

// Whether some mirror other than `except_id` writes `target`.
Result<bool> target_taken(Db& db, const std::string& target, std::optional<std::string> except_id) {
  // For an update the condition becomes target_path = target AND id <> except_id, so a mirror
  // never collides with itself. Neither the enabled flag nor the source is tested, so a disabled
  // mirror still holds its target.
  sql::Condition condition = sql::eq("target_path", target);
  if (except_id) condition = sql::all_of({std::move(condition), sql::not_equal("id", std::move(*except_id))});
  auto result = db.storage().execute(sql::select({"id"}).from("FileMirror").where(std::move(condition)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<mirror_rows::IdRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  return !rows->empty();
}

// Canonicalising resolves every link, so only the path as given can show
// that it is one; a source or target stored resolved would have every copy
// read or write through the link.
Result<void> refuse_link_as_given(std::string_view path) {
  return security::validate_no_symlinks(fs::path(std::string(path)));
}

}  // namespace

Result<FileMirror> create_mirror(Db& db, const ops::CreateMirror& request) {
  const std::string_view source_path = request.source_path;
  const std::string_view target_path = request.target_path;
  auto source = canonical_path_text(source_path);
  if (!source) return std::unexpected(std::move(source.error()));
  // A path can be made canonical although its last part does not exist, as a new target needs, so
  // the source's existence is tested separately. Any failure of stat is answered as NotFound.
  struct stat status {};
  if (::stat(source->c_str(), &status) != 0) {
    return std::unexpected(Error::not_found("source file not found: " + *source));
  }
  if (auto no_link = refuse_link_as_given(source_path); !no_link) return std::unexpected(std::move(no_link.error()));

  auto target = canonical_path_text(target_path);
  if (!target) return std::unexpected(std::move(target.error()));
  if (auto no_link = refuse_link_as_given(target_path); !no_link) return std::unexpected(std::move(no_link.error()));
  // The comparison uses the canonical texts, so two spellings of one file, such as /a/n.md and
  // /a/../a/n.md, count as the same path.
  if (*source == *target) return std::unexpected(same_paths());
  if (auto circular = validate_no_circular_mirrors(db, *source, *target); !circular) {
    return std::unexpected(std::move(circular.error()));
  }

  auto count = count_source_mirrors(db, *source);
  if (!count) return std::unexpected(std::move(count.error()));
  // The count is taken before the insert: with 19 mirrors the new one becomes the 20th and is let
  // through, with 20 it is refused.
  if (*count >= max_mirrors_per_source) {
    return std::unexpected(Error::mirror_limit_exceeded(std::move(*source), max_mirrors_per_source));
  }
  auto taken = target_taken(db, *target, std::nullopt);
  if (!taken) return std::unexpected(std::move(taken.error()));
  // The two texts are moved only on this returning path; when the target is free they are still
  // whole for the check and the insert below.
  if (*taken) return std::unexpected(Error::duplicate_mirror_target(std::move(*source), std::move(*target)));
  if (auto tracked = validate_target_not_in_tracked_directory(db, *target); !tracked) {
    return std::unexpected(std::move(tracked.error()));
  }

  const Uuid id = new_row_id(db);
  // Source and target are given up to the statement here, so nothing after it may read them.
  // Columns not named take what the table defines, and the closing fetch brings those values into
  // the answer.
  auto inserted = db.storage().execute(
      sql::insert_into("FileMirror")
          .columns({"id", "user_id", "source_path", "target_path", "enabled"})
          .values({id.text(), std::string(local_user_id), std::move(*source), std::move(*target), true})
          .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return fetch_mirror(db, id, id.text());
}

Result<FileMirror> update_mirror(Db& db, const ops::UpdateMirror& request) {
  const std::optional<bool> enabled = request.enabled;
  const std::optional<std::string_view> target_path =
      request.target_path ? std::optional<std::string_view>(*request.target_path) : std::nullopt;
  auto id = security::validate_uuid(request.mirror_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto mirror = fetch_mirror(db, *id, request.mirror_id);
  if (!mirror) return std::unexpected(std::move(mirror.error()));

  // Starting from the stored target lets a request that gives no target run through the same
  // checks. Switching a mirror on again, for example, still has its old target validated.
  std::string target = mirror->target_path;
  if (target_path) {
    auto given = canonical_path_text(*target_path);
    if (!given) return std::unexpected(std::move(given.error()));
    if (auto no_link = refuse_link_as_given(*target_path); !no_link) {
      return std::unexpected(std::move(no_link.error()));
    }
    target = std::move(*given);
  }
  if (target == mirror->source_path) return std::unexpected(same_paths());
  // The optional is passed on as it came, so the check can tell a flag that was not given from an
  // explicit false.
  if (auto checked = validate_mirror_update(db, mirror->source_path, target, enabled); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  // A request that repeats the present target, even in another spelling, needs no search, because
  // the canonical text equals the stored one.
  if (target != mirror->target_path) {
    auto taken = target_taken(db, target, id->text());
    if (!taken) return std::unexpected(std::move(taken.error()));
    if (*taken) {
      return std::unexpected(Error::duplicate_mirror_target(std::move(mirror->source_path), std::move(target)));
    }
  }

  // Both columns are written every time, with the stored value standing in for a missing one, so
  // one statement serves every combination of given fields. With no flag given, a disabled mirror
  // stays disabled.
  auto updated = db.storage().execute(sql::update("FileMirror")
                                          .set("enabled", enabled.value_or(mirror->enabled))
                                          .set("target_path", std::move(target))
                                          .set("updated_at", sql::now())
                                          .where(sql::eq("id", *id))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return fetch_mirror(db, *id, request.mirror_id);
}

Result<void> remove_mirror(Db& db, const ops::RemoveMirror& request) {
  const bool delete_target = request.delete_target;
  auto id = security::validate_uuid(request.mirror_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto mirror = fetch_mirror(db, *id, request.mirror_id);
  if (!mirror) return std::unexpected(std::move(mirror.error()));

  const fs::path target{mirror->target_path};
  // A target that now leads into the notebook's own files is refused before
  // anything changes.
  if (delete_target) {
    if (auto outside = validate_target_outside_data_directory(db, mirror->target_path); !outside) return outside;
  }

  auto deleted = db.storage().execute(sql::delete_from("FileMirror").where(sql::eq("id", *id)).build());
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  if (!delete_target) return {};
  // Reached without passing through a link, so a directory swapped for one
  // since the check is refused; a link at the target itself is removed, never
  // what it points to.
  auto removed = security::remove_file_without_links(target);
  if (!removed) {
    // Only a FileWrite failure is reworded, to name the target along with the reason; other kinds,
    // such as the refusal of a link on the way, keep their kind and text.
    if (removed.error().kind() != ErrorKind::FileWrite) return std::unexpected(std::move(removed.error()));
    return std::unexpected(Error::backend_error(
        fmt::format("failed to delete mirror target file {}: {}", mirror->target_path, *removed.error().text())));
  }
  return {};
}

Result<std::vector<MirrorSyncResult>> sync_all_mirrors(Db& db, const ops::SyncAllMirrors&) {
  // The whole list is read before the first copy, so when this fails no file has been touched.
  auto mirrors = fetch_mirrors(db, {});
  if (!mirrors) return std::unexpected(std::move(mirrors.error()));
  return sync_enabled_mirrors(db, *mirrors);
}

Result<MirrorPathStatus> get_mirror_status_for_path(Db& db, const ops::GetMirrorStatusForPath& request) {
  auto text = canonical_path_text(request.path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto count = count_source_mirrors(db, *text);
  if (!count) return std::unexpected(std::move(count.error()));
  // A count above zero ends the call here, so the search by target runs only for a path that is no
  // mirror's source.
  if (*count > 0) return MirrorPathStatus{MirrorPathStatus::IsSource{*count}};

  auto result = db.storage().execute(
      sql::select({"source_path"}).from("FileMirror").where(sql::eq("target_path", *text)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<SourcePathRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return MirrorPathStatus{MirrorPathStatus::NotMirrored{}};
  // The first row is enough, because creating and updating refuse a target that another mirror
  // already has.
  return MirrorPathStatus{MirrorPathStatus::IsTarget{std::move(rows->front().source_path)}};
}

}  // namespace mw::local
