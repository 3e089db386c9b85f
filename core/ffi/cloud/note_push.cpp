// One note pushed to the cloud, and a note's deletion told to it. The push
// takes the client and the notebook one at a time (core/ffi/cloud/frame.hpp)
// and sends, as the expected version, the cloud version this device last had
// in step with the cloud (its sync base, shared with the daemon), so that a
// device which missed nothing never conflicts with itself.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/encryption/account_key.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/account_key.hpp"
#include "core/ffi/cloud/account_marks.hpp"
#include "core/ffi/cloud/account_seal.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/locked_notes.hpp"
#include "core/ffi/cloud/metadata_base.hpp"
#include "core/ffi/cloud/pending_versions.hpp"
#include "core/ffi/cloud/root_markers.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/sealed_text.hpp"
#include "core/local/local_notebook.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/sealed_notes.hpp"
#include "core/security/integrity.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/sync_base.hpp"

namespace mw::ffi::bodies {
namespace {

constexpr std::size_t note_push_max_body = 10485760;

// What the push reads of the notebook, in one turn on it.
struct NotePushLocal {
  Note note;
  std::string text;  // the file as stored: sealed for a note marked encrypted
  std::optional<std::string> device_id;
  std::optional<std::string> local_path;
  std::string local_root;
};

// What goes up: the body without its metadata block, perhaps sealed; the
// hash the cloud keeps of it, which peers compare whatever the upload is
// (of a sealed body, the key's hash, which only holders of the key can
// make); and the plain hash of the body, this device's sync base.
struct NotePushUpload {
  std::string text;
  std::string cloud_hash;
  std::string body_hash;
  bool encrypted = false;
};

// None when the note's metadata switches sync off.
std::expected<std::optional<NotePushLocal>, FfiError> read_note_for_push(MarblewickCore& core,
                                                                         local::LocalBackend& notebook,
                                                                         const std::string& note_id) {
  // A flag that cannot be read counts as on.
  if (auto sync = notebook.get_note_sync({.note_id = note_id}); sync && !*sync) {
    spdlog::debug("sync_note_to_cloud: Note has sync=false, skipping note_id={}", note_id);
    return std::nullopt;
  }
  cloud::reconcile_pending_version(core, notebook, note_id);
  // A sealed cloud note held locked here has no text of this device's, or
  // one that waits for the key.
  if (auto row = local::fetch_note(notebook, note_id); row && cloud::is_locked_note(notebook, *row)) {
    spdlog::debug("sync_note_to_cloud: Note is held locked without its key, skipping note_id={}", note_id);
    return std::nullopt;
  }

  auto found = local::fetch_note_and_content(notebook, note_id);
  if (!found) return std::unexpected(FfiError::from(found.error()));
  NotePushLocal local{.note = std::move(found->note),
                      .text = std::move(found->content),
                      .device_id = notebook.db().current_device_id(),
                      .local_path = std::nullopt,
                      .local_root = notebook.db().root_id()};
  if (local.device_id) {
    if (auto path = notebook.fetch_note_path({.device_id = *local.device_id, .note_id = note_id}); path) {
      local.local_path = std::move(*path);
    }
  }
  return local;
}

// The plain text (a sealed file opened first: a ciphertext is never hashed
// nor sealed again), its body and hash, the size check, and the seal while
// the vault is open. None for a sealed note while the vault is locked.
// None too for any note while no key is held on an account that has one,
// or while the key held is not the account's (`account`): it waits for
// the account's key, so that nothing goes up plain or sealed under another.
// A body that holds a text sealed under the key held here is refused: a
// ciphertext never goes up as a note's text. A note a team reads
// (`team_reads`) goes up plain, for the team, under the key too.
std::expected<std::optional<NotePushUpload>, FfiError> prepare_note_upload(const MarblewickCore& core,
                                                                           const NotePushLocal& local,
                                                                           cloud::AccountKey account,
                                                                           bool team_reads) {
  using Prepared = std::expected<std::optional<NotePushUpload>, FfiError>;
  const Note& note = local.note;
  return core.with_key([&](const encryption::EncryptionKey* key) -> Prepared {
    std::string plain;
    if (account == cloud::AccountKey::other) {
      spdlog::warn("sync_note_to_cloud: The key held here is not the account's; nothing is sent under it note_id={}",
                   note.id);
      return std::nullopt;
    }
    if (key == nullptr && cloud::is_keyed(account)) {
      spdlog::info(
          "sync_note_to_cloud: The account's notes are sealed and no key is held; the note waits for it note_id={}",
          note.id);
      return std::nullopt;
    }
    if (note.is_encrypted) {
      if (key == nullptr) {
        spdlog::debug("sync_note_to_cloud: Note is encrypted but vault is locked, skipping note_id={} note_name={}",
                      note.id, note.name);
        return std::nullopt;
      }
      auto opened = open_sealed_text(*key, local.text);
      if (!opened) return std::unexpected(std::move(opened.error()));
      plain = std::move(*opened);
    } else {
      plain = key != nullptr ? decrypt_text_if_encrypted(*key, local.text) : local.text;
    }

    auto document = ParsedDocument::parse(plain);
    std::string body = document ? frontmatter::body_below_metadata(*document) : plain;
    if (body.size() > note_push_max_body) {
      spdlog::warn("sync_note_to_cloud: Content exceeds size limit, skipping note_id={} content_size={} max_size={}",
                   note.id, body.size(), note_push_max_body);
      return std::unexpected(
          FfiError{FfiErrorKind::InvalidInput, "Note content too large to sync: " + std::to_string(body.size()) +
                                                   " bytes (max " + std::to_string(note_push_max_body) + " bytes)"});
    }
    if (key != nullptr && cloud::holds_sealed_text(*key, body)) {
      spdlog::warn("sync_note_to_cloud: The note's text holds a sealed text of this account; not sent note_id={}",
                   note.id);
      return std::unexpected(FfiError{FfiErrorKind::EncryptionError, std::string(cloud::sealed_text_refusal)});
    }
    // The daemon hashes the same body, so its bases and this hash agree.
    auto hash = sync::body_hash_of(plain);
    NotePushUpload upload{
        .text = {}, .cloud_hash = {}, .body_hash = hash ? std::move(*hash) : security::compute_content_hash(body)};
    if (key == nullptr || team_reads) {
      upload.cloud_hash = upload.body_hash;
      upload.text = std::move(body);
      return upload;
    }
    auto sealed = sealed_notes::seal_text(*key, body);
    if (!sealed) return std::unexpected(FfiError::from(sealed.error()));
    upload.cloud_hash = encryption::keyed_content_hash(*key, body);
    upload.text = std::move(*sealed);
    upload.encrypted = true;
    return upload;
  });
}

// The base the expected version comes from; none when the note has none or
// the bases cannot be read.
std::optional<sync::SyncBase> note_sync_base(MarblewickCore& core, const std::string& note_id) {
  auto bases = core.sync_bases();
  if (!bases) {
    spdlog::warn("Failed to open sync bases (sync continues) note_id={} error={}", note_id, bases.error().display());
    return std::nullopt;
  }
  auto base = (*bases)->base_of(note_id);
  if (!base) {
    spdlog::warn("Failed to read sync base (sync continues) note_id={} error={}", note_id, base.error().display());
    return std::nullopt;
  }
  return *base;
}

// Whether the cloud row was created by this push and whether it is marked
// sealed.
struct NoteCloudRow {
  bool created = false;
  bool sealed = false;
};

// Why the push sends nothing: the cloud row is a tombstone, or holds
// ciphertext that this plain upload would replace.
enum class RowRefusal { tombstoned, sealed_without_key };

std::expected<NoteCloudRow, RowRefusal> prepare_cloud_row(supabase::SupabaseClient& client, const Note& note,
                                                          const NotePushUpload& upload) {
  if (auto tombstoned = client.is_note_tombstoned(note.id); tombstoned && *tombstoned) {
    spdlog::info("Note is tombstoned in cloud, skipping sync to prevent resurrection note_id={}", note.id);
    return std::unexpected(RowRefusal::tombstoned);
  }
  NoteCloudRow row;
  auto state = client.fetch_note_upload_state(note.id);
  const bool missing = !state && state.error().kind() == ErrorKind::NotFound;
  if (state && state->is_encrypted && !upload.encrypted) {
    spdlog::warn(
        "sync_note_to_cloud: Cloud copy is encrypted and the vault is locked, skipping so that plain text never "
        "replaces it; the text saved here waits for the key note_id={}",
        note.id);
    return std::unexpected(RowRefusal::sealed_without_key);
  }
  if (state) {
    row.sealed = state->is_encrypted;
    return row;
  }
  const ops::AddNoteWithId insert{.note_id = note.id,
                                  .directory_id = client.root_id(),
                                  .name = note.name,
                                  .origin = note.origin,
                                  .sort_order = note.sort_order};
  // Sealed from its first row: a row first marked plain would show its
  // ciphertext as text to every device until the mark came.
  auto added = upload.encrypted ? client.add_sealed_note_with_id(insert, sealed_notes::sealed_encryption_version)
                                : client.add_note_with_id(insert);
  if (!added) {
    spdlog::debug("Note creation skipped (may already exist from another device) note_id={} error={}", note.id,
                  added.error().display());
    return row;
  }
  spdlog::info("Created note in Supabase note_id={} note_name={}", note.id, note.name);
  row.sealed = added->is_encrypted;
  // A check that failed proves nothing: the row may have been there all
  // along, at a version above 1, and claiming it new would conflict.
  row.created = missing;
  return row;
}

// How the content phase ended.
struct NoteContentPushed {
  bool hash_matched = false;
  std::optional<std::int64_t> cloud_version;  // the version now in step
};

std::expected<std::variant<NoteContentPushed, FfiConflictInfo>, FfiError> push_note_content(
    MarblewickCore& core, supabase::SupabaseClient& client, const Note& note, const NotePushUpload& upload,
    const NoteCloudRow& row, const std::optional<sync::SyncBase>& base) {
  // A sealed upload over a row marked plain: the row's own text is sealed
  // in place first, so that the version it leaves behind is sealed too and
  // the row never holds ciphertext that reads as plain text.
  if (upload.encrypted && !row.sealed) {
    if (auto sealed = cloud::seal_note_row_in_place(core, client, note.id); !sealed) {
      spdlog::warn("Failed to seal the cloud's text of the note note_id={} error={}", note.id,
                   sealed.error().display());
      return std::unexpected(std::move(sealed.error()));
    }
  }
  if (!row.created) {
    if (auto hash = client.fetch_note_content_hash(note.id); hash && *hash && **hash == upload.cloud_hash) {
      spdlog::debug("Content hash matches cloud — skipping content push note_id={}", note.id);
      NoteContentPushed matched{.hash_matched = true, .cloud_version = std::nullopt};
      if (auto version = client.fetch_note_version_number({.note_id = note.id})) matched.cloud_version = *version;
      return matched;
    }
  }
  const std::int64_t expected = row.created ? 1 : base ? base->cloud_version : note.version_number;
  auto updated = client.update_note_content_versioned(
      {.note_id = note.id, .content = upload.text, .expected_version = expected, .content_hash = upload.cloud_hash});
  if (!updated) {
    return std::unexpected(FfiError{FfiErrorKind::NetworkError,
                                    "Failed to update note content in Supabase: " + updated.error().display()});
  }
  if (auto* conflict = std::get_if<UpdateResult::Conflict>(&updated->outcome)) {
    spdlog::warn("Conflict detected during sync note_id={} local_version={}", note.id, note.version_number);
    FfiConflictInfo record = to_ffi(std::move(conflict->conflict));
    record.location = FfiConflictLocation::Cloud;
    return record;
  }
  const std::int64_t new_version = std::get<UpdateResult::Success>(updated->outcome).new_version;
  spdlog::debug("Note content updated successfully note_id={} old_version={} new_version={}", note.id,
                note.version_number, new_version);
  return NoteContentPushed{.hash_matched = false, .cloud_version = new_version};
}

// The local version brought to the cloud's, once the client is let go.
void align_local_version(MarblewickCore& core, const Note& note, const NoteContentPushed& pushed) {
  if (!pushed.cloud_version) return;
  const std::int64_t version = *pushed.cloud_version;
  // An empty slot sets nothing and schedules nothing.
  (void)cloud::on_notebook(core, [&](local::LocalBackend& notebook) {
    if (!pushed.hash_matched) {
      cloud::set_local_version_or_schedule(core, notebook, note.id, version);
      return;
    }
    // A cloud that already held this text says nothing newer than the
    // notebook: its version only ever raises the local one.
    const auto current = local::fetch_note(notebook, note.id);
    if (version <= (current ? current->version_number : note.version_number)) return;
    if (auto set = local::set_note_version_number(notebook, note.id, version); !set) {
      spdlog::warn("Failed to align local version after hash match note_id={} error={}", note.id,
                   set.error().display());
    }
  });
}

// Name, alias, directory and pin, each only when it changed here since
// this device's base (every one without a base): a value this device did
// not change may be older than the cloud's. Each failure only logged; true
// when none failed.
bool push_note_metadata(supabase::SupabaseClient& client, const NotePushLocal& local,
                        const std::optional<cloud::NoteMetadata>& base) {
  const Note& note = local.note;
  const cloud::NoteMetadata mine = cloud::local_note_metadata(note);
  const auto of_base = [&]<class T>(T cloud::NoteMetadata::*field) {
    return base ? std::optional<T>((*base).*field) : std::optional<T>();
  };
  bool all_sent = true;
  if (cloud::sends_local_value(mine.name, of_base(&cloud::NoteMetadata::name))) {
    if (auto renamed = client.rename_note({.note_id = note.id, .name = note.name}); !renamed) {
      all_sent = false;
      spdlog::warn("Failed to sync note name to Supabase (sync continues) note_id={} error={}", note.id,
                   renamed.error().display());
    }
  }
  if (cloud::sends_local_value(mine.alias, of_base(&cloud::NoteMetadata::alias))) {
    if (auto aliased = client.update_note_alias({.note_id = note.id, .alias = note.alias}); !aliased) {
      all_sent = false;
      spdlog::warn("Failed to sync note alias to Supabase (sync continues) note_id={} error={}", note.id,
                   aliased.error().display());
    }
  }
  if (cloud::sends_local_value(mine.directory_id, of_base(&cloud::NoteMetadata::directory_id))) {
    const std::string directory = cloud::cloud_parent_of(note.directory_id, local.local_root, client.root_id());
    if (auto moved = client.move_note({.note_id = note.id, .directory_id = directory}); !moved) {
      all_sent = false;
      spdlog::warn("Failed to sync note directory to Supabase (sync continues) note_id={} error={}", note.id,
                   moved.error().display());
    }
  }
  if (cloud::sends_local_value(mine.is_pinned, of_base(&cloud::NoteMetadata::is_pinned))) {
    if (auto pinned = client.set_note_pin(note.id, note.is_pinned); !pinned) {
      all_sent = false;
      spdlog::warn("Failed to sync note pin state to Supabase (sync continues) note_id={} is_pinned={} error={}",
                   note.id, note.is_pinned, pinned.error().display());
    }
  }
  if (local.device_id && local.local_path) {
    cloud::push_note_mapping(client,
                             {.device_id = *local.device_id, .note_id = note.id, .local_path = *local.local_path});
  }
  return all_sent;
}

std::expected<FfiSyncResult, FfiError> push_note(MarblewickCore& core, const std::string& note_id) {
  const cloud::NotePushTurn turn(core, note_id);
  {
    const cloud::ClientTurn client(core);
    if (!client) {
      spdlog::debug("sync_note_to_cloud: Supabase not connected, skipping");
      return cloud::sync_skipped();
    }
  }

  // Written or held under another account: it stays here, never sent to
  // this one.
  const auto account_id = cloud::signed_in_account(core);
  if (!account_id) return cloud::sync_skipped();
  auto ours = cloud::on_notebook(core, [&](local::LocalBackend& notebook) -> std::expected<bool, FfiError> {
    auto claimed = cloud::claim_note(notebook, note_id, *account_id);
    if (!claimed) return std::unexpected(FfiError::from(claimed.error()));
    return *claimed;
  });
  if (!ours) return std::unexpected(std::move(ours.error()));
  if (!*ours) {
    spdlog::info("sync_note_to_cloud: The note belongs to another account; it stays on this device note_id={}",
                 note_id);
    return cloud::sync_skipped();
  }

  auto read = cloud::on_notebook(
      core, [&](local::LocalBackend& notebook) { return read_note_for_push(core, notebook, note_id); });
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return cloud::sync_skipped();
  const NotePushLocal& local = **read;
  const Note& note = local.note;

  cloud::AccountKey account = cloud::AccountKey::unknown;
  bool team_reads = false;
  {
    auto client = cloud::retake_client(core);
    if (!client) return std::unexpected(std::move(client.error()));
    auto state = cloud::account_key_state(core, **client);
    if (!state) return std::unexpected(std::move(state.error()));
    account = *state;
    // Where it would be sealed: a note a team reads stays readable to it,
    // unless it is sealed here (the one answer calls it sealed then).
    if (account == cloud::AccountKey::held && cloud::holds_key(core) && !note.is_encrypted) {
      auto team = cloud::stays_readable_to_team(**client, note.id);
      if (!team) return std::unexpected(std::move(team.error()));
      team_reads = *team;
    }
  }
  auto upload = prepare_note_upload(core, local, account, team_reads);
  if (!upload) return std::unexpected(std::move(upload.error()));
  if (!*upload) return cloud::sync_skipped();
  const auto base = note_sync_base(core, note.id);
  const auto metadata_base = cloud::note_metadata_base(core, note.id);

  NoteContentPushed pushed;
  std::optional<RowRefusal> refusal;
  std::optional<std::expected<std::variant<NoteContentPushed, FfiConflictInfo>, FfiError>> content;
  bool seals_plain_row = false;
  {
    auto client = cloud::retake_client(core);
    if (!client) return std::unexpected(std::move(client.error()));
    propagate_device_id(local.device_id, **client);
    auto row = prepare_cloud_row(**client, note, **upload);
    if (!row) {
      refusal = row.error();
    } else {
      seals_plain_row = (*upload)->encrypted && !row->sealed;
      content = push_note_content(core, **client, note, **upload, *row, base);
    }
  }
  // The plain pushes before left versions and conflicts: the next pass
  // seals them, as it would have at a set-up.
  if (seals_plain_row) {
    auto marked = cloud::on_notebook(core, cloud::mark_history_seal_pending);
    if (marked && !*marked) {
      spdlog::warn("Failed to mark the note's plain history for its seal note_id={} error={}", note.id,
                   marked->error().display());
    }
  }
  if (content) {
    if (!*content) return std::unexpected(std::move(content->error()));
    if (auto* conflict = std::get_if<FfiConflictInfo>(&**content)) {
      return FfiSyncResult{FfiSyncResult::Conflict{std::move(*conflict)}};
    }
    pushed = std::get<NoteContentPushed>(**content);
  }
  if (refusal) {
    // Sealed elsewhere since this file's text: held locked until the key is
    // here, so that it is neither shown as the note nor pushed again.
    if (*refusal == RowRefusal::sealed_without_key) {
      auto held = cloud::on_notebook(
          core, [&](local::LocalBackend& notebook) { return cloud::hold_sealed_elsewhere(core, notebook, note.id); });
      if (held && !*held) {
        spdlog::warn("Failed to hold a note sealed elsewhere as locked note_id={} error={}", note.id,
                     held->error().display());
      }
    }
    return cloud::sync_skipped();
  }
  if (pushed.cloud_version) cloud::record_note_sync_base(core, note.id, *pushed.cloud_version, (*upload)->body_hash);
  align_local_version(core, note, pushed);

  bool metadata_sent = false;
  {
    auto client = cloud::retake_client(core);
    if (!client) return std::unexpected(std::move(client.error()));
    metadata_sent = push_note_metadata(**client, local, metadata_base);
  }
  // A refused field keeps the old base, so the next push sends it again.
  if (metadata_sent && metadata_base != cloud::local_note_metadata(note)) {
    cloud::record_note_metadata_base(core, note.id, cloud::local_note_metadata(note));
  }
  // What went up: the text only when the cloud did not hold it already.
  spdlog::info("Synced note to Supabase note_id={} encrypted={} content_sent={}", note.id, (*upload)->encrypted,
               !pushed.hash_matched);
  return cloud::sync_success();
}

}  // namespace

std::shared_ptr<CoreFuture> sync_note_to_cloud(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return CoreFuture::make(worker_pool(),
                          [core, note_id = std::move(note_id)] { return outcome_of(push_note(*core, note_id)); });
}

std::shared_ptr<CoreFuture> sync_note_deletion_to_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                        std::string note_id) {
  return CoreFuture::make(worker_pool(), [core, note_id = std::move(note_id)] {
    return outcome_of(cloud::push_deletion(*core, "note", note_id, &supabase::SupabaseClient::soft_delete_note));
  });
}

}  // namespace mw::ffi::bodies

