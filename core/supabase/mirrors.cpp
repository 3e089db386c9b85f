// File mirrors: their rows in "file_mirrors", and the copies they stand for
// made on this disk.

#include <filesystem>
#include <system_error>

#include "core/error/os_error.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/own_files.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/filters.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/mirror_rows.hpp"

namespace mw::supabase {
namespace {

namespace fs = std::filesystem;

// Counted per source path: with 19 mirrors stored a twentieth is accepted, with 20 the next is
// refused.
constexpr std::uint64_t max_mirrors_per_source = 20;
constexpr std::string_view table = "file_mirrors";

// Decodes a reply's body into mirrors. An empty list is a valid answer here; callers that need one
// row check for it themselves.
Result<std::vector<FileMirror>> mirrors_of(const net::HttpResponse& reply) {
  return decode_rows<FileMirrorRow>(reply.body.expose());
}

// A source path stands in an "eq." filter: what PostgREST reads as syntax
// there is refused.
Result<void> validate_source_filter(std::string_view path) {
  if (path.empty()) return std::unexpected(Error::validation("file path cannot be empty"));
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(Error::validation("file path contains null byte"));
  }
  // These characters are legal in file names but are refused all the same: a source named
  // "plan(1).md" fails here. As fetch_source_mirrors runs this check, it also holds for
  // create_mirror and sync_source_mirrors, which go through it.
  for (const char unsafe : {',', '(', ')', '&'}) {
    if (path.find(unsafe) != std::string_view::npos) {
      return std::unexpected(
          Error::validation("file path contains unsafe character '" + std::string(1, unsafe) + "' for filter queries"));
    }
  }
  return {};
}

// Creates a missing parent with its ancestors; answers the system's reason
// when that fails.
std::optional<std::string> parent_creation_failure(const fs::path& target) {
  const fs::path parent = target.parent_path();
  std::error_code error;
  // A bare file name such as "note.md" has an empty parent, so there is nothing to create. If
  // exists itself fails it answers false, and create_directories then sets the error code anew.
  if (parent.empty() || fs::exists(parent, error)) return std::nullopt;
  fs::create_directories(parent, error);
  // Judged by the error code, not by the returned bool: create_directories also returns false when
  // the directory is already there, for instance because another process has just made it.
  if (error) return error.message();
  return std::nullopt;
}

}  // namespace

