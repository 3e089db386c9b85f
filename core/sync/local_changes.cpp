/*
 * Turns one indexer update at a time into cloud calls and mirror copies, and later sends the
 * deletions that were put on hold. Additions and updates are parsed, registered and uploaded at
 * once, while a removed file only becomes an entry in context.removals, which a separate call
 * drains once it is due. Deletions recorded by a front end take a third route, through the
 * notebook's own list. Both deletion routes compare the cloud's version with this device's sync
 * base before they delete, so the base must stay in place until that comparison is done. Errors
 * travel up as Result values and end as log lines in the outermost functions.
 */
#include "core/sync/local_changes.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <span>
#include <string>
#include <variant>

#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/store/note_deletions.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/allowed_roots.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/sync_base.hpp"
#include "core/sync/note_paths.hpp"
#include "core/sync/path_lookup.hpp"
#include "core/sync/renames.hpp"
#include "core/sync/syncing_notes.hpp"
#include "core/sync/upload.hpp"

namespace mw::sync {

namespace {

namespace update = index::update;

// Joins several lambdas into one callable, so that std::visit picks the handler by the type of the
// update. No handler below is generic, so an alternative that none of them accepts stops the build
// instead of being dropped unnoticed.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The switch has no default, which lets the compiler warn when an enumerator is added and not
// named here. The return after it covers a value outside the enumeration.
std::string_view kind_name(index::OrphanedPathKind kind) {
  switch (kind) {
    case index::OrphanedPathKind::Root:
      return "Root";
    case index::OrphanedPathKind::File:
      return "File";
    case index::OrphanedPathKind::TrackedDirectory:
      return "TrackedDirectory";
  }
  return "Root";
}

std::string debug_form(const std::vector<index::OrphanedPath>& paths) {
  std::string text = "[";
  for (const auto& entry : paths) {
    // The text starts as "[", length 1, so a longer text means an entry is already there and needs
    // a separator. An empty list gives "[]", and two entries get a single ", " between them.
    if (text.size() > 1) text += ", ";
    text += "OrphanedPath { path: \"" + display_path(entry.path) + "\", config_file: \"" +
            display_path(entry.config_path) + "\", entry_type: " + std::string(kind_name(entry.kind)) + " }";
  }
  return text + "]";
}

// What an added and an updated file share: read, register, upload. The
// words of the messages differ.
//
// A note the daemon synced a moment ago is not skipped: its marks linger
// for seconds, and an edit saved in that time would wait for the next full
// scan. The echo of the daemon's own write is held back by the debouncer's
// path mark, and one that slips through finds the body unchanged since its
// sync base, so nothing is sent.
struct FileWords {
  // Takes two arguments, the path and then the error, whereas register_failed takes the error
  // alone. These strings are formatted through fmt::runtime, so a wrong number of placeholders
  // shows up only when the line is logged, not when it is built.
  std::string_view read_failed;
  std::string_view register_failed;
};
constexpr FileWords added_words{"Failed to read/parse added file {}: {}",
                                "Failed to register added file, skipping cloud sync: {}"};
constexpr FileWords updated_words{"Failed to read/parse updated file {}: {}",
                                  "Failed to register updated file, skipping cloud sync: {}"};

// Parses the file once and hands the same document to registration and then to the upload. Each
// step needs the one before it: a file that cannot be parsed is not registered, and a note that
// could not be registered is not uploaded. Nothing is returned, so the caller goes on to the
// mirrors in either case.
void upload_changed_file(const SyncContext& cloud, const std::filesystem::path& path, const FileWords& words) {
  auto document = read_and_parse_file(path);
  if (!document) {
    spdlog::warn(fmt::runtime(words.read_failed), display_path(path), document.error().display());
    return;
  }
  if (auto registered = ensure_note_registered(cloud, path, *document); !registered) {
    spdlog::warn(fmt::runtime(words.register_failed), registered.error().display());
    return;
  }
  sync_parsed_file_to_cloud(cloud, path, *document);
}

// The mirrors of an updated source are copied from it.
void resync_mirrors(local::LocalBackend& db, watcher::SharedDebouncer& debouncer, const std::filesystem::path& path) {
  const std::string text = display_path(path);
  auto status = db.get_mirror_status_for_path({.path = text});
  if (!status) return;
  // Null for a path whose status is any other alternative, so only a source starts a copy. A
  // source with a count of 0 has nothing to copy and is left before any mark is made.
  const auto* source = std::get_if<MirrorPathStatus::IsSource>(&status->status);
  if (source == nullptr || source->mirror_count == 0) return;
  // The marks have to be there before the copies are written. Set afterwards, they could come too
  // late for the watcher's events about those copies, which would then look like the user's edits.
  mark_mirror_targets(db, debouncer, text);
  if (auto synced = db.sync_source_mirrors({.source_path = text}); !synced) {
    spdlog::warn("Failed to sync mirrors for {}: {}", text, synced.error().display());
    return;
  }
  // The count comes from the status read before the copying, not from the result of the copying.
  spdlog::debug("Synced {} mirror(s) for {}", source->mirror_count, text);
}

// The cloud mappings and the mirror sources are two independent halves. Either pointer may be
// null, and a failure in the first half is logged without keeping the second from running.
void rename_directory(const SyncContext* cloud, local::LocalBackend* db, const update::DirectoryRenamed& renamed) {
  const std::string from = display_path(renamed.from);
  const std::string to = display_path(renamed.to);
  spdlog::info("Directory renamed: {} -> {} ({} files updated)", from, to, renamed.files_updated);
  if (cloud != nullptr) {
    if (auto count = handle_directory_rename(cloud->client, renamed.from, renamed.to); count) {
      spdlog::info("Updated {} cloud path mapping(s) for directory rename {} -> {}", *count, from, to);
    } else {
      spdlog::warn("Failed to sync directory rename mappings {} -> {}: {}", from, to, count.error().display());
    }
  }
  if (db != nullptr) {
    if (auto total = handle_directory_rename_mirrors(*db, renamed.from, renamed.to); !total) {
      spdlog::warn("Failed to update mirror source paths for directory rename {} -> {}: {}", from, to,
                   total.error().display());
    } else if (*total > 0) {
      spdlog::info("Updated {} mirror source path(s) for directory rename {} -> {}", *total, from, to);
    }
  }
}

}  // namespace

void handle_index_update(const SyncContext* cloud, local::LocalBackend* db, const index::IndexUpdate& update,
                         watcher::SharedDebouncer& debouncer) {
  // The handlers capture by reference, which holds because std::visit runs the chosen one before
  // this function returns. Those that use `cloud` or `db` check the pointer themselves, so
  // local-only mode still logs the update and still serves the mirrors.
  std::visit(
      Overloaded{
          [&](const update::FileAdded& added) {
            spdlog::debug("File added: {}", display_path(added.path));
            if (cloud != nullptr) upload_changed_file(*cloud, added.path, added_words);
          },
          [&](const update::FileUpdated& updated) {
            spdlog::debug("File updated: {}", display_path(updated.path));
            if (cloud != nullptr) upload_changed_file(*cloud, updated.path, updated_words);
            if (db != nullptr) resync_mirrors(*db, debouncer, updated.path);
          },
          [&](const update::FileRemoved& removed) {
            spdlog::debug("File removed: {}", display_path(removed.path));
            if (cloud == nullptr) return;
            // Done before the mapping lookup, so the wait for this path is settled even when
            // handle_local_deletion fails or finds the file untracked.
            if (cloud->key_waits != nullptr) cloud->key_waits->settle_file(removed.path);
            if (auto deleted = handle_local_deletion(*cloud, removed.path); !deleted) {
              spdlog::warn("Failed to sync deletion: {}", deleted.error().display());
            }
          },
          [&](const update::FileRenamed& renamed) {
            spdlog::debug("File renamed: {} -> {}", display_path(renamed.from), display_path(renamed.to));
            if (cloud != nullptr) {
              // The wait follows the file first, whatever becomes of the mapping in handle_rename
              // below.
              if (cloud->key_waits != nullptr) cloud->key_waits->move_file(renamed.from, renamed.to);
              if (auto moved = handle_rename(*cloud, renamed.from, renamed.to); !moved) {
                spdlog::warn("Failed to sync rename: {}", moved.error().display());
              }
            }
            // Outside the cloud branch: the mirrors follow the new source path without a cloud
            // session too, and after a rename the cloud did not take.
            if (db != nullptr) sync_mirrors_after_rename(*db, debouncer, renamed.from, renamed.to);
          },
          [&](const update::DirectoryRenamed& renamed) { rename_directory(cloud, db, renamed); },
          [](const update::ConfigLoaded& loaded) { spdlog::info("Config reloaded: {}", display_path(loaded.path)); },
          [](const update::ConfigRemoved& removed) {
            spdlog::info("Config removed: {}", display_path(removed.path));
          },
          [](const update::IndexError& error) {
            spdlog::error("Index error at {}: {}", display_path(error.path), error.error);
          },
          [](const update::DuplicateId& duplicate) {
            spdlog::warn("Duplicate ID detected: {} at {}", duplicate.id, display_path(duplicate.path));
          },
          [](const update::ParseError& error) {
            spdlog::warn("Parse error at {}: {}", display_path(error.path), error.error);
          },
          [](const update::OrphanedPaths& orphaned) {
            spdlog::debug("Orphaned TOML paths: {}", debug_form(orphaned.paths));
          },
          [](const update::InvalidIdReplaced& replaced) {
            spdlog::warn("Invalid ID '{}' in {} replaced with '{}'", replaced.invalid_id, display_path(replaced.path),
                         replaced.generated_id);
          },
          [](const update::BinaryFile& binary) {
            spdlog::debug("Binary file detected: {} ({})", display_path(binary.path), binary.reason);
          },
          [](const update::MirrorSourceRenamed& renamed) {
            spdlog::info("Mirror source renamed: {} -> {} ({} mirror(s) updated)", display_path(renamed.from),
                         display_path(renamed.to), renamed.mirrors_updated);
          },
      },
      update);
}

Result<void> handle_local_deletion(const SyncContext& context, const std::filesystem::path& path) {
  // The result has two layers: an outer error means the lookup failed, while an empty inner value
  // means that no mapping exists for the path. Only the first is passed on as a failure.
  auto found = find_note_id_by_path(context.client, path);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) {
    spdlog::debug("Deleted file not tracked: {}", display_path(path));
    return {};
  }
  // Asked here and once more in send_removal, because the answer can change while the removal is
  // held.
  if (context.leaves_alone(**found)) {
    spdlog::debug("Not holding the removal of {}: note {} belongs to another notebook of this home", display_path(path),
                  **found);
    return {};
  }
  spdlog::info("Holding removal of note {} (file: {}) for {} ms", **found, display_path(path),
               context.removals.grace().count());
  // Nothing is sent to the cloud here. The id and the path are kept together because send_removal
  // later tests both: whether the file is back at that path, and whether the mapping still names
  // it.
  context.removals.hold(**found, path);
  return {};
}

