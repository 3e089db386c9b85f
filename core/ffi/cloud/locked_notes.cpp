/*
 * Records in the notebook which notes are locked on this device, and answers whether a given note
 * is. There are two forms: a Meta row for a note that has a file here, and a record marked sealed
 * for one that has none. The record's is_encrypted flag decides which form is_locked_note looks
 * for. The hold functions create a form and the release functions take it away; no state is kept
 * in memory, so each question reads the notebook again.
 */
#include "core/ffi/cloud/locked_notes.hpp"

#include <spdlog/spdlog.h>

#include "core/local/local_notebook.hpp"
#include "core/notefiles/sealed_notes.hpp"
#include "core/supabase/account_key.hpp"

namespace mw::ffi::cloud {
namespace {

// Used both to write a mark and to find them all, and stored in notebooks: changing it would leave
// existing marks unseen.
constexpr std::string_view sealed_elsewhere_prefix = "sealed_elsewhere:";

std::string sealed_elsewhere_key(const std::string& note_id) {
  return std::string(sealed_elsewhere_prefix) + note_id;
}

}  // namespace

// Looks at the key file only, so it can be true while holds_key is false, as with a vault not yet
// unlocked.
bool vault_here(const MarblewickCore& core) { return supabase::key_file_here(core.paths()); }

bool holds_key(const MarblewickCore& core) {
  return core.with_key([](const encryption::EncryptionKey* key) { return key != nullptr; });
}

bool is_locked_note(local::LocalBackend& notebook, const Note& note) {
  if (!note.is_encrypted) return is_sealed_elsewhere(notebook, note.id);
  const auto device_id = notebook.db().current_device_id();
  // Without a device id no mapping can be looked up, so a missing file cannot be shown and the
  // note counts as not locked.
  if (!device_id) return false;
  auto mapped = notebook.fetch_note_path({.device_id = *device_id, .note_id = note.id});
  // A mapping that cannot be read is no proof that the file is missing.
  return mapped && !*mapped;
}

bool is_sealed_elsewhere(local::LocalBackend& notebook, const std::string& note_id) {
  auto mark = local::fetch_meta_value(notebook, sealed_elsewhere_key(note_id));
  // Only the row's presence counts; its value is never compared.
  return mark && mark->has_value();
}

std::set<std::string> sealed_elsewhere_ids(local::LocalBackend& notebook) {
  std::set<std::string> ids;
  auto marks = local::fetch_meta_entries_with_prefix(notebook, sealed_elsewhere_prefix);
  if (!marks) return ids;
  // Cuts the prefix's 17 characters: "sealed_elsewhere:n1" gives "n1".
  for (const local::MetaEntry& mark : *marks) ids.insert(mark.key.substr(sealed_elsewhere_prefix.size()));
  return ids;
}

Result<bool> hold_sealed_elsewhere(const MarblewickCore& core, local::LocalBackend& notebook,
                                   const std::string& note_id, Unopened why) {
  // With a vault here, a text that waits for its unlock is this device's.
  if ((why == Unopened::no_key && vault_here(core)) || is_sealed_elsewhere(notebook, note_id)) return false;
  auto note = local::fetch_note(notebook, note_id);
  if (!note || note->is_encrypted) return false;
  const auto device_id = notebook.db().current_device_id();
  if (!device_id) return false;
  auto mapped = notebook.fetch_note_path({.device_id = *device_id, .note_id = note_id});
  // A mapping that cannot be read counts as no file, so nothing is marked on a guess.
  if (!mapped || !*mapped) return false;
  if (auto marked = local::set_meta_value(notebook, sealed_elsewhere_key(note_id), "1"); !marked) {
    return std::unexpected(std::move(marked.error()));
  }
  spdlog::info("Holding a note sealed on another device as locked until the key is here; its file is kept note_id={}",
               note_id);
  return true;
}

Result<void> release_sealed_elsewhere(local::LocalBackend& notebook, const std::string& note_id) {
  if (!is_sealed_elsewhere(notebook, note_id)) return {};
  if (auto removed = local::remove_meta_value(notebook, sealed_elsewhere_key(note_id)); !removed) return removed;
  spdlog::info("Released a note sealed on another device note_id={}", note_id);
  return {};
}

Result<bool> hold_locked_note(local::LocalBackend& notebook, const std::string& note_id, const std::string& name,
                              const std::string& directory_id) {
  // A failed look-up also falls through to the add, whose AlreadyExists then gives the same false.
  if (local::fetch_note(notebook, note_id)) return false;
  auto added = notebook.add_note_with_id({.note_id = note_id, .directory_id = directory_id, .name = name});
  if (!added) {
    if (added.error().kind() == ErrorKind::AlreadyExists) return false;
    return std::unexpected(std::move(added.error()));
  }
  // Never a plain record: it would read as an empty note and push as one.
  if (auto marked = sealed_notes::mark_sealed(notebook, note_id); !marked) {
    // Takes back the record just added. If that fails too, it is only logged, and the caller still
    // gets the marking error that started it.
    if (auto removed = notebook.remove_note({.note_id = note_id}); !removed) {
      spdlog::error("Failed to remove a locked note left unmarked note_id={} error={}", note_id,
                    removed.error().display());
    }
    return std::unexpected(std::move(marked.error()));
  }
  spdlog::info("Holding a sealed cloud note as locked until the key is here note_id={}", note_id);
  return true;
}

Result<void> release_locked_note(local::LocalBackend& notebook, const std::string& note_id) {
  // Does not check that the record is a locked one; the caller must know that before calling.
  if (auto removed = notebook.remove_note({.note_id = note_id}); !removed) return removed;
  spdlog::info("Released a locked note for its text note_id={}", note_id);
  return {};
}

}  // namespace mw::ffi::cloud