namespace mw::ffi::cloud {

void record_note_sync_base(MarblewickCore& core, const std::string& note_id, std::int64_t version,
                           const std::string& body_hash) {
  auto bases = core.sync_bases();
  Result<void> recorded = bases ? (*bases)->record(note_id, {.cloud_version = version, .body_hash = body_hash})
                                : Result<void>(std::unexpected(std::move(bases.error())));
  if (!recorded) {
    spdlog::warn("Failed to record sync base (sync continues) note_id={} error={}", note_id,
                 recorded.error().display());
  }
}

std::expected<FfiSyncResult, FfiError> push_note(MarblewickCore& core, const std::string& note_id) {
  return bodies::push_note(core, note_id);
}

void push_note_mapping(supabase::SupabaseClient& client, const ops::SetNotePath& mapping) {
  auto mapped = client.set_note_path(mapping);
  if (mapped) return;
  spdlog::debug("First attempt to sync device mapping failed, retrying note_id={} error={}", mapping.note_id,
                mapped.error().display());
  if (auto again = client.set_note_path(mapping); !again) {
    spdlog::warn("Failed to sync device mapping after retry (will retry on next sync) note_id={} device_id={} error={}",
                 mapping.note_id, mapping.device_id, again.error().display());
  }
}

}  // namespace mw::ffi::cloud