namespace {

// The cloud's state of the note when another device edited it since this
// device last had it in step; none when it did not, or this device never
// had it in step.
Result<std::optional<supabase::NoteUploadState>> edited_elsewhere_since(const SyncContext& context,
                                                                        const std::string& note_id) {
  auto base = context.bases.base_of(note_id);
  if (!base) return std::unexpected(std::move(base.error()));
  // Without a base there is no version to compare with, so the cloud is not asked and the callers
  // go on as if nothing newer existed.
  if (!*base) return std::nullopt;
  auto state = context.client.fetch_note_upload_state(note_id);
  // NotFound is no failure, since a note the cloud does not have cannot hold a newer edit. Any
  // other error stops the caller, so that no note is deleted while its cloud version is unknown.
  if (!state && state.error().kind() != ErrorKind::NotFound) {
    return std::unexpected(Error::daemon("failed to read the cloud version: " + state.error().display()));
  }
  // Strictly greater: with a base at version 7, a cloud version of 7 means in step and gives none,
  // while 8 means another edit and returns the state.
  if (state && state->version_number > (*base)->cloud_version) return std::optional(std::move(*state));
  return std::nullopt;
}

// The file of a note whose cloud version moved past what this device had
// in step is written again with the cloud's text: the removal was of a
// text older than another device's edit, and that edit is kept.
Result<void> bring_back_newer_text(const SyncContext& context, const std::string& note_id,
                                   const std::filesystem::path& path, const supabase::NoteUploadState& state) {
  // No file is written for an encrypted note. The cloud keeps it, the file stays gone here, and
  // the base is left at its older version.
  if (state.is_encrypted) {
    spdlog::warn("Keeping note {} in the cloud: it was edited on another device after its file {} was removed here",
                 note_id, display_path(path));
    return {};
  }
  // Checked before anything is fetched or written. From here on the checked path is used for the
  // mark, the write and the messages.
  auto checked = validate_path_against_allowed_roots(path, context.allowed_roots);
  if (!checked) return std::unexpected(std::move(checked.error()));
  auto content = context.client.fetch_note_content({.note_id = note_id});
  if (!content) return std::unexpected(std::move(content.error()));
  // The id goes into the front matter, replacing one already there, so that later checks such as
  // file_carries_note_id recognise the file as this note's. If the injection fails, the cloud's
  // content is written as it came.
  auto text = FrontmatterInjector::inject_into_content(
      *content, InjectionOptions{.id = note_id, .include_id = true, .replace_existing_id = true});
  const std::string written = text ? std::move(*text) : std::move(*content);
  // Needs the exact text to be written, so it comes after the injection, and it must precede the
  // write for the watcher's event to find the mark.
  sync::debouncer_mark_note(context.debouncer, *checked, written);
  // Made only while nothing is there: a file saved at that name meanwhile
  // is the user's.
  auto saved = file_note::replace_seen_file(*checked, written, std::nullopt);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (!saved->written) {
    spdlog::warn("Not bringing back note {}: a file appeared at {} meanwhile; left as it is", note_id,
                 display_path(*checked));
    return {};
  }
  spdlog::warn("Not deleting note {}: it was edited on another device after its file was removed here; "
               "its cloud text is back at {}",
               note_id, display_path(*checked));
  // Recorded only once the file is in place, because a base claims that this device holds that
  // version. The hash is taken from the text as written. A failure here is only logged, since the
  // file is already back.
  if (auto recorded = context.bases.record(
          note_id, {.cloud_version = state.version_number, .body_hash = body_hash_of(written).value_or("")});
      !recorded) {
    spdlog::warn("Failed to record the sync base of note {}: {}", note_id, recorded.error().display());
  }
  return {};
}

// The note's file went and stayed gone: the cloud deletes the note, and
// this device remembers that it was its own removal. Only a note the cloud
// still holds as this device last had it is deleted.
Result<void> delete_in_cloud(const SyncContext& context, const std::string& note_id,
                             const std::filesystem::path& path) {
  supabase::SupabaseClient& client = context.client;
  // The guard is completed on the paths where the note's fate is decided. The returns after a
  // failed version check or a failed delete leave without completing it.
  SyncingGuard guard(note_id);
  // Only a tombstone that was really read ends the work here. If the read fails, the code goes on
  // to the version check, which has its own error return.
  if (auto stamped = client.fetch_note_deleted_at(note_id); stamped && *stamped) {
    // That tombstone is another device's, and stays so.
    spdlog::debug("Note {} was deleted in the cloud already (file: {})", note_id, display_path(path));
    if (auto forgotten = context.bases.forget(note_id); !forgotten) {
      spdlog::warn("Failed to forget the sync base of note {}: {}", note_id, forgotten.error().display());
    }
    guard.complete();
    return {};
  }
  auto newer = edited_elsewhere_since(context, note_id);
  if (!newer) return std::unexpected(std::move(newer.error()));
  if (*newer) {
    // The guard is completed whatever the outcome, because the deletion is off either way; an
    // error from bringing the text back still reaches the caller.
    auto kept = bring_back_newer_text(context, note_id, path, **newer);
    guard.complete();
    return kept;
  }
  spdlog::info("Syncing deletion of note {} (file: {})", note_id, display_path(path));
  if (auto removed = client.remove_note({.note_id = note_id}); !removed) {
    return std::unexpected(Error::daemon("failed to delete note from cloud: " + removed.error().display()));
  }
  OwnRemoval removal;
  // The time is read back from the cloud after the delete, so the record carries the cloud's stamp
  // and not this device's clock. If the read fails, the removal is recorded without that time.
  if (auto stamped = client.fetch_note_deleted_at(note_id); stamped && *stamped) removal.deleted_at = **stamped;
  if (auto recorded = context.bases.record_own_removal(note_id, removal); !recorded) {
    spdlog::warn("Failed to record the removal of note {}: {}", note_id, recorded.error().display());
  }
  guard.complete();
  return {};
}

// Goes from the cheapest proof of life to the costliest step: the file on disk, the mapping, the
// owner, and only then the cloud. The mappings come from the caller's single read, so no check
// before delete_in_cloud fetches them again.
void send_removal(const SyncContext& context, const HeldRemoval& held, std::span<const NoteMapping> mappings) {
  // Reads the disk now, not at the time of the removal. A program that saves by deleting and
  // recreating the file therefore ends here, provided the new file carries the same id.
  if (file_note::file_carries_note_id(held.path, held.note_id)) {
    spdlog::info("Note {} is back at {}: not a removal", held.note_id, display_path(held.path));
    return;
  }
  const auto mapping = std::ranges::find_if(
      mappings, [&](const NoteMapping& m) { return security::equals_ignoring_ascii_case(m.note_id, held.note_id); });
  if (mapping == mappings.end()) {
    spdlog::debug("Deleted file not tracked: {}", display_path(held.path));
    return;
  }
  // A removal held for a.md whose mapping now says b.md was a move: handle_rename, for one, writes
  // the new path into the mapping. Deleting here would take away a note that still has its file.
  if (!same_normalized_path(mapping->local_path, held.path)) {
    spdlog::info("Note {} lives on at {}: not a removal", held.note_id, mapping->local_path);
    return;
  }
  // Moved into its own notebook's folder meanwhile, say, by a `server git`
  // that started since: the cloud keeps it as it is.
  if (context.leaves_alone(held.note_id)) {
    spdlog::info("Note {} belongs to another notebook of this home: its file leaving {} is no removal", held.note_id,
                 display_path(held.path));
    return;
  }
  if (auto deleted = delete_in_cloud(context, held.note_id, held.path); !deleted) {
    spdlog::warn("Failed to sync deletion: {}", deleted.error().display());
  }
}

}  // namespace

