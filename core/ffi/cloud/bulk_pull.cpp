// The whole cloud notebook brought down in one call: the cloud's folders
// made here (their newer names and parents taken), notes this device has no
// record of materialised, notes whose local version lags caught up where
// the file holds nothing the cloud has not seen, and notes the cloud deleted
// removed. No conflict is made: a file edited since its last sync keeps its
// text, so that its next push meets the cloud's version as a conflict.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/cloud_body.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/locked_notes.hpp"
#include "core/ffi/cloud/materialize.hpp"
#include "core/ffi/cloud/metadata_base.hpp"
#include "core/ffi/cloud/root_markers.hpp"
#include "core/ffi/cloud/stripped_files.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/realtime/realtime.hpp"
#include "core/local/local_notebook.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/base64.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/allowed_roots.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/sync_base.hpp"

namespace mw::ffi::cloud {
namespace {

namespace fs = std::filesystem;

// What the run reads of the cloud before it changes anything here.
struct CloudPullListing {
  std::string cloud_root;
  std::vector<Directory> directories;  // each before those below it
  std::vector<Note> notes;
};

// What the run keeps while it works through the listing.
struct PullRun {
  MarblewickCore& core;
  std::string cloud_root;
  std::string local_root;
  // Where a catch-up may write: the notes folder and the configured roots.
  // A file's own mapping is no root here: it is the thing being checked.
  std::vector<fs::path> allowed_roots;
  FfiSyncAllResult result;
};

FfiError pull_disconnected() { return {FfiErrorKind::NetworkError, "Supabase disconnected"}; }
FfiError disconnected_during_pull() { return {FfiErrorKind::NetworkError, "Supabase disconnected during pull"}; }

// The ids of what the cloud deleted, as `list` reads them under one turn of
// the client. A listing that fails is logged and answers none: they are left
// for the next pull.
template <class List>
std::expected<std::vector<std::string>, FfiError> deleted_in_cloud(PullRun& run, std::string_view what, List list) {
  const ClientTurn client(run.core);
  if (!client) return std::unexpected(disconnected_during_pull());
  auto ids = list(*client);
  if (!ids) {
    spdlog::warn("Failed to list {} deleted in cloud (left for the next pull) error={}", what, ids.error().display());
    return std::vector<std::string>{};
  }
  return std::move(*ids);
}

std::expected<CloudPullListing, FfiError> read_cloud_listing(MarblewickCore& core) {
  CloudPullListing listing;
  {
    const ClientTurn client(core);
    if (!client) return std::unexpected(pull_disconnected());
    listing.cloud_root = client->root_id();
    auto directories = map_cloud_directories_for_pull(*client, listing.cloud_root);
    if (!directories) return std::unexpected(std::move(directories.error()));
    listing.directories = std::move(*directories);
  }
  const ClientTurn client(core);
  if (!client) return std::unexpected(pull_disconnected());
  auto notes = client->fetch_all_notes();
  if (!notes) {
    return std::unexpected(
        FfiError{FfiErrorKind::NetworkError, "Failed to fetch notes from Supabase: " + notes.error().display()});
  }
  listing.notes = std::move(*notes);
  return listing;
}

// ---- the directory pass ----

// The cloud's name of a directory here, where the cloud renamed it since
// this device's base and this device did not (without a base: where the
// cloud's row is the later). True when renamed.
Result<bool> take_directory_name(local::LocalBackend& notebook, const Directory& cloud, const Directory& local,
                                 const std::optional<DirectoryMetadata>& base) {
  const auto base_name = base ? std::optional<std::string>(base->name) : std::nullopt;
  if (!takes_cloud_value(local.name, cloud.name, base_name, cloud_written_later(cloud.updated_at, local.updated_at))) {
    return false;
  }
  auto renamed = notebook.rename_directory({.directory_id = cloud.id, .name = cloud.name});
  if (!renamed) return std::unexpected(std::move(renamed.error()));
  spdlog::info("Took the cloud's directory name directory_id={} old_name={} new_name={}", cloud.id, local.name,
               cloud.name);
  return true;
}

// The cloud's parent of a directory here, where the cloud moved it since
// this device's base and this device did not (without a base: where the
// cloud's row is the later), and the parent is here. True when moved.
Result<bool> take_directory_parent(local::LocalBackend& notebook, const Directory& cloud, const std::string& placed,
                                   const std::string& cloud_parent, const std::optional<DirectoryMetadata>& base,
                                   bool cloud_later, const std::string& local_root) {
  const auto base_parent = base ? std::optional<std::string>(base->parent_id) : std::nullopt;
  if (!takes_cloud_value(placed, cloud_parent, base_parent, cloud_later)) return false;
  if (cloud_parent != local_root && !notebook.fetch_directory({.directory_id = cloud_parent})) return false;
  auto moved = notebook.move_directory({.directory_id = cloud.id, .parent_id = cloud_parent});
  if (!moved) return std::unexpected(std::move(moved.error()));
  spdlog::info("Took the cloud's directory parent directory_id={} old_parent={} new_parent={}", cloud.id, placed,
               cloud_parent);
  return true;
}

// Synced when made here, renamed or moved; none when the directory was
// already in place.
std::expected<std::optional<Result<void>>, FfiError> pull_directory(PullRun& run, const Directory& directory) {
  return on_notebook(run.core, [&](local::LocalBackend& notebook) -> std::optional<Result<void>> {
    auto local = notebook.fetch_directory({.directory_id = directory.id});
    const std::string cloud_parent = local_parent_of(directory.parent_id, run.cloud_root, run.local_root);
    if (!local) {
      auto added = local::add_directory_with_id(notebook, directory.id, cloud_parent, directory.name);
      if (!added) return Result<void>(std::unexpected(std::move(added.error())));
      record_directory_metadata_base(run.core, directory.id, {.name = directory.name, .parent_id = cloud_parent});
      return Result<void>();
    }
    const auto base = directory_metadata_base(run.core, directory.id);
    const bool cloud_later = cloud_written_later(directory.updated_at, local->updated_at);
    auto renamed = take_directory_name(notebook, directory, *local, base);
    const std::string name = renamed && *renamed ? directory.name : local->name;
    // A local parent that names the cloud's root is put under the local one.
    const std::string placed = local_parent_of(local->parent_id, run.cloud_root, run.local_root);
    auto moved =
        take_directory_parent(notebook, directory, placed, cloud_parent, base, cloud_later, run.local_root);
    const std::string parent = moved && *moved ? cloud_parent : placed;
    const DirectoryMetadata next{
        .name = base_after_pull(name, directory.name, base ? std::optional<std::string>(base->name) : std::nullopt),
        .parent_id = base_after_pull(parent, cloud_parent,
                                     base ? std::optional<std::string>(base->parent_id) : std::nullopt)};
    if (base != next) record_directory_metadata_base(run.core, directory.id, next);
    if (!renamed) return Result<void>(std::unexpected(std::move(renamed.error())));
    if (!moved) return Result<void>(std::unexpected(std::move(moved.error())));
    if (!*moved && placed != local->parent_id) {
      spdlog::info("Repairing directory parent_id directory_id={} old_parent={} new_parent={}", directory.id,
                   local->parent_id, placed);
      if (auto repaired = notebook.move_directory({.directory_id = directory.id, .parent_id = placed}); !repaired) {
        return Result<void>(std::unexpected(std::move(repaired.error())));
      }
      return Result<void>();
    }
    if (!*renamed && !*moved) return std::nullopt;
    return Result<void>();
  });
}

std::expected<void, FfiError> pull_directories(PullRun& run, const std::vector<Directory>& directories) {
  for (const Directory& directory : directories) {
    auto pulled = pull_directory(run, directory);
    if (!pulled) return std::unexpected(std::move(pulled.error()));
    if (!*pulled) continue;
    if (!**pulled) {
      const std::string error = (*pulled)->error().display();
      run.result.errors.push_back(directory_error_line(directory.name, error));
      spdlog::warn("Failed to sync directory directory_id={} error={}", directory.id, error);
      continue;
    }
    add_saturating(run.result.directories_synced);
    spdlog::debug("Synced directory from cloud directory_id={} name={}", directory.id, directory.name);
  }
  return {};
}

// ---- the note pass ----

void note_failed(PullRun& run, const Note& note, std::string_view detail) {
  add_saturating(run.result.failed);
  run.result.errors.push_back(note_error_line(note.name, note.id, detail));
}

// The plain markdown of the cloud note; none when the note is done with
// (counted) or the client went away meanwhile (the error). `other_key`, when
// given, is set when the key held here does not open the sealed text.
std::expected<std::optional<std::string>, FfiError> prepare_pulled_content(PullRun& run, const Note& note,
                                                                           bool* other_key = nullptr) {
  std::string content;
  {
    const ClientTurn client(run.core);
    if (!client) return std::unexpected(disconnected_during_pull());
    auto fetched = client->fetch_note_content({.note_id = note.id});
    if (!fetched) {
      const std::string error = fetched.error().display();
      note_failed(run, note, "Failed to fetch content: " + error);
      spdlog::warn("Failed to fetch note content note_id={} error={}", note.id, error);
      return std::nullopt;
    }
    content = std::move(*fetched);
  }
  if (!note.is_encrypted) return content;
  if (content.empty()) {
    spdlog::warn("Note marked as encrypted but content is empty - treating as unencrypted note_id={}", note.id);
    return content;
  }
  return run.core.with_key([&](const encryption::EncryptionKey* key) -> std::optional<std::string> {
    if (key == nullptr) {
      add_saturating(run.result.skipped);
      add_saturating(run.result.encrypted_skipped_vault_locked);
      return std::nullopt;
    }
    auto sealed = security::base64_decode(content);
    if (!sealed) {
      note_failed(run, note, "Base64 decode failed: " + sealed.error().describe());
      return std::nullopt;
    }
    auto opened = encryption::decrypt(*key, *sealed);
    if (!opened) {
      note_failed(run, note, "Decryption failed: " + opened.error().display());
      if (other_key != nullptr) *other_key = true;
      return std::nullopt;
    }
    std::string plain(opened->begin(), opened->end());
    if (!security::is_well_formed_utf8(plain)) {
      note_failed(run, note, "Decrypted content is not valid UTF-8");
      spdlog::warn("Decrypted content is not valid UTF-8, skipping note note_id={} note_name={}", note.id, note.name);
      return std::nullopt;
    }
    return plain;
  });
}

bool take_cloud_metadata(PullRun& run, local::LocalBackend& notebook, const Note& cloud, bool without_base);

// The local folder a cloud note goes in: its own when this notebook holds
// it, else the local root.
std::expected<std::string, FfiError> local_folder_for(PullRun& run, const Note& note) {
  if (note.directory_id == run.cloud_root) return run.local_root;
  auto found = on_notebook(run.core, [&](local::LocalBackend& notebook) {
    return notebook.fetch_directory({.directory_id = note.directory_id}).has_value();
  });
  if (!found) return std::unexpected(std::move(found.error()));
  if (*found) return note.directory_id;
  spdlog::info("Note's directory not found locally, using local root note_id={} note_name={} missing_directory={}",
               note.id, note.name, note.directory_id);
  return run.local_root;
}

// A sealed note this device cannot open yet: listed as locked, its text
// left in the cloud. Counted synced once listed, and each time as skipped
// for the locked vault.
std::expected<void, FfiError> hold_pulled_locked_note(PullRun& run, const Note& note) {
  auto folder = local_folder_for(run, note);
  if (!folder) return std::unexpected(std::move(folder.error()));
  auto held = on_notebook(run.core, [&](local::LocalBackend& notebook) -> Result<bool> {
    auto made = hold_locked_note(notebook, note.id, note.name, *folder);
    if (made && *made) (void)take_cloud_metadata(run, notebook, note, true);
    return made;
  });
  if (!held) return std::unexpected(std::move(held.error()));
  if (!*held) {
    note_failed(run, note, "Failed to list the locked note: " + held->error().display());
    spdlog::warn("Failed to list a sealed note as locked note_id={} error={}", note.id, held->error().display());
    return {};
  }
  // Listed, so the notebook changed; its text still waits for the key.
  if (**held) add_saturating(run.result.synced);
  add_saturating(run.result.encrypted_skipped_vault_locked);
  return {};
}

// Stage C: a note this notebook has no record of.
std::expected<void, FfiError> materialize_pulled_note(PullRun& run, const Note& note, std::string content) {
  auto folder = local_folder_for(run, note);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const std::string target = std::move(*folder);
  CloudNoteFields fields{.note_id = note.id,
                         .name = note.name,
                         .directory_id = target,
                         .content = std::move(content),
                         .version_number = note.version_number};
  auto made = materialize_cloud_note_body(run.core, fields);
  if (!made && target != run.local_root) {
    std::string error = made.error().display();
    std::string lowered = error;
    std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lowered.find("directory") != std::string::npos || lowered.find("not found") != std::string::npos) {
      spdlog::info(
          "Directory may have been deleted (TOCTOU), retrying with local root note_id={} note_name={} "
          "original_directory={} error={}",
          note.id, note.name, target, error);
      fields.directory_id = run.local_root;
      made = materialize_cloud_note_body(run.core, fields);
    }
  }
  if (!made) {
    const std::string error = made.error().display();
    note_failed(run, note, error);
    spdlog::warn("Failed to materialize note note_id={} error={}", note.id, error);
  } else if (*made) {
    add_saturating(run.result.synced);
    spdlog::info("Materialized note from cloud note_id={} name={}", note.id, note.name);
    // The pin and alias too, and the base the next sync compares with.
    auto took = on_notebook(run.core,
                            [&](local::LocalBackend& notebook) { return take_cloud_metadata(run, notebook, note, true); });
    if (!took) return std::unexpected(std::move(took.error()));
  } else {
    add_saturating(run.result.skipped);
  }
  return {};
}

// How a catch-up of one note's file ended.
enum class CatchUp { Written, Skipped, Failed };

void warn_unsaved_local_edits(const Note& cloud, const Note& local) {
  spdlog::warn(
      "Skipping pull: local file has unsaved edits that differ from cloud note_id={} local_version={} "
      "cloud_version={}",
      cloud.id, local.version_number, cloud.version_number);
}

// This device's file of the note, inside the allowed roots; none (logged)
// when there is none to write to.
std::optional<fs::path> catch_up_path(PullRun& run, local::LocalBackend& notebook, const Note& cloud) {
  const auto device_id = notebook.db().current_device_id();
  std::optional<std::string> mapped;
  if (device_id) {
    if (auto path = notebook.fetch_note_path({.device_id = *device_id, .note_id = cloud.id})) mapped = *path;
  }
  if (!mapped) {
    spdlog::debug("Could not resolve file path for sync-write guard during pull note_id={}", cloud.id);
    return std::nullopt;
  }
  auto validated = sync::validate_path_against_allowed_roots(*mapped, run.allowed_roots);
  if (!validated) {
    spdlog::warn("Skipping pull: the note's file lies outside the notes folders note_id={} error={}", cloud.id,
                 validated.error().display());
    return std::nullopt;
  }
  return std::move(*validated);
}

// A file that is gone takes the cloud's body under a block with the note's
// id and alias, so the note stays this system's note.
Result<void> recreate_note_file(MarblewickCore& core, const fs::path& path, const Note& cloud, const Note& local,
                                const std::string& content, sync::SyncBaseStore& bases) {
  auto text = FrontmatterInjector::inject_into_synced_body(content, {.id = cloud.id,
                                                                 .workspaces = {},
                                                                 .alias = local.alias,
                                                                 .include_id = true,
                                                                 .sync_disabled = false,
                                                                 .preserve_existing_id = false,
                                                                 .remove_other_form = true,
                                                                 .replace_existing_id = true});
  if (!text) return std::unexpected(std::move(text.error()));
  core.record_written_path(path.string());
  // Made only while nothing is there: a file saved at that name meanwhile
  // is the user's.
  auto written = file_note::replace_seen_file(path, *text, std::nullopt);
  if (!written) return std::unexpected(std::move(written.error()));
  if (!written->written) {
    return std::unexpected(Error::already_exists(display_path(path) + ": a file appeared there; left as it is"));
  }
  if (auto recorded = bases.record(cloud.id, {.cloud_version = cloud.version_number,
                                              .body_hash = sync::body_hash_of(*text).value_or("")});
      !recorded) {
    spdlog::warn("Failed to record the sync base of note {}: {}", cloud.id, recorded.error().display());
  }
  return {};
}

// The file brought to the cloud's body where it holds nothing the cloud
// has not seen: its body is its sync base's, or, without a base, already
// the cloud's. Any other file is left as it is.
CatchUp catch_up_file(PullRun& run, local::LocalBackend& notebook, const Note& cloud, const Note& local,
                      const std::string& content) {
  const auto path = catch_up_path(run, notebook, cloud);
  if (!path) return CatchUp::Skipped;
  auto bases = run.core.sync_bases();
  if (!bases) {
    const std::string error = bases.error().display();
    note_failed(run, cloud, "update failed: " + error);
    spdlog::warn("Failed to update existing note from cloud note_id={} error={}", cloud.id, error);
    return CatchUp::Failed;
  }
  auto fail = [&](const Error& error) {
    note_failed(run, cloud, "update failed: " + error.display());
    spdlog::warn("Failed to update existing note from cloud note_id={} error={}", cloud.id, error.display());
    return CatchUp::Failed;
  };

  auto current = security::read_to_string_no_follow(*path);
  if (!current) {
    if (current.error().kind() != ErrorKind::NotFound) {
      // Its id, alias and sync flag would be lost with a text put in its place.
      spdlog::warn("Skipping pull: local file cannot be read note_id={} error={}", cloud.id,
                   current.error().display());
      return CatchUp::Skipped;
    }
    if (auto made = recreate_note_file(run.core, *path, cloud, local, content, **bases); !made) return fail(made.error());
    return CatchUp::Written;
  }
  auto updated = take_cloud_body(
      run.core, notebook, *path, *current,
      {.note_id = cloud.id, .content = content, .version = cloud.version_number, .previous = std::nullopt}, **bases);
  if (!updated) return fail(updated.error());
  switch (*updated) {
    case sync::LocalUpdate::Outcome::Written:
    case sync::LocalUpdate::Outcome::AlreadyInStep:
      return CatchUp::Written;
    case sync::LocalUpdate::Outcome::KeptLocalEdit:
      warn_unsaved_local_edits(cloud, local);
      return CatchUp::Skipped;
    case sync::LocalUpdate::Outcome::Refused:
      return CatchUp::Skipped;
  }
  return CatchUp::Skipped;
}

// The record takes the cloud's name, alias, pin and folder where the cloud
// changed them since this device's base and this device did not (without a
// base: where `without_base`); each step stands on its own. The base then
// holds what both sides agree on, and this device's own changes stay
// changes for its next push. True when the record changed.
bool take_cloud_metadata(PullRun& run, local::LocalBackend& notebook, const Note& cloud, bool without_base) {
  auto local = local::fetch_note(notebook, cloud.id);
  if (!local) return false;
  const NoteMetadata mine = local_note_metadata(*local);
  const NoteMetadata theirs = cloud_note_metadata(cloud, run.cloud_root, run.local_root);
  const auto base = note_metadata_base(run.core, cloud.id);
  const auto of_base = [&]<class T>(T NoteMetadata::*field) {
    return base ? std::optional<T>((*base).*field) : std::optional<T>();
  };
  bool changed = false;
  auto step = [&](const char* message, const Result<void>& done) {
    if (!done) {
      spdlog::warn("{} note_id={} error={}", message, cloud.id, done.error().display());
      return;
    }
    changed = true;
  };
  if (takes_cloud_value(mine.name, theirs.name, of_base(&NoteMetadata::name), without_base)) {
    step("Failed to sync note name during pull catch-up", notebook.rename_note({.note_id = cloud.id, .name = cloud.name}));
  }
  if (takes_cloud_value(mine.alias, theirs.alias, of_base(&NoteMetadata::alias), without_base)) {
    step("Failed to sync note alias during pull catch-up",
         notebook.update_note_alias({.note_id = cloud.id, .alias = cloud.alias}));
  }
  if (takes_cloud_value(mine.is_pinned, theirs.is_pinned, of_base(&NoteMetadata::is_pinned), without_base)) {
    // Read just before, under the same hold: a toggle sets the cloud's state.
    auto toggled = notebook.toggle_note_pin({.note_id = cloud.id});
    step("Failed to sync note pin during pull catch-up",
         toggled ? Result<void>() : Result<void>(std::unexpected(std::move(toggled.error()))));
  }
  // A folder the tree does not have would drop the note out of it.
  if (takes_cloud_value(mine.directory_id, theirs.directory_id, of_base(&NoteMetadata::directory_id), without_base) &&
      notebook.fetch_directory({.directory_id = theirs.directory_id})) {
    step("Failed to sync note directory during pull catch-up",
         notebook.move_note({.note_id = cloud.id, .directory_id = theirs.directory_id}));
  }
  const auto after = local::fetch_note(notebook, cloud.id);
  const NoteMetadata now = after ? local_note_metadata(*after) : mine;
  const NoteMetadata next{
      .name = base_after_pull(now.name, theirs.name, of_base(&NoteMetadata::name)),
      .alias = base_after_pull(now.alias, theirs.alias, of_base(&NoteMetadata::alias)),
      .directory_id = base_after_pull(now.directory_id, theirs.directory_id, of_base(&NoteMetadata::directory_id)),
      .is_pinned = base_after_pull(now.is_pinned, theirs.is_pinned, of_base(&NoteMetadata::is_pinned))};
  // A pull that finds everything in step writes nothing.
  if (base != next) record_note_metadata_base(run.core, cloud.id, next);
  return changed;
}

// The record takes the cloud's metadata and version; each step stands on
// its own.
void catch_up_record(PullRun& run, local::LocalBackend& notebook, const Note& cloud) {
  (void)take_cloud_metadata(run, notebook, cloud, true);
  if (auto set = local::set_note_version_number(notebook, cloud.id, cloud.version_number); !set) {
    spdlog::warn("Failed to update version after pull catch-up note_id={} error={}", cloud.id, set.error().display());
  }
}

// Stage D, on the notebook throughout. A file left alone is a skipped
// note; a failure counted itself.
std::expected<void, FfiError> catch_up_pulled_note(PullRun& run, const Note& cloud, const std::string& content) {
  return on_notebook(run.core, [&](local::LocalBackend& notebook) {
    // Read again: the record may have moved on since the selection.
    auto local = local::fetch_note(notebook, cloud.id);
    if (!local) {
      note_failed(run, cloud, "update failed: " + local.error().display());
      return;
    }
    switch (catch_up_file(run, notebook, cloud, *local, content)) {
      case CatchUp::Failed:
        return;
      case CatchUp::Skipped:
        add_saturating(run.result.skipped);
        return;
      case CatchUp::Written:
        break;
    }
    catch_up_record(run, notebook, cloud);
    add_saturating(run.result.synced);
    spdlog::info("Updated existing note from cloud note_id={} name={} version={}", cloud.id, cloud.name,
                 cloud.version_number);
  });
}

// The note marked sealed elsewhere when this notebook holds it with a file
// (hold_sealed_elsewhere) and the cloud's sealed row holds a text: its
// first row, still empty, holds none. A mark that fails is counted.
std::expected<void, FfiError> hold_pulled_sealed_elsewhere(PullRun& run, const Note& cloud) {
  if (vault_here(run.core)) return {};
  auto candidate = on_notebook(run.core, [&](local::LocalBackend& notebook) {
    auto found = local::fetch_note(notebook, cloud.id);
    return found && !found->is_encrypted && !is_sealed_elsewhere(notebook, cloud.id);
  });
  if (!candidate) return std::unexpected(std::move(candidate.error()));
  if (!*candidate) return {};
  {
    const ClientTurn client(run.core);
    if (!client) return std::unexpected(disconnected_during_pull());
    // A text that cannot be read is taken as there: a stale file shown as
    // the note is the harm here.
    if (auto content = client->fetch_note_content({.note_id = cloud.id}); content && content->empty()) return {};
  }
  auto held =
      on_notebook(run.core, [&](local::LocalBackend& notebook) { return hold_sealed_elsewhere(run.core, notebook, cloud.id); });
  if (!held) return std::unexpected(std::move(held.error()));
  if (!*held) {
    note_failed(run, cloud, "Failed to hold the note locked: " + held->error().display());
    spdlog::warn("Failed to hold a note sealed elsewhere as locked note_id={} error={}", cloud.id,
                 held->error().display());
  }
  return {};
}

std::expected<void, FfiError> pull_open_note(PullRun& run, const Note& cloud, const std::optional<Note>& local,
                                             std::optional<std::string> opened);
std::expected<void, FfiError> pull_sealed_elsewhere(PullRun& run, const Note& cloud, const Note& local);

// A note whose cloud text the key held here does not open: listed locked
// when this notebook has no record of it, else its file held locked.
std::expected<void, FfiError> hold_unopened_note(PullRun& run, const Note& cloud, const std::optional<Note>& local) {
  if (!local) return hold_pulled_locked_note(run, cloud);
  auto held = on_notebook(run.core, [&](local::LocalBackend& notebook) {
    return hold_sealed_elsewhere(run.core, notebook, cloud.id, Unopened::other_key);
  });
  if (!held) return std::unexpected(std::move(held.error()));
  if (!*held) {
    spdlog::warn("Failed to hold a note sealed under another key as locked note_id={} error={}", cloud.id,
                 held->error().display());
  }
  return {};
}

// A note this device cannot open yet: its name, folder and pin follow the
// cloud, its text waits for the key (counted as skipped for it).
std::expected<void, FfiError> pull_metadata_while_locked(PullRun& run, const Note& cloud) {
  auto took = on_notebook(run.core,
                          [&](local::LocalBackend& notebook) { return take_cloud_metadata(run, notebook, cloud, true); });
  if (!took) return std::unexpected(std::move(took.error()));
  add_saturating(run.result.skipped);
  add_saturating(run.result.encrypted_skipped_vault_locked);
  return {};
}

std::expected<void, FfiError> pull_note(PullRun& run, const Note& cloud) {
  if (!cloud.sync) {
    add_saturating(run.result.skipped);
    spdlog::debug("Skipping local-only note (sync: false) note_id={} note_name={}", cloud.id, cloud.name);
    return {};
  }
  // A file here older than the cloud's sealing is held locked with it.
  if (cloud.is_encrypted && !holds_key(run.core)) {
    auto held = hold_pulled_sealed_elsewhere(run, cloud);
    if (!held) return std::unexpected(std::move(held.error()));
  }
  bool locked = false;
  bool sealed_elsewhere = false;
  auto local = on_notebook(run.core, [&](local::LocalBackend& notebook) -> Result<std::optional<Note>> {
    auto found = local::fetch_note(notebook, cloud.id);
    // A record that cannot be read counts as none.
    if (!found) return std::nullopt;
    if (!cloud.is_encrypted) {
      // Plain again in the cloud: nothing here waits for a key.
      if (auto released = release_sealed_elsewhere(notebook, cloud.id); !released) {
        return std::unexpected(std::move(released.error()));
      }
    }
    sealed_elsewhere = is_sealed_elsewhere(notebook, cloud.id);
    locked = is_locked_note(notebook, *found);
    return std::optional<Note>(std::move(*found));
  });
  if (!local) return std::unexpected(std::move(local.error()));
  if (!*local) {
    note_failed(run, cloud, "Failed to open the note: " + local->error().display());
    return {};
  }
  std::optional<Note> found = std::move(**local);
  if (sealed_elsewhere && found) return pull_sealed_elsewhere(run, cloud, *found);
  if (locked && !holds_key(run.core)) {
    // Still locked: only its name, folder and pin follow the cloud.
    return pull_metadata_while_locked(run, cloud);
  }
  if (locked) {
    // The key is here: the note itself takes the locked record's place.
    auto released = on_notebook(run.core, [&](local::LocalBackend& notebook) {
      return release_locked_note(notebook, cloud.id);
    });
    if (!released) return std::unexpected(std::move(released.error()));
    if (!*released) {
      note_failed(run, cloud, "Failed to open the locked note: " + released->error().display());
      return {};
    }
    found.reset();
  }
  return pull_open_note(run, cloud, found, std::nullopt);
}

// A note not held locked, as this notebook has it (none: not here), with
// the cloud's text when it was read already.
std::expected<void, FfiError> pull_open_note(PullRun& run, const Note& cloud, const std::optional<Note>& local,
                                             std::optional<std::string> opened) {
  if (local && local->version_number >= cloud.version_number) {
    // A rename, pin or move carries no version: the text is in step, the
    // metadata may not be.
    const bool later = cloud_written_later(cloud.updated_at, local->updated_at);
    auto took = on_notebook(run.core,
                            [&](local::LocalBackend& notebook) { return take_cloud_metadata(run, notebook, cloud, later); });
    if (!took) return std::unexpected(std::move(took.error()));
    if (*took) {
      add_saturating(run.result.synced);
      spdlog::info("Took the cloud's note metadata note_id={} name={}", cloud.id, cloud.name);
    } else {
      add_saturating(run.result.skipped);
    }
    return {};
  }
  if (local) {
    spdlog::debug("Local note is behind cloud, pulling update note_id={} local_version={} cloud_version={}", cloud.id,
                  local->version_number, cloud.version_number);
  }
  if (!local && cloud.is_encrypted && !holds_key(run.core)) return hold_pulled_locked_note(run, cloud);
  if (!opened) {
    bool other_key = false;
    auto content = prepare_pulled_content(run, cloud, &other_key);
    if (!content) return std::unexpected(std::move(content.error()));
    // Sealed under a key this device has not got: held locked, never shown
    // as the note.
    if (!*content && other_key) return hold_unopened_note(run, cloud, local);
    if (!*content) return {};
    opened = std::move(*content);
  }
  if (!local) return materialize_pulled_note(run, cloud, std::move(*opened));
  return catch_up_pulled_note(run, cloud, *opened);
}

// A note whose file is older than its sealing on another device: while no
// key is here only its name, folder and pin follow the cloud, and its file
// keeps what was saved here. Once the cloud's text opens here the mark goes
// and the note is pulled as any other: a file edited here keeps its text,
// which its next push meets the cloud's version with.
std::expected<void, FfiError> pull_sealed_elsewhere(PullRun& run, const Note& cloud, const Note& local) {
  if (!holds_key(run.core)) return pull_metadata_while_locked(run, cloud);
  auto content = prepare_pulled_content(run, cloud);
  if (!content) return std::unexpected(std::move(content.error()));
  // Not opened (counted): still held, for a later pull.
  if (!*content) return {};
  auto released =
      on_notebook(run.core, [&](local::LocalBackend& notebook) { return release_sealed_elsewhere(notebook, cloud.id); });
  if (!released) return std::unexpected(std::move(released.error()));
  if (!*released) {
    note_failed(run, cloud, "Failed to open the locked note: " + released->error().display());
    return {};
  }
  return pull_open_note(run, cloud, local, std::move(*content));
}

// ---- the deletion pass ----

// True when this device's file of the note holds text the cloud never saw:
// its body is not its sync base's. Without a base nothing tells whether the
// cloud saw it, so a file with any body counts.
bool holds_unsynced_text(PullRun& run, const fs::path& path, const std::string& note_id) {
  auto current = security::read_to_string_no_follow(path);
  if (!current) return false;
  const auto hash = sync::body_hash_of(*current);
  auto bases = run.core.sync_bases();
  if (!bases) return true;
  auto base = (*bases)->base_of(note_id);
  if (!base) return true;
  if (*base) return hash != (*base)->body_hash;
  auto document = ParsedDocument::parse(*current);
  return !document || document->body.find_first_not_of(" \t\r\n") != std::string::npos;
}

// A note the cloud deleted, as this device holds it.
struct HeldDeletion {
  std::string name;
  std::optional<fs::path> unsynced;  // its file, when that holds text the cloud never saw
};

// The file a deleted note left here, saved again with the note's id by an
// editor that held it open: no note is its, so it is offered as a text of a
// note deleted elsewhere.
void saved_again_after_deletion(PullRun& run, local::LocalBackend& notebook, const std::string& id) {
  auto left = take_stripped_file(notebook, id);
  if (!left || !file_note::file_carries_note_id(left->path, id)) return;
  spdlog::warn("A file of a note deleted in cloud was saved again with its id; its text is offered note_id={} path={}",
               id, left->path.string());
  run.result.deleted_with_unsynced_text.push_back(
      FfiDeletedNoteText{.note_id = id, .name = left->name, .path = left->path.string()});
}

// Notes the cloud deleted while this device was away leave the notebook as
// a live deletion makes them leave it: the record and this device's mapping
// go, the file stays without its metadata, so no text is lost. A file that
// holds text the cloud never saw is listed in the result, for the user to
// keep as a note of its own or let go. A listing that fails leaves them for
// the next pull.
std::expected<void, FfiError> pull_deletions(PullRun& run) {
  auto deleted = deleted_in_cloud(run, "notes", [](auto& client) -> Result<std::vector<std::string>> {
    auto states = client.list_note_sync_states();
    if (!states) return std::unexpected(std::move(states.error()));
    std::vector<std::string> ids;
    for (const auto& state : *states) {
      if (state.deleted_at) ids.push_back(state.id);
    }
    return ids;
  });
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  for (const std::string& id : *deleted) {
    auto held = on_notebook(run.core, [&](local::LocalBackend& notebook) -> std::optional<HeldDeletion> {
      auto note = local::fetch_note(notebook, id);
      if (!note) {
        saved_again_after_deletion(run, notebook, id);
        return std::nullopt;
      }
      // A local-only note is this device's alone, whatever the cloud holds.
      if (!notebook.get_note_sync({.note_id = id}).value_or(true)) return std::nullopt;
      HeldDeletion found{.name = note->alias && !note->alias->empty() ? *note->alias : note->name,
                         .unsynced = std::nullopt};
      if (auto path = catch_up_path(run, notebook, *note);
          path && file_note::file_carries_note_id(*path, id) && holds_unsynced_text(run, *path, id)) {
        found.unsynced = std::move(*path);
      }
      return found;
    });
    if (!held) return std::unexpected(std::move(held.error()));
    if (!*held) continue;
    if (auto forgotten = realtime::forget_cloud_deleted_note(run.core, id); !forgotten) {
      return std::unexpected(std::move(forgotten.error()));
    }
    add_saturating(run.result.synced);
    if (const auto& kept = (*held)->unsynced) {
      spdlog::warn("Note deleted in cloud holds text the cloud never saw; its file is kept note_id={} path={}", id,
                   kept->string());
      run.result.deleted_with_unsynced_text.push_back(
          FfiDeletedNoteText{.note_id = id, .name = (*held)->name, .path = kept->string()});
    }
    spdlog::info("Removed note deleted in cloud note_id={}", id);
  }
  return {};
}

// Folders the cloud deleted while this device was away leave the tree as a
// live deletion makes them leave it: what is still filed in one goes to the
// root first. Run after the notes' pass, so that the notes deleted with a
// folder are gone before it.
std::expected<void, FfiError> pull_directory_deletions(PullRun& run) {
  auto deleted =
      deleted_in_cloud(run, "directories", [](auto& client) { return client.list_deleted_directory_ids(); });
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  for (const std::string& id : *deleted) {
    auto held = on_notebook(run.core, [&](local::LocalBackend& notebook) {
      return id != run.local_root && notebook.fetch_directory({.directory_id = id}).has_value();
    });
    if (!held) return std::unexpected(std::move(held.error()));
    if (!*held) continue;
    if (auto forgotten = realtime::forget_cloud_deleted_directory(run.core, id); !forgotten) {
      return std::unexpected(std::move(forgotten.error()));
    }
    add_saturating(run.result.directories_synced);
    spdlog::info("Removed directory deleted in cloud directory_id={}", id);
  }
  return {};
}

std::expected<FfiSyncAllResult, FfiError> pull_all(MarblewickCore& core) {
  {
    const ClientTurn client(core);
    if (!client) {
      spdlog::debug("pull_all_notes_from_cloud: Supabase not connected");
      return std::unexpected(FfiError{FfiErrorKind::NetworkError, "Supabase not connected"});
    }
  }
  auto device_id = on_notebook(core, [](local::LocalBackend& notebook) -> std::expected<std::string, FfiError> {
    auto id = notebook.db().current_device_id();
    if (!id) {
      return std::unexpected(
          FfiError{FfiErrorKind::InvalidInput, "device not registered - call register_device first"});
    }
    return std::move(*id);
  });
  if (!device_id) return std::unexpected(std::move(device_id.error()));
  if (const ClientTurn client(core); client) propagate_device_id(std::move(*device_id), *client);

  auto listing = read_cloud_listing(core);
  if (!listing) return std::unexpected(std::move(listing.error()));
  spdlog::info("Starting pull from cloud directories_count={} notes_count={}", listing->directories.size(),
               listing->notes.size());

  auto local_root = on_notebook(core, [](local::LocalBackend& notebook) { return notebook.root_id(); });
  if (!local_root) return std::unexpected(std::move(local_root.error()));
  PullRun run{.core = core,
              .cloud_root = listing->cloud_root,
              .local_root = std::move(*local_root),
              .allowed_roots = cloud_write_roots(core),
              .result = {}};

  if (auto directories = pull_directories(run, listing->directories); !directories) {
    return std::unexpected(std::move(directories.error()));
  }
  for (const Note& note : listing->notes) {
    if (auto pulled = pull_note(run, note); !pulled) return std::unexpected(std::move(pulled.error()));
  }
  if (auto deleted = pull_deletions(run); !deleted) return std::unexpected(std::move(deleted.error()));
  if (auto deleted = pull_directory_deletions(run); !deleted) return std::unexpected(std::move(deleted.error()));
  spdlog::info("Pull from cloud completed synced={} skipped={} failed={} directories_synced={}", run.result.synced,
               run.result.skipped, run.result.failed, run.result.directories_synced);
  return std::move(run.result);
}

}  // namespace
}  // namespace mw::ffi::cloud

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> pull_all_notes_from_cloud(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core] { return outcome_of(cloud::pull_all(*core)); });
}

}  // namespace mw::ffi::bodies
