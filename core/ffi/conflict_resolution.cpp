// A conflict settled with the user's choice, where it lives. One this
// notebook holds is resolved here. Any other, while a client is connected,
// is resolved in the cloud, and the note's file and version here are
// brought to the cloud's result on a best-effort basis, so a local failure
// after the cloud accepted never fails the call. Without a client, or when
// the cloud refuses, the notebook answers for it (not found).
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "core/data/conflict.hpp"
#include "core/encryption/account_key.hpp"
#include "core/error/os_error.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/account_key.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/sealed_text.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"
#include "core/merge/auto_merge.hpp"
#include "core/merge/three_way_merge.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/notefiles/sealed_notes.hpp"
#include "core/security/safe_read.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/conflict_resolution.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/sync_base.hpp"

namespace mw::ffi::bodies {
namespace {

ConflictResolution core_resolution(FfiConflictResolution resolution) {
  switch (resolution) {
    case FfiConflictResolution::keepLocal:
      return ConflictResolution::KeepLocal;
    case FfiConflictResolution::keepRemote:
      return ConflictResolution::KeepRemote;
    case FfiConflictResolution::autoMerge:
      return ConflictResolution::AutoMerge;
  }
  return ConflictResolution::KeepLocal;
}

// What the cloud's resolution leaves for the notebook to follow.
struct CloudResolved {
  std::string note_id;
  ConflictResolution resolution = ConflictResolution::KeepLocal;
  std::int64_t new_version = 0;
  std::optional<std::string> text;  // none when the merge cannot be redone here
  // The conflict's two texts: this device's side (the local one unless
  // this device is the conflict's remote device), and the other.
  std::string own_text;
  std::string other_text;
  bool keeps_own = false;  // the resolution keeps this device's side
  bool sealed = false;     // contents still sealed: the vault is locked
};

// A sealed note's conflict, its sides opened with the key, so that the
// resolution is made here and sealed again: the cloud cannot merge what it
// cannot read, and no side is ever written to a file as it is sealed.
struct OpenedSides {
  ConflictInfo conflict;  // its three sides in plain text
};

FfiError unopened_side(std::string_view side) {
  return {FfiErrorKind::EncryptionError,
          "The conflict's " + std::string(side) + " text does not open with this device's key; it is left unresolved."};
}

// The sides opened; VaultLocked while no key is held, so that the
// resolution waits for the unlock.
std::expected<OpenedSides, FfiError> open_sides(const MarblewickCore& core, ConflictInfo conflict) {
  return core.with_key([&](const encryption::EncryptionKey* key) -> std::expected<OpenedSides, FfiError> {
    if (key == nullptr) return std::unexpected(FfiError::from(Error::vault_locked()));
    const std::pair<std::string*, std::string_view> sides[] = {
        {&conflict.base_content, "base"}, {&conflict.local_content, "local"}, {&conflict.remote_content, "remote"}};
    for (const auto& [content, name] : sides) {
      if (content->empty()) continue;
      auto opened = open_sealed_text(*key, *content);
      if (opened) {
        *content = std::move(*opened);
        continue;
      }
      // A side the account's seal has not reached yet is plain; one shaped
      // as a sealed text that does not open is another key's.
      if (cloud::looks_sealed(*content)) return std::unexpected(unopened_side(name));
    }
    return OpenedSides{.conflict = std::move(conflict)};
  });
}

// The resolved text of a sealed note, made here of the opened sides and
// sealed under the key with its keyed hash.
struct SealedResolution {
  std::string sealed;
  std::string content_hash;
};

std::expected<SealedResolution, FfiError> seal_resolution(const MarblewickCore& core, const ConflictInfo& opened,
                                                          ConflictResolution resolution) {
  auto resolved = merge::resolved_content(opened, resolution, supabase::reconstruct_with_local_frontmatter);
  if (!resolved) return std::unexpected(FfiError::from(resolved.error()));
  return core.with_key([&](const encryption::EncryptionKey* key) -> std::expected<SealedResolution, FfiError> {
    if (key == nullptr) return std::unexpected(FfiError::from(Error::vault_locked()));
    auto sealed = sealed_notes::seal_text(*key, *resolved);
    if (!sealed) return std::unexpected(FfiError::from(sealed.error()));
    return SealedResolution{.sealed = std::move(*sealed),
                            .content_hash = encryption::keyed_content_hash(*key, *resolved)};
  });
}

// The file's body as plain text: a sealed body opened with the held key.
std::string plain_body_of(const MarblewickCore& core, const ParsedDocument& document) {
  return core.with_key([&document](const encryption::EncryptionKey* key) {
    return key == nullptr ? document.body : decrypt_text_if_encrypted(*key, document.body);
  });
}

// What a cloud resolution replaces here, kept as snapshots of the note
// before it is sent: the side it sets aside, wherever it lived (in this
// device's file, or only in the conflict, the file already holding the
// other side; a merge sets aside this device's side), and the file's text
// where the resolved one would go over it. Where either cannot be kept,
// the resolution is refused.
std::expected<void, FfiError> keep_what_resolution_replaces(MarblewickCore& core, const CloudResolved& after) {
  auto kept = cloud::on_notebook(core, [&](local::LocalBackend& notebook) -> Result<void> {
    const auto device_id = notebook.db().current_device_id();
    if (!after.text || !device_id || after.sealed) return {};
    auto mapped = notebook.fetch_note_path({.device_id = *device_id, .note_id = after.note_id});
    if (!mapped || !*mapped) return {};
    const std::filesystem::path path(**mapped);
    if (!file_note::file_carries_note_id(path, after.note_id)) return {};
    auto current = security::read_to_string_no_follow(path);
    if (!current) return {};
    auto document = ParsedDocument::parse(*current);
    if (!document) return {};
    const auto body_in_file = [&current](std::string_view content) -> std::optional<std::string> {
      auto text = sync::text_with_cloud_body(*current, content);
      if (!text) return std::nullopt;
      auto parsed = ParsedDocument::parse(*text);
      return parsed ? std::optional<std::string>(std::move(parsed->body)) : std::nullopt;
    };
    const std::string saved = plain_body_of(core, *document);
    const std::string& replaced = after.keeps_own ? after.other_text : after.own_text;
    if (body_in_file(replaced) != saved && body_in_file(replaced) != body_in_file(*after.text)) {
      if (auto side = sync::text_with_cloud_body(*current, replaced)) {
        if (auto kept = local::keep_replaced_text(notebook, after.note_id, *side); !kept) return kept;
      }
    }
    if (body_in_file(*after.text) == saved) return {};
    return local::keep_replaced_text(notebook, after.note_id, *current);
  });
  // No notebook open: nothing here to keep.
  if (!kept) return {};
  if (!*kept) {
    spdlog::warn("Conflict resolution refused: a text it replaces could not be kept note_id={} error={}",
                 after.note_id, kept->error().display());
    return std::unexpected(FfiError::from(kept->error()));
  }
  return {};
}

// The cloud path; none when there is no client or the cloud refused (the
// notebook then resolves), else what the cloud's resolution left, with no
// record when it could not be read first. A sealed note's conflict is
// resolved with its sides opened here, or not at all: VaultLocked while
// the vault is locked, a side's failure to open as EncryptionError.
std::expected<std::optional<std::optional<CloudResolved>>, FfiError> resolve_in_cloud(MarblewickCore& core,
                                                                                      const std::string& conflict_id,
                                                                                      ConflictResolution resolution) {
  using Answer = std::optional<std::optional<CloudResolved>>;
  // The cloud lets only one of the conflict's two devices resolve it.
  const auto device_id = cloud::on_notebook(
      core, [](local::LocalBackend& notebook) { return notebook.db().current_device_id(); });
  std::optional<ConflictInfo> record;
  {
    const cloud::ClientTurn client(core);
    if (!client) return Answer();
    auto fetched = client->fetch_conflict({.conflict_id = conflict_id});
    if (fetched) {
      record = std::move(*fetched);
    } else {
      spdlog::warn("Failed to fetch conflict info before resolution error={}", fetched.error().display());
    }
  }
  // Sealed in the cloud, by the one answer the push and the share ask too.
  bool sealed = false;
  if (record) {
    auto answer = cloud::note_sealed_in_cloud(core, record->note_id);
    // A note this notebook does not hold: its sides tell.
    sealed = answer ? *answer : core.with_key([&](const encryption::EncryptionKey* key) {
      return key == nullptr || decrypt_text_if_encrypted(*key, record->local_content) != record->local_content;
    });
  }
  std::optional<OpenedSides> opened;
  std::optional<SealedResolution> written;
  if (sealed) {
    auto sides = open_sides(core, *record);
    if (!sides) {
      spdlog::warn("A sealed note's conflict waits for its key conflict_id={} error={}", conflict_id,
                   sides.error().display());
      return std::unexpected(std::move(sides.error()));
    }
    auto made = seal_resolution(core, sides->conflict, resolution);
    if (!made) return std::unexpected(std::move(made.error()));
    opened = std::move(*sides);
    written = std::move(*made);
  }
  // What the resolution leaves here, worked out before it is sent: what it
  // replaces here is kept in the note's history first, or nothing is sent.
  std::optional<CloudResolved> after;
  if (record) {
    ConflictInfo conflict = opened ? std::move(opened->conflict) : std::move(*record);
    after = CloudResolved{.note_id = conflict.note_id,
                          .resolution = resolution,
                          .new_version = conflict.remote_version == std::numeric_limits<std::int64_t>::max()
                                             ? conflict.remote_version
                                             : conflict.remote_version + 1};
    // A note the cloud keeps plain: a side that opens under the key is a
    // sealed text from before, opened; none is left sealed for the file.
    if (!opened) {
      after->sealed = core.with_key([&conflict](const encryption::EncryptionKey* key) {
        if (key == nullptr) return false;
        for (std::string* content : {&conflict.base_content, &conflict.local_content, &conflict.remote_content}) {
          *content = decrypt_text_if_encrypted(*key, *content);
        }
        return false;
      });
    }
    const std::optional<std::string> here = device_id ? *device_id : std::nullopt;
    const bool remote_here = here && conflict.remote_device_id == here && conflict.local_device_id != here;
    after->own_text = remote_here ? conflict.remote_content : conflict.local_content;
    after->other_text = remote_here ? conflict.local_content : conflict.remote_content;
    after->keeps_own = resolution == (remote_here ? ConflictResolution::KeepRemote : ConflictResolution::KeepLocal);
    switch (resolution) {
      case ConflictResolution::KeepLocal:
        after->text = conflict.local_content;
        break;
      case ConflictResolution::KeepRemote:
        after->text = conflict.remote_content;
        break;
      case ConflictResolution::AutoMerge:
        if (auto merged = merge::three_way_merge(conflict.base_content, conflict.local_content,
                                                 conflict.remote_content)) {
          after->text = std::move(*merged);
        } else {
          spdlog::warn("Auto-merge re-computation failed for local file write; next sync will correct note_id={}",
                       conflict.note_id);
        }
        break;
    }
    if (auto kept = keep_what_resolution_replaces(core, *after); !kept) return std::unexpected(std::move(kept.error()));
  }
  {
    const cloud::ClientTurn client(core);
    if (!client) return Answer();
    if (device_id) propagate_device_id(*device_id, *client);
    auto resolved = written ? client->resolve_conflict_with_text({.conflict_id = conflict_id, .resolution = resolution},
                                                                 written->sealed, written->content_hash)
                            : client->resolve_conflict({.conflict_id = conflict_id, .resolution = resolution});
    if (!resolved) {
      spdlog::warn("Failed to resolve conflict in Supabase, falling back to local error={}",
                   resolved.error().display());
      return Answer();
    }
  }
  return Answer(std::optional<CloudResolved>(std::move(after)));
}


// What the file keeps of the saves made here after the conflict: the body
// to write (none: the file stays as it is), and whether its present text
// must first go to a conflict copy.
struct LaterSaves {
  std::optional<std::string> body;
  bool copy_first = false;
};

// The file holds neither of the conflict's texts: this device saved again
// since. Keeping this device's side keeps those saves; keeping the other
// side, or a merge they cannot join, keeps them beside the note.
LaterSaves keep_later_saves(const CloudResolved& after, const std::string& saved) {
  if (after.keeps_own) return {};
  if (after.resolution == ConflictResolution::AutoMerge) {
    if (auto joined = merge::three_way_merge(after.own_text, saved, *after.text)) {
      return {.body = std::move(*joined), .copy_first = false};
    }
  }
  return {.body = after.text, .copy_first = true};
}

// The resolved text brought into this device's file of the note, under the
// file's own metadata block, never over text the resolution did not see:
// the replaced text is kept as a snapshot, and saves made since the
// conflict stay in the file or in a conflict copy beside it. Answers the
// hash of the body the cloud now holds when the file was dealt with.
std::optional<std::string> write_resolved_file(MarblewickCore& core, local::LocalBackend& notebook,
                                               const CloudResolved& after) {
  const auto device_id = notebook.db().current_device_id();
  if (!after.text || !device_id) return std::nullopt;
  auto mapped = notebook.fetch_note_path({.device_id = *device_id, .note_id = after.note_id});
  if (!mapped || !*mapped) return std::nullopt;
  const std::filesystem::path path(**mapped);
  if (after.sealed) {
    // Texts that could not be opened: the file keeps what it holds rather
    // than taking ciphertext as its text.
    spdlog::warn("Vault locked: resolved content of an encrypted note not written to its file note_id={}",
                 after.note_id);
    return std::nullopt;
  }
  if (!file_note::file_carries_note_id(path, after.note_id)) {
    sync::warn_not_carrying(path, after.note_id);
    return std::nullopt;
  }
  const auto fail = [&after](const Error& error) -> std::optional<std::string> {
    spdlog::warn("Failed to write resolved content to local file note_id={} error={}", after.note_id,
                 error.display());
    return std::nullopt;
  };
  auto current = security::read_to_string_no_follow(path);
  if (!current) return fail(current.error());
  auto document = ParsedDocument::parse(*current);
  if (!document) return fail(Error::daemon("failed to parse document: " + document.error().display()));
  // A side's body as the file would hold it, so that texts compare as the
  // file's body does (a text's own front matter dropped).
  const auto body_in_file = [&current](std::string_view content) -> std::optional<std::string> {
    auto text = sync::text_with_cloud_body(*current, content);
    if (!text) return std::nullopt;
    auto parsed = ParsedDocument::parse(*text);
    return parsed ? std::optional<std::string>(std::move(parsed->body)) : std::nullopt;
  };
  auto resolved_file = sync::text_with_cloud_body(*current, *after.text);
  if (!resolved_file) return fail(resolved_file.error());
  // What the file and the cloud hold alike once this is done.
  const std::optional<std::string> cloud_hash = sync::body_hash_of(*resolved_file);

  const std::string saved = plain_body_of(core, *document);
  // The side the resolution sets aside was kept before it was sent
  // (keep_what_resolution_replaces).
  LaterSaves kept{.body = after.text, .copy_first = false};
  if (body_in_file(after.own_text) != saved && body_in_file(after.other_text) != saved) {
    kept = keep_later_saves(after, saved);
    spdlog::info("Note changed here since its conflict; keeping those saves note_id={} path={}", after.note_id,
                 display_path(path));
  }
  if (!kept.body || body_in_file(*kept.body) == saved) return cloud_hash;

  auto text = sync::text_with_cloud_body(*current, *kept.body);
  if (!text) return fail(text.error());
  if (kept.copy_first) {
    auto copy = cleanup::write_conflict_copy_without_id(path, *current);
    if (!copy) return fail(copy.error());
    spdlog::info("Kept the note's later saves as a conflict copy note_id={} path={}", after.note_id,
                 display_path(*copy));
  }
  // The text written over is in the history first, or is not written over.
  if (auto kept_text = local::keep_replaced_text(notebook, after.note_id, *current); !kept_text) {
    return fail(kept_text.error());
  }
  core.record_written_path(path.string());
  // The notebook's keeper, as its saves': a text written into the file as
  // it is replaced becomes a copy the next save names.
  if (auto written = file_note::write_over_seen(path, *text, *current, notebook.db().writer_seam()); !written) {
    return fail(written.error());
  }
  return cloud_hash;
}

void follow_cloud_resolution(MarblewickCore& core, const CloudResolved& after) {
  // Without a notebook there is nothing here to bring along.
  (void)cloud::on_notebook(core, [&](local::LocalBackend& notebook) {
    const std::optional<std::string> body_hash = write_resolved_file(core, notebook, after);
    auto set = local::set_note_version_number(notebook, after.note_id, after.new_version);
    if (!set) {
      spdlog::warn("First attempt to set version after conflict resolution failed, retrying note_id={} new_version={} "
                   "error={}",
                   after.note_id, after.new_version, set.error().display());
      set = local::set_note_version_number(notebook, after.note_id, after.new_version);
      if (!set) {
        spdlog::error("Retry also failed — local version may be stale note_id={} new_version={} error={}",
                      after.note_id, after.new_version, set.error().display());
      }
    }
    // The file and the cloud now agree: the next push of the note starts
    // from this version and this body.
    if (body_hash) cloud::record_note_sync_base(core, after.note_id, after.new_version, *body_hash);
  });
}

// Resolved where it lives: a conflict this notebook holds here, whether a
// client is connected or not; any other in the cloud.
std::expected<void, FfiError> resolve(MarblewickCore& core, const std::string& conflict_id,
                                      FfiConflictResolution choice) {
  const ConflictResolution resolution = core_resolution(choice);
  const auto resolve_here = [&](local::LocalBackend& notebook) -> std::expected<void, FfiError> {
    if (auto resolved = notebook.resolve_conflict({.conflict_id = conflict_id, .resolution = resolution}); !resolved) {
      return std::unexpected(FfiError::from(resolved.error()));
    }
    return {};
  };
  auto here = cloud::on_notebook(core, [&](local::LocalBackend& notebook) -> std::optional<std::expected<void, FfiError>> {
    auto conflict = notebook.fetch_conflict({.conflict_id = conflict_id});
    if (!conflict) return std::nullopt;
    // This device's side, unless it is the one kept, is set aside; kept as
    // a version like the text a cloud resolution replaces, before anything
    // is resolved, or nothing is.
    const std::string& replaced =
        resolution == ConflictResolution::KeepLocal ? conflict->remote_content : conflict->local_content;
    if (!conflict->resolved && conflict->local_content != conflict->remote_content) {
      if (auto kept = local::keep_replaced_text(notebook, conflict->note_id, replaced); !kept) {
        spdlog::warn("Conflict resolution refused: the text it sets aside could not be kept note_id={} error={}",
                     conflict->note_id, kept.error().display());
        return std::expected<void, FfiError>(std::unexpected(FfiError::from(kept.error())));
      }
    }
    return resolve_here(notebook);
  });
  if (here && *here) return std::move(**here);
  auto in_cloud = resolve_in_cloud(core, conflict_id, resolution);
  if (!in_cloud) return std::unexpected(std::move(in_cloud.error()));
  if (*in_cloud) {
    if (**in_cloud) follow_cloud_resolution(core, ***in_cloud);
    return {};
  }
  return cloud::on_notebook(core, resolve_here);
}

}  // namespace

std::shared_ptr<CoreFuture> resolve_conflict(const std::shared_ptr<MarblewickCore>& core, std::string conflict_id,
                                             FfiConflictResolution resolution) {
  return CoreFuture::make(worker_pool(), [core, conflict_id = std::move(conflict_id), resolution] {
    return outcome_of(resolve(*core, conflict_id, resolution));
  });
}

}  // namespace mw::ffi::bodies
