#include "core/sync/upload.hpp"

#include <spdlog/spdlog.h>

#include "core/error/os_error.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/integrity.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/sealed_note.hpp"
#include "core/sync/allowed_roots.hpp"
#include "core/sync/cloud_snapshot.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/metadata_upload.hpp"
#include "core/sync/note_file_fields.hpp"
#include "core/sync/syncing_notes.hpp"

namespace mw::sync {

namespace {

using supabase::SupabaseClient;

Error note_not_found(const std::string& note_id) { return Error::not_found("note " + note_id); }

// Whether the cloud holds the note under a deletion time.
Result<bool> is_tombstoned(SupabaseClient& client, const std::string& note_id, const CloudSnapshot* snapshot) {
  if (auto known = lookup(snapshot, note_id)) return *known != nullptr && (*known)->tombstoned;
  return client.is_note_tombstoned(note_id);
}

// The version of the note's live row; NotFound without one.
Result<std::int64_t> live_version(SupabaseClient& client, const std::string& note_id,
                                  const CloudSnapshot* snapshot) {
  if (auto known = lookup(snapshot, note_id)) {
    if (*known == nullptr || (*known)->tombstoned) return std::unexpected(note_not_found(note_id));
    return (*known)->version_number;
  }
  return client.fetch_note_version_number({.note_id = note_id});
}

Result<std::optional<std::string>> cloud_hash(SupabaseClient& client, const std::string& note_id,
                                              const CloudSnapshot* snapshot) {
  if (auto known = lookup(snapshot, note_id)) {
    if (*known == nullptr || (*known)->tombstoned) return std::nullopt;
    return (*known)->content_hash;
  }
  return client.fetch_note_content_hash(note_id);
}

Result<supabase::NoteUploadState> upload_state(SupabaseClient& client, const std::string& note_id,
                                               const CloudSnapshot* snapshot) {
  if (auto known = lookup(snapshot, note_id)) {
    if (*known == nullptr || (*known)->tombstoned) return std::unexpected(note_not_found(note_id));
    return supabase::NoteUploadState{.version_number = (*known)->version_number,
                                     .is_encrypted = (*known)->is_encrypted};
  }
  return client.fetch_note_upload_state(note_id);
}

void record_base(const SyncContext& context, const std::string& note_id, const SyncBase& base) {
  if (auto recorded = context.bases.record(note_id, base); !recorded) {
    spdlog::warn("Failed to record sync base for {}: {}", note_id, recorded.error().display());
  }
}

// The note is in step with the cloud at `version` with this body.
void record_in_step(const SyncContext& context, const std::string& note_id, std::int64_t version,
                    const std::string& body_hash, CloudSnapshot* snapshot) {
  record_base(context, note_id, {.cloud_version = version, .body_hash = body_hash});
  if (snapshot == nullptr) return;
  CloudNoteState state;
  if (auto known = snapshot->lookup(note_id); known && *known != nullptr) state = **known;
  state.version_number = version;
  state.content_hash = body_hash;
  state.tombstoned = false;
  snapshot->set_note(note_id, std::move(state));
}

// A body the cloud already holds: where the scan knows the cloud's version,
// that is the note's base from now on.
void note_in_step(const SyncContext& context, const std::string& note_id, const std::string& body_hash,
                  const CloudSnapshot* snapshot) {
  auto known = lookup(snapshot, note_id);
  if (!known || *known == nullptr) return;
  const SyncBase in_step{.cloud_version = (*known)->version_number, .body_hash = body_hash};
  if (auto base = context.bases.base_of(note_id); base && *base == in_step) return;
  record_base(context, note_id, in_step);
}

// This device's path of the note, written unless the snapshot holds it.
void record_mapping(SupabaseClient& client, const std::optional<std::string>& device_id, const std::string& note_id,
                    const std::filesystem::path& path, CloudSnapshot* snapshot) {
  if (!device_id) {
    spdlog::debug("No device ID available, skipping device_note_mapping update note_id={}", note_id);
    return;
  }
  std::string text = display_path(path);
  if (snapshot != nullptr) {
    if (const std::string* mapped = snapshot->mapped_path(note_id); mapped != nullptr && *mapped == text) return;
  }
  if (auto set = client.set_note_path({.device_id = *device_id, .note_id = note_id, .local_path = text}); !set) {
    spdlog::warn("Failed to set device mapping for {}: {} (cloud content sync still continues)", note_id,
                 set.error().display());
    return;
  }
  if (snapshot != nullptr) snapshot->set_mapped_path(note_id, std::move(text));
}

// Whether the note's text may go up plain: only where it is not sealed in
// the cloud nor here, by the rule the desktop's push and every share ask
// (note_sealed_in_cloud): on an account with a key, a note a team reads
// plain goes up plain as the desktop sends it; any other waits in its file
// for the desktop holding the key (hold_for_key says so). One that cannot
// be told waits too.
bool may_send_plain(const SyncContext& context, const std::string& note_id) {
  bool sealed_here = false;
  if (context.notebook != nullptr) {
    auto record = local::fetch_note(*context.notebook, note_id);
    sealed_here = record && record->is_encrypted;
  }
  auto sealed = supabase::note_sealed_in_cloud(context.paths, context.client, note_id, sealed_here);
  if (!sealed) {
    spdlog::warn("Not uploading note {}: whether the note is encrypted is unknown: {}", note_id,
                 sealed.error().display());
    return false;
  }
  return !*sealed;
}

// The one word that a note's text waits for the key: once for each text,
// however many passes meet it unchanged.
void hold_for_key(const SyncContext& context, const std::filesystem::path& path, const std::string& note_id,
                  const std::string& body_hash) {
  if (context.key_waits != nullptr && !context.key_waits->hold(note_id, body_hash, path)) return;
  spdlog::info(
      "Note {} waits in its file: the account's notes are encrypted and the daemon cannot encrypt; the "
      "desktop with the recovery key sends it",
      note_id);
}

// A note the cloud lacks waits for the desktop, which sends the notes of
// the local notebook: a file the notebook does not know yet (one saved by
// another editor) is recorded there as a note found on disk, at its path.
// Without the notebook open, the next pass records it.
void keep_in_notebook(const SyncContext& context, const std::filesystem::path& path, const std::string& note_id) {
  if (context.notebook == nullptr) return;
  local::LocalBackend& notebook = *context.notebook;
  auto known = local::fetch_note(notebook, note_id);
  if (known) return;
  if (!local::is_missing_row(known.error())) {
    spdlog::warn("Failed to look up note {} in the local notebook: {}", note_id, known.error().display());
    return;
  }
  const auto device = notebook.db().current_device_id();
  if (!device) return;
  if (auto added = notebook.add_note_with_id({.note_id = note_id,
                                              .directory_id = notebook.root_id(),
                                              .name = note_name_from_path(path),
                                              .origin = NoteOrigin::Discovered});
      !added) {
    spdlog::warn("Failed to record note {} in the local notebook: {}", note_id, added.error().display());
    return;
  }
  if (auto mapped =
          notebook.set_note_path({.device_id = *device, .note_id = note_id, .local_path = display_path(path)});
      !mapped) {
    spdlog::warn("Failed to record the path of note {} in the local notebook: {}", note_id, mapped.error().display());
    return;
  }
  spdlog::info("Recorded note {} from {} in the local notebook, where the desktop sends it from", note_id,
               display_path(path));
}

// The note's text is in the cloud, or is not to be sent at all.
void settle_wait(const SyncContext& context, const std::string& note_id) {
  if (context.key_waits != nullptr) context.key_waits->settle(note_id);
}

// A note of another notebook of this home: its file, wherever it lies, is
// not the daemon's to register, upload or follow.
bool left_alone(const SyncContext& context, const std::filesystem::path& path, const std::string& note_id) {
  // What the daemon moved out of its notes folder for a deletion stays
  // out of the cloud, even under a root that holds the data directory.
  if (in_removed_folder(path, context.config_dir)) {
    spdlog::debug("Leaving {} alone: it is kept there for note {}, deleted in the cloud", display_path(path), note_id);
    return true;
  }
  if (!context.leaves_alone(note_id)) return false;
  spdlog::debug("Leaving {} alone: note {} belongs to another notebook of this home", display_path(path), note_id);
  return true;
}

// The name the note has in this machine's notebook (one made in the
// terminal UI or over MCP has its own), else its file's.
std::string registered_name(const SyncContext& context, const std::filesystem::path& path,
                            const std::string& note_id) {
  if (context.notebook != nullptr) {
    if (auto known = local::fetch_note(*context.notebook, note_id); known && !known->name.empty()) {
      return known->name;
    }
  }
  return note_name_from_path(path);
}

// The row, the first content and the labels of a note the cloud lacks.
Result<void> register_note(const SyncContext& context, const std::filesystem::path& path,
                           const ParsedDocument& document, const std::string& note_id, CloudSnapshot* snapshot) {
  SupabaseClient& client = context.client;
  spdlog::info("Registering discovered note {} from {}", note_id, display_path(path));
  SyncingGuard guard(note_id);
  auto added = client.add_note_with_id({.note_id = note_id,
                                        .directory_id = client.root_id(),
                                        .name = registered_name(context, path, note_id),
                                        .origin = NoteOrigin::Discovered,
                                        .sort_order = 0});
  if (!added) {
    auto again = client.fetch_note_version_number({.note_id = note_id});
    if (!again) {
      if (again.error().kind() != ErrorKind::NotFound) return std::unexpected(std::move(again.error()));
      return std::unexpected(
          Error::daemon("failed to register note " + note_id + ": " + added.error().display()));
    }
    spdlog::debug("Note already exists after registration race note_id={} error={}", note_id,
                  added.error().display());
  }

  const std::string body = frontmatter::body_below_metadata(document);
  const std::string hash = security::compute_content_hash(body);
  auto uploaded = client.update_note_content_versioned(
      {.note_id = note_id, .content = body, .expected_version = 1, .content_hash = hash});
  if (!uploaded) {
    return std::unexpected(
        Error::daemon("failed to sync initial content for " + note_id + ": " + uploaded.error().display()));
  }
  if (const auto* success = std::get_if<UpdateResult::Success>(&uploaded->outcome)) {
    spdlog::debug("Synced initial content for discovered note note_id={} new_version={}", note_id,
                  success->new_version);
    record_in_step(context, note_id, success->new_version, hash, snapshot);
  } else {
    spdlog::warn("Conflict during initial content sync for discovered note note_id={}", note_id);
    if (snapshot != nullptr) snapshot->forget(note_id);
  }
  sync_metadata_to_cloud(client, note_id, document, snapshot);
  guard.complete();
  return {};
}

// Whether a tombstoned note is live again because its file is back: this
// device's own removal made the tombstone, so the file carrying the note's
// id is the user bringing it back (a restore from the trash, a move out and
// back). The row's deletion is cleared and the file's body goes up as a new
// version, with its labels. Another device's tombstone, or one made after
// ours, stands.
Result<bool> bring_back(const SyncContext& context, const std::filesystem::path& path, const ParsedDocument& document,
                        const std::string& note_id, CloudSnapshot* snapshot) {
  SupabaseClient& client = context.client;
  auto own = context.bases.own_removal_of(note_id);
  if (!own) return std::unexpected(std::move(own.error()));
  if (!*own) return false;
  auto stamped = client.fetch_note_deleted_at(note_id);
  if (!stamped) return std::unexpected(std::move(stamped.error()));
  if (*stamped && !(*own)->deleted_at.empty() && **stamped != (*own)->deleted_at) {
    spdlog::info("Note {} was deleted again since this device removed it; that deletion stands", note_id);
    return false;
  }
  spdlog::info("Restoring note {} from {}: this device removed it and its file is back", note_id, display_path(path));
  SyncingGuard guard(note_id);
  if (auto revived = client.revive_note(note_id); !revived) {
    return std::unexpected(Error::daemon("failed to restore note " + note_id + ": " + revived.error().display()));
  }
  if (snapshot != nullptr) snapshot->forget(note_id);
  const std::string body = frontmatter::body_below_metadata(document);
  const std::string hash = security::compute_content_hash(body);
  // Live again, the note is uploaded like any other from here on: a failure
  // now is retried with the file's next upload.
  if (!may_send_plain(context, note_id)) {
    // Its cloud text stays as it was; the file's waits.
  } else if (auto version = client.fetch_note_version_number({.note_id = note_id}); !version) {
    spdlog::warn("Failed to upload the restored note {}: {}", note_id, version.error().display());
  } else if (auto uploaded = client.update_note_content_versioned(
                 {.note_id = note_id, .content = body, .expected_version = *version, .content_hash = hash});
             !uploaded) {
    spdlog::warn("Failed to upload the restored note {}: {}", note_id, uploaded.error().display());
  } else if (const auto* success = std::get_if<UpdateResult::Success>(&uploaded->outcome)) {
    record_in_step(context, note_id, success->new_version, hash, snapshot);
  } else {
    spdlog::warn("Conflict while uploading the restored note {}", note_id);
  }
  sync_metadata_to_cloud(client, note_id, document, snapshot);
  guard.complete();
  return true;
}

// The cloud moved on past the file's base: the cloud's text (`known`, or
// read now) comes into the file, through the guarded write, inside the
// allowed roots; a body edited here meanwhile is kept as a conflict copy.
void take_cloud_text(const SyncContext& context, const std::filesystem::path& path, const std::string& note_id,
                     std::int64_t cloud_version, std::optional<std::string> known = std::nullopt) {
  auto validated = validate_path_against_allowed_roots(path, context.allowed_roots);
  if (!validated) {
    spdlog::warn("Not updating {} from the cloud: {}", display_path(path), validated.error().display());
    return;
  }
  Result<std::string> content = known ? Result<std::string>(std::move(*known))
                                      : context.client.fetch_note_content({.note_id = note_id});
  if (!content) {
    spdlog::warn("Failed to fetch cloud content of {}: {}", note_id, content.error().display());
    return;
  }
  // The caller's mark covers the write.
  auto updated = update_local_file(*validated, {.note_id = note_id, .content = *content, .version = cloud_version},
                                   context.debouncer, context.bases, LocalEdit::KeepAsConflictCopy);
  if (!updated) {
    spdlog::warn("Failed to update local file {} from the cloud: {}", display_path(path), updated.error().display());
    return;
  }
  if (updated->outcome == LocalUpdate::Outcome::Written) {
    spdlog::info("Took newer cloud text of note {} into {} (cloud version {})", note_id, display_path(path),
                 cloud_version);
  }
}

enum class Sent { done, waits };

// The versioned upload of a body whose hash differs from the cloud's.
// `waits`: the note is held back whole (a note the cloud lacks, or any on
// an account whose notes are encrypted), its labels with its text.
Sent upload_content(const SyncContext& context, const std::filesystem::path& path, const ParsedDocument& document,
                    const std::string& note_id, const std::string& local_hash, CloudSnapshot* snapshot) {
  SupabaseClient& client = context.client;
  auto state = upload_state(client, note_id, snapshot);
  if (!state) {
    // Registration held the note back for the key.
    if (state.error().kind() == ErrorKind::NotFound && !may_send_plain(context, note_id)) {
      keep_in_notebook(context, path, note_id);
      hold_for_key(context, path, note_id, local_hash);
      return Sent::waits;
    }
    spdlog::warn("Failed to fetch cloud version, skipping content upload note_id={} error={}", note_id,
                 state.error().display());
    return Sent::done;
  }
  if (state->version_number <= 0) return Sent::done;
  // A file unchanged since it was last in step holds no text of ours,
  // however far the cloud moved on: on an encrypted account nothing waits.
  const auto in_step_base = context.bases.base_of(note_id);
  const bool unchanged = in_step_base && *in_step_base && (*in_step_base)->body_hash == local_hash;
  if (state->is_encrypted) {
    if (unchanged) {
      settle_wait(context, note_id);
      return Sent::done;
    }
    // Only the desktop holding the key can send this text.
    spdlog::warn("Skipping content upload of encrypted note {}: the daemon cannot encrypt", note_id);
    hold_for_key(context, path, note_id, local_hash);
    return Sent::done;
  }
  if (!may_send_plain(context, note_id)) {
    if (unchanged) {
      settle_wait(context, note_id);
    } else {
      hold_for_key(context, path, note_id, local_hash);
    }
    return Sent::waits;
  }

  std::int64_t expected = state->version_number;
  auto base = context.bases.base_of(note_id);
  if (!base) {
    spdlog::warn("Failed to read sync base of {}: {}; expecting the cloud version", note_id, base.error().display());
  } else if (*base) {
    if ((*base)->body_hash == local_hash) {
      // Unchanged here since the base: nothing of ours to send.
      settle_wait(context, note_id);
      if (state->version_number > (*base)->cloud_version) take_cloud_text(context, path, note_id, state->version_number);
      return Sent::done;
    }
    expected = (*base)->cloud_version;
  }

  auto updated = client.update_note_content_versioned({.note_id = note_id,
                                                       .content = frontmatter::body_below_metadata(document),
                                                       .expected_version = expected,
                                                       .content_hash = local_hash});
  if (!updated) {
    spdlog::warn("Failed to update note content (versioned) note_id={} error={}", note_id, updated.error().display());
    return Sent::done;
  }
  if (const auto* success = std::get_if<UpdateResult::Success>(&updated->outcome)) {
    spdlog::debug("Daemon synced note content (versioned) note_id={} old_version={} new_version={}", note_id,
                  expected, success->new_version);
    record_in_step(context, note_id, success->new_version, local_hash, snapshot);
    settle_wait(context, note_id);
    return Sent::done;
  }
  // The cloud took another device's edit since our base. The cloud keeps
  // the conflict for the desktop to show; here, where no one would see it,
  // the note must not stay split: this device's text is kept as a conflict
  // copy beside the note and the file takes the cloud's, so that later
  // edits sync again.
  const auto& conflict = std::get<UpdateResult::Conflict>(updated->outcome).conflict;
  spdlog::warn(
      "Conflict detected during daemon sync note_id={} base_version={} cloud_version={}: this device's text is kept "
      "as a conflict copy and the cloud's taken",
      note_id, expected, conflict.remote_version);
  if (snapshot != nullptr) snapshot->forget(note_id);
  take_cloud_text(context, path, note_id, conflict.remote_version, conflict.remote_content);
  return Sent::done;
}

// The file of a note the cloud deleted goes; one edited here since its
// base, or without a base (a file brought back after its note was deleted
// elsewhere: its text may be the only one here), is kept as a conflict copy.
void honor_tombstone(const SyncContext& context, const std::filesystem::path& path, const std::string& note_id) {
  spdlog::info("Note was deleted in cloud, removing local file to honor tombstone note_id={} path={}", note_id,
               display_path(path));
  SyncingGuard guard(note_id);
  auto removed = remove_local_file(path, note_id, context.debouncer, context.bases, UnsyncedText::Keep,
                                   file_note::process_writer_seam(), context.config_dir);
  if (!removed) {
    spdlog::warn("Failed to delete local file {} for tombstoned note: {}", display_path(path),
                 removed.error().display());
  }
  guard.complete();
}

}  // namespace

Result<ParsedDocument> read_and_parse_file(const std::filesystem::path& path) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) {
    return std::unexpected(
        Error::daemon("failed to read file " + display_path(path) + ": " + text.error().display()));
  }
  auto document = ParsedDocument::parse(*text);
  if (!document) {
    return std::unexpected(
        Error::daemon("failed to parse document " + display_path(path) + ": " + document.error().display()));
  }
  return std::move(*document);
}