void send_quiet_removals(const SyncContext& context) {
  const auto due = context.removals.take_due();
  // Also guards due.front() below, which needs at least one entry, and spares the cloud read when
  // nothing is due.
  if (due.empty()) return;
  // One read for all: a folder removed at once comes due at once.
  const auto read = read_device_mappings(context.client, due.front().note_id);
  for (const HeldRemoval& held : due) {
    // A failed read must not pass for an empty list of mappings, which would make each note look
    // untracked. Each held note gets its own warning instead, and none is deleted.
    if (read.failure != MappedPath::Kind::Found) {
      spdlog::warn("Failed to sync deletion: this device's mappings of note {} could not be read", held.note_id);
      continue;
    }
    send_removal(context, held, read.mappings);
  }
}

namespace {

// One front end's deletion of a note; succeeds once it is settled.
Result<void> send_note_deletion(const SyncContext& context, const std::string& note_id) {
  // Differs from delete_in_cloud in that a newer cloud text is not written back to a file, and a
  // tombstone that cannot be read is an error. The caller then keeps the record, so the next pass
  // can try again.
  supabase::SupabaseClient& client = context.client;
  SyncingGuard guard(note_id);
  // A base that cannot be forgotten is only logged; the deletion still counts as settled.
  auto forget_base = [&] {
    if (auto forgotten = context.bases.forget(note_id); !forgotten) {
      spdlog::warn("Failed to forget the sync base of note {}: {}", note_id, forgotten.error().display());
    }
  };
  auto stamped = client.fetch_note_deleted_at(note_id);
  if (!stamped) {
    return std::unexpected(Error::daemon("failed to read the cloud tombstone: " + stamped.error().display()));
  }
  if (*stamped) {
    spdlog::debug("Note {} deleted here is not live in the cloud", note_id);
    forget_base();
    guard.complete();
    return {};
  }
  // Has to run before forget_base, since it compares against that base. With the base gone,
  // another device's edit would go unnoticed and the note would be deleted.
  auto newer = edited_elsewhere_since(context, note_id);
  if (!newer) return std::unexpected(std::move(newer.error()));
  if (*newer) {
    spdlog::warn("Not deleting note {} in the cloud: it was edited on another device since this device last had "
                 "it; that text stays there",
                 note_id);
    forget_base();
    guard.complete();
    return {};
  }
  spdlog::info("Syncing deletion of note {} (deleted here)", note_id);
  if (auto removed = client.remove_note({.note_id = note_id}); !removed) {
    // NotFound means the note went away between the tombstone read and this call, which is the
    // wanted end state, so it counts as done.
    if (removed.error().kind() != ErrorKind::NotFound) {
      return std::unexpected(Error::daemon("failed to delete note from cloud: " + removed.error().display()));
    }
  }
  forget_base();
  guard.complete();
  return {};
}

}  // namespace