// Local checks on the paths run before the lock and before any request. Then the source's stored
// mirrors are read to enforce the limit and to find a duplicate, and only after that is the row
// inserted. No file is copied here; that is left to sync_mirror.
Result<FileMirror> SupabaseClient::create_mirror(const ops::CreateMirror& request) {
  if (auto source = security::validate_path(request.source_path); !source) {
    return std::unexpected(std::move(source.error()));
  }
  std::error_code missing;
  // A path that can't be examined counts as not found, the same as one that is absent.
  if (!fs::exists(fs::path(request.source_path), missing) || missing) {
    return std::unexpected(Error::not_found("source file not found: " + request.source_path));
  }
  if (auto target = security::validate_path(request.target_path); !target) {
    return std::unexpected(std::move(target.error()));
  }
  // A mirror onto its own source would make sync_mirror overwrite the note with the text left
  // after its metadata is stripped.
  if (request.source_path == request.target_path) {
    return std::unexpected(Error::validation("source and target paths cannot be the same"));
  }
  std::lock_guard lock(mutex_);
  // fetch_source_mirrors locks mutex_ again while this method holds it, so mutex_ has to be a
  // recursive one. The same goes for the other methods here that call a locking fetch or sync.
  auto existing = fetch_source_mirrors({.source_path = request.source_path});
  if (!existing) return std::unexpected(std::move(existing.error()));
  if (existing->size() >= max_mirrors_per_source) {
    return std::unexpected(Error::mirror_limit_exceeded(request.source_path, max_mirrors_per_source));
  }
  for (const FileMirror& mirror : *existing) {
    // The comparison covers the mirrors of this one source, because the list was fetched by
    // source_path.
    if (mirror.target_path == request.target_path) {
      return std::unexpected(Error::duplicate_mirror_target(request.source_path, request.target_path));
    }
  }
  const std::string id = security::generate_uuid_v7(seams_.clock->wall_now());
  // Read once, so that created_at and updated_at of a new row are equal.
  const std::string now = now_text();
  // Must come before the body is built, which dereferences user_id.
  if (!auth_.user_id) return std::unexpected(Error::not_authenticated());
  const InsertFileMirrorRequest body{.id = id,
                                     .user_id = *auth_.user_id,
                                     .source_path = request.source_path,
                                     .target_path = request.target_path,
                                     .enabled = true,
                                     .created_at = now,
                                     .updated_at = now};
  auto reply = accepted_quietly(post(table, json::to_string(body)), "create mirror failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto created = mirrors_of(*reply);
  if (!created) return std::unexpected(std::move(created.error()));
  // An accepted insert that sends back no row is an error, since the caller is promised the stored
  // mirror and front() needs one.
  if (created->empty()) return std::unexpected(Error::supabase("no mirror returned"));
  return std::move(created->front());
}

// Asks without a filter, so which rows come back is up to the server.
Result<std::vector<FileMirror>> SupabaseClient::fetch_mirrors(const ops::FetchMirrors&) {
  std::lock_guard lock(mutex_);
  auto reply = accepted_quietly(get_with_query(table, {}), "fetch mirrors failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return mirrors_of(*reply);
}

Result<std::vector<FileMirror>> SupabaseClient::fetch_source_mirrors(const ops::FetchSourceMirrors& request) {
  if (auto fit = validate_source_filter(request.source_path); !fit) return std::unexpected(std::move(fit.error()));
  std::lock_guard lock(mutex_);
  auto reply = accepted_quietly(get_with_query(table, {{"source_path", "eq." + request.source_path}}),
                                "fetch source mirrors failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return mirrors_of(*reply);
}

// The id is checked before the lock is taken. An accepted reply without rows becomes
// mirror_not_found, so callers can tell an unknown id from a failed request.
Result<FileMirror> SupabaseClient::fetch_mirror(const ops::FetchMirror& request) {
  auto filter = id_equals(request.mirror_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  std::lock_guard lock(mutex_);
  auto reply = accepted_quietly(get_with_query(table, {{"id", *filter}}), "fetch mirror failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  auto mirrors = mirrors_of(*reply);
  if (!mirrors) return std::unexpected(std::move(mirrors.error()));
  if (mirrors->empty()) return std::unexpected(Error::mirror_not_found(request.mirror_id));
  return std::move(mirrors->front());
}

// Both fields are optional in the request, and a target path is checked only when one is given.
Result<FileMirror> SupabaseClient::update_mirror(const ops::UpdateMirror& request) {
  auto filter = id_equals(request.mirror_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  if (request.target_path) {
    if (auto target = security::validate_path(*request.target_path); !target) {
      return std::unexpected(std::move(target.error()));
    }
  }
  std::lock_guard lock(mutex_);
  const UpdateMirrorRequest body{
      .enabled = request.enabled, .target_path = request.target_path, .updated_at = now_text()};
  auto reply = accepted_quietly(patch(table, {{"id", *filter}}, json::to_string(body)), "update mirror failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  // The PATCH reply is not inspected for rows. Reading the mirror again gives the caller the
  // stored state, and it is also where an unknown id shows up, as mirror_not_found.
  return fetch_mirror({.mirror_id = request.mirror_id});
}

// With delete_target the file goes first and the row last. If the file can't be deleted the row
// stays, and so does the knowledge of where the copy lies. If the row's removal fails after that,
// a second call finds no file and goes straight on to the row.
Result<void> SupabaseClient::remove_mirror(const ops::RemoveMirror& request) {
  auto filter = id_equals(request.mirror_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  std::lock_guard lock(mutex_);
  if (request.delete_target) {
    auto mirror = fetch_mirror({.mirror_id = request.mirror_id});
    if (!mirror) return std::unexpected(std::move(mirror.error()));
    const fs::path target{mirror->target_path};
    std::error_code error;
    // A target that is already gone is no failure: the block is skipped and the row is removed.
    if (fs::exists(target, error)) {
      // The path comes from a stored row, so it is checked again right before something is deleted
      // from this disk.
      if (auto refused = guard_removal(*mirror); !refused) {
        auto recorded =
            update_mirror_error(request.mirror_id, "failed to write target file: " + refused.error().display());
        // The refusal is noted on the mirror's row first. If that write fails, its error is
        // returned in place of the refusal.
        if (!recorded) return recorded;
        return refused;
      }
      // remove returns false without an error code when the file vanished after the exists check.
      // That case has no system message, hence the "not removed" text.
      if (!fs::remove(target, error) || error) {
        return std::unexpected(Error::io("failed to delete mirror target " + mirror->target_path + ": " +
                                         (error ? error.message() : std::string("not removed"))));
      }
    }
  }
  auto reply = accepted_quietly(remove(table, {{"id", *filter}}), "remove mirror failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

// Both stored paths must pass the path check, and the target must also pass
// validate_mirror_target. Nothing is changed here; the first failure is the answer.
Result<void> SupabaseClient::guard_removal(const FileMirror& mirror) const {
  if (auto source = security::validate_path(mirror.source_path); !source) {
    return std::unexpected(std::move(source.error()));
  }
  if (auto target = security::validate_path(mirror.target_path); !target) {
    return std::unexpected(std::move(target.error()));
  }
  return validate_mirror_target(mirror.target_path);
}

// Collects the application's data and config directories, as far as they are known, and lets
// own_files judge the target against them. A directory that is not known adds nothing to the list.
Result<void> SupabaseClient::validate_mirror_target(std::string_view target_path) const {
  std::vector<fs::path> own;
  if (auto data = seams_.user_paths.home_data_dir()) own.push_back(std::move(*data));
  if (seams_.user_paths.config_dir) own.push_back(*seams_.user_paths.config_dir);
  return own_files::validate_target_outside(own, target_path);
}

// Takes no lock itself; sync_mirror, which calls it, holds mutex_ already.
Result<void> SupabaseClient::update_mirror_synced(std::string_view mirror_id) {
  auto filter = id_equals(mirror_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  const std::string now = now_text();
  // The values are given by position, so their order must follow the fields of UpdateSynced. One
  // reading of the clock serves both time fields.
  auto reply = accepted_quietly(patch(table, {{"id", *filter}}, json::to_string(UpdateSynced{now, std::nullopt, now})),
                                "update mirror synced failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

// Stores the text of a failure on the mirror's row. An error returned from here means the text
// could not be stored, not that the mirror failed.
Result<void> SupabaseClient::update_mirror_error(std::string_view mirror_id, std::string_view error) {
  auto filter = id_equals(mirror_id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  auto reply = accepted_quietly(
      patch(table, {{"id", *filter}}, json::to_string(UpdateMirrorError{std::string(error), now_text()})),
      "update mirror error failed: ");
  if (!reply) return std::unexpected(std::move(reply.error()));
  return {};
}

// Turns a failed copy into a result with success false instead of an error. sync_each can then go
// on with the next mirror, and an error is left for the case where the failure could not be
// recorded.
Result<MirrorSyncResult> SupabaseClient::record_mirror_failure(std::string_view mirror_id, std::string message) {
  if (auto recorded = update_mirror_error(mirror_id, message); !recorded) {
    return std::unexpected(std::move(recorded.error()));
  }
  // message is moved only here, after update_mirror_error has read it.
  return MirrorSyncResult{
      .mirror_id = std::string(mirror_id), .success = false, .error = std::move(message), .bytes_written = {}};
}

// Errors and failed results mean different things. A bad id, an unreadable row or a status that
// can't be stored returns an error. Trouble with the files goes through record_mirror_failure and
// returns a result with success false.
Result<MirrorSyncResult> SupabaseClient::sync_mirror(const ops::SyncMirror& request) {
  if (auto id = security::validate_uuid(request.mirror_id); !id) return std::unexpected(std::move(id.error()));
  std::lock_guard lock(mutex_);
  auto mirror = fetch_mirror({.mirror_id = request.mirror_id});
  if (!mirror) return std::unexpected(std::move(mirror.error()));
  const std::string& id = request.mirror_id;
  // A disabled mirror is reported as not synced, but nothing is written to its row, because this
  // is a setting and not a failure.
  if (!mirror->enabled) {
    return MirrorSyncResult{.mirror_id = id, .success = false, .error = "mirror is disabled", .bytes_written = {}};
  }

  // The paths come from the stored row and not from this call, so they are checked again before
  // the disk is touched.
  if (auto source = security::validate_path(mirror->source_path); !source) {
    return record_mirror_failure(id, "failed to read source file: " + source.error().display());
  }
  auto source = security::read_to_string_no_follow(fs::path(mirror->source_path));
  if (!source) return record_mirror_failure(id, "failed to read source file: " + source.error().display());
  const std::string text = frontmatter::strip_marblewick_metadata(*source);

  const std::string& target_text = mirror->target_path;
  // Has to come before the parent is created, otherwise a refused target could still leave new
  // directories behind.
  if (auto outside = validate_mirror_target(target_text); !outside) {
    return record_mirror_failure(id, "failed to write target file: " + outside.error().display());
  }
  const fs::path target{target_text};
  // A NUL would cut the path short for the system; validate_path refuses it below.
  if (target_text.find('\0') == std::string::npos) {
    if (auto failed = parent_creation_failure(target)) {
      return record_mirror_failure(id, "failed to create directory: " + *failed);
    }
  }
  // Runs after the parent has been created, so the check sees the directory the file will be
  // written into.
  if (auto checked = security::validate_path(target_text); !checked) {
    return record_mirror_failure(id, "failed to write target file: " + checked.error().display());
  }
  if (auto written = security::atomic_write(target, text); !written) {
    return record_mirror_failure(id, "failed to write target file: " + written.error().display());
  }
  // The target is already written at this point. If the status can't be stored the caller gets an
  // error although the copy is there, and a later sync simply writes it again.
  if (auto recorded = update_mirror_synced(id); !recorded) return std::unexpected(std::move(recorded.error()));
  // bytes_written counts the text after stripping: a source of 1200 bytes that strips to 1000
  // reports 1000.
  return MirrorSyncResult{
      .mirror_id = id, .success = true, .error = {}, .bytes_written = static_cast<std::uint64_t>(text.size())};
}

// For three mirrors with one disabled, skip_disabled gives two results. Without it there are
// three, the disabled one carrying "mirror is disabled" from sync_mirror.
Result<std::vector<MirrorSyncResult>> SupabaseClient::sync_each(const std::vector<FileMirror>& mirrors,
                                                                bool skip_disabled) {
  std::vector<MirrorSyncResult> results;
  results.reserve(mirrors.size());
  for (const FileMirror& mirror : mirrors) {
    if (skip_disabled && !mirror.enabled) continue;
    // Only the id is passed on, and sync_mirror reads the row afresh. A mirror removed since the
    // list was fetched therefore gives an error.
    auto result = sync_mirror({.mirror_id = mirror.id});
    // An error ends the batch and drops the results gathered so far, while copies already made
    // stay on disk. Ordinary file failures don't end it, as they arrive as results.
    if (!result) return std::unexpected(std::move(result.error()));
    results.push_back(std::move(*result));
  }
  return results;
}

Result<std::vector<MirrorSyncResult>> SupabaseClient::sync_source_mirrors(const ops::SyncSourceMirrors& request) {
  std::lock_guard lock(mutex_);
  auto mirrors = fetch_source_mirrors({.source_path = request.source_path});
  if (!mirrors) return std::unexpected(std::move(mirrors.error()));
  // Disabled mirrors are kept in, so the caller gets an entry for each mirror of the source it
  // asked about.
  return sync_each(*mirrors, false);
}

Result<std::vector<MirrorSyncResult>> SupabaseClient::sync_all_mirrors(const ops::SyncAllMirrors&) {
  std::lock_guard lock(mutex_);
  auto mirrors = fetch_mirrors({});
  if (!mirrors) return std::unexpected(std::move(mirrors.error()));
  // Disabled mirrors are left out of a full sync and have no entry in its results.
  return sync_each(*mirrors, true);
}

Result<MirrorPathStatus> SupabaseClient::get_mirror_status_for_path(const ops::GetMirrorStatusForPath&) {
  return MirrorPathStatus{MirrorPathStatus::NotMirrored{}};
}

}  // namespace mw::supabase