std::string note_name_from_path(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return "Untitled";
  const auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  if (!security::is_well_formed_utf8(stem)) return "Untitled";
  return stem;
}

Result<std::optional<std::string>> ensure_note_registered(const SyncContext& context,
                                                          const std::filesystem::path& path,
                                                          const ParsedDocument& document, CloudSnapshot* snapshot) {
  auto id = document.marblewick_id();
  if (!id || left_alone(context, path, *id)) return std::nullopt;
  if (context.removals.drop(*id)) {
    spdlog::info("Note {} has a file again at {}: its removal is dropped", *id, display_path(path));
  }
  if (!sync_flag_of(document)) return id;
  SupabaseClient& client = context.client;

  auto tombstoned = is_tombstoned(client, *id, snapshot);
  if (!tombstoned) {
    spdlog::warn("Failed to check cloud tombstone before registration; continuing note_id={} error={}", *id,
                 tombstoned.error().display());
  } else if (*tombstoned) {
    auto back = bring_back(context, path, document, *id, snapshot);
    if (!back) return std::unexpected(std::move(back.error()));
    if (!*back) {
      spdlog::debug("Skipping note registration because cloud tombstone exists note_id={} path={}", *id,
                    display_path(path));
      return id;
    }
  }

  const auto device_id = client.current_device_id();
  auto found = live_version(client, *id, snapshot);
  if (!found) {
    if (found.error().kind() != ErrorKind::NotFound) return std::unexpected(std::move(found.error()));
    if (!may_send_plain(context, *id)) return id;
    if (auto registered = register_note(context, path, document, *id, snapshot); !registered) {
      return std::unexpected(std::move(registered.error()));
    }
  }
  record_mapping(client, device_id, *id, path, snapshot);
  return id;
}