void send_note_deletions(const SyncContext& context) {
  if (context.notebook == nullptr) return;
  local::Db& db = context.notebook->db();
  auto pending = local::pending_note_deletions(db);
  if (!pending) {
    spdlog::warn("Failed to read the notes deleted here: {}", pending.error().display());
    return;
  }
  for (const local::NoteDeletion& deletion : *pending) {
    // The cloud and the sync bases are asked with the lower-case id. The record is cleared further
    // down with deletion.note_id, the spelling it was read with.
    const std::string note_id = security::ascii_lower(deletion.note_id);
    // Another notebook's note, or another account's, is not the daemon's to
    // delete.
    if (context.leaves_alone(note_id)) {
      spdlog::debug("Not syncing the deletion of note {}: it is another notebook's or another account's", note_id);
    } else if (auto sent = send_note_deletion(context, note_id); !sent) {
      spdlog::warn("Failed to sync deletion: {}", sent.error().display());
      // Skips the clearing below, which is what keeps the record for another pass. A note that is
      // left alone does reach the clearing, so it is not looked at again each time.
      continue;
    }
    // If this fails the record stays, and the next pass normally finds the tombstone already set
    // and settles without a second delete.
    if (auto forgotten = local::forget_note_deletion(db, deletion.note_id); !forgotten) {
      spdlog::warn("Failed to clear the deletion of note {}: {}", note_id, forgotten.error().display());
    }
  }
}