Result<void> sync_file_to_cloud(const SyncContext& context, const std::filesystem::path& path,
                                CloudSnapshot* snapshot) {
  auto document = read_and_parse_file(path);
  if (!document) return std::unexpected(std::move(document.error()));
  if (auto registered = ensure_note_registered(context, path, *document, snapshot); !registered) {
    return std::unexpected(std::move(registered.error()));
  }
  sync_parsed_file_to_cloud(context, path, *document, snapshot);
  return {};
}

void sync_parsed_file_to_cloud(const SyncContext& context, const std::filesystem::path& path,
                               const ParsedDocument& document, CloudSnapshot* snapshot) {
  auto id = document.marblewick_id();
  if (!id || left_alone(context, path, *id)) return;
  SupabaseClient& client = context.client;
  if (!sync_flag_of(document)) {
    settle_wait(context, *id);
    if (auto cleaned = cleanup_cloud_note_if_exists(client, *id, snapshot); !cleaned) {
      spdlog::warn("Failed to cleanup cloud copy for local-only note {}: {}", *id, cleaned.error().display());
    }
    return;
  }

  auto tombstoned = is_tombstoned(client, *id, snapshot);
  if (!tombstoned) {
    spdlog::warn("Failed to check tombstone status for {}: {}, proceeding with sync", *id,
                 tombstoned.error().display());
  } else if (*tombstoned) {
    settle_wait(context, *id);
    honor_tombstone(context, path, *id);
    return;
  }

  const std::string local_hash = security::compute_content_hash(frontmatter::body_below_metadata(document));
  bool upload = true;
  auto hash = cloud_hash(client, *id, snapshot);
  if (!hash) {
    spdlog::warn("Failed to fetch content hash for {}: {}, uploading content", *id, hash.error().display());
  } else if (*hash && **hash == local_hash) {
    spdlog::debug("Content hash unchanged, skipping upload note_id={}", *id);
    upload = false;
    settle_wait(context, *id);
    note_in_step(context, *id, local_hash, snapshot);
  }

  // Nothing to send, nothing to echo: an unchanged file costs no mark.
  if (!upload && snapshot != nullptr && labels_in_step(*snapshot, *id, document)) return;
  SyncingGuard guard(*id);
  if (upload && upload_content(context, path, document, *id, local_hash, snapshot) == Sent::waits) return;
  sync_metadata_to_cloud(client, *id, document, snapshot);
  guard.complete();
}

Result<void> cleanup_cloud_note_if_exists(supabase::SupabaseClient& client, const std::string& note_id,
                                          CloudSnapshot* snapshot) {
  if (auto found = live_version(client, note_id, snapshot); !found) {
    if (found.error().kind() != ErrorKind::NotFound) return std::unexpected(std::move(found.error()));
    spdlog::debug("Note {} not found in cloud, no cleanup needed", note_id);
    return {};
  }
  spdlog::info("Removing cloud copy of note {} (marked as sync: false)", note_id);
  SyncingGuard guard(note_id);
  if (auto removed = client.remove_note({.note_id = note_id}); !removed) {
    return std::unexpected(Error::daemon("failed to delete cloud copy of note: " + removed.error().display()));
  }
  guard.complete();
  if (snapshot != nullptr) {
    CloudNoteState state;
    if (auto known = snapshot->lookup(note_id); known && *known != nullptr) state = **known;
    state.tombstoned = true;
    snapshot->set_note(note_id, std::move(state));
  }
  return {};
}

}  // namespace mw::sync