Result<void> handle_rename(const SyncContext& context, const std::filesystem::path& from,
                           const std::filesystem::path& to) {
  auto found = find_note_id_by_path(context.client, from);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) {
    spdlog::debug("Renamed file not tracked: {}", display_path(from));
    return {};
  }
  // A reference into `found`, which therefore must not be moved from or reassigned while the id is
  // in use.
  const std::string& note_id = **found;
  if (context.leaves_alone(note_id)) {
    spdlog::debug("Not syncing the rename {} -> {}: note {} belongs to another notebook of this home",
                  display_path(from), display_path(to), note_id);
    return {};
  }
  spdlog::info("Syncing rename of note {}: {} -> {}", note_id, display_path(from), display_path(to));
  // The mapping moves before the upload. If it cannot be written, the function fails and nothing
  // is uploaded. Once it is written, a removal still held for the old path is recognised in
  // send_removal as a move.
  if (auto set = context.client.set_note_path({.device_id = context.client.current_device_id().value_or(""),
                                               .note_id = note_id,
                                               .local_path = display_path(to)});
      !set) {
    return std::unexpected(std::move(set.error()));
  }
  // Only a warning, because the mapping already names the new path and the rename itself has
  // succeeded; the content can follow with a later update of the file.
  if (auto uploaded = sync_file_to_cloud(context, to); !uploaded) {
    spdlog::warn("Failed to sync content after rename: {}", uploaded.error().display());
  }
  return {};
}

}  // namespace mw::sync
