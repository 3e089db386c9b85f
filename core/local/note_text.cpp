/*
 * Connects callers that hold a LocalBackend to the store functions that work on its Db, and writes
 * a new id into a note's file. The save, the restore and the two updates pass straight through to
 * those functions, which hold the logic and decide the errors. The id change is put together here:
 * it reads the file, rewrites the id, keeps the old text in the history where that applies, then
 * replaces the file. The text from that first read serves every later step.
 */
#include "core/local/note_text.hpp"

#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/local/store/versions.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/id_rewrite.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

std::function<Result<bool>(const std::filesystem::path&, std::string_view, const std::string&)> note_file_writer() {
  // False with no error means the file no longer held `seen`, so the caller can tell a lost race
  // from a failed write.
  return [](const std::filesystem::path& path, std::string_view text, const std::string& seen) -> Result<bool> {
    auto put = file_note::replace_seen_file(path, text, seen);
    if (!put) return std::unexpected(std::move(put.error()));
    return put->written;
  };
}

Result<NoteSaved> save_note_text(LocalBackend& backend, const NoteSave& save) {
  return save_note_text(backend.db(), save);
}

Result<void> keep_replaced_text(LocalBackend& backend, std::string_view note_id, std::string_view replaced) {
  auto id = security::validate_uuid(note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto kept = keep_replaced_text(backend.db(), *id, {.text = replaced});
  if (!kept) return std::unexpected(std::move(kept.error()));
  return {};
}

namespace {

// Whether `path` is this device's file of the note `note_id`.
bool is_mapped_file_of(Db& db, const Uuid& note_id, const std::filesystem::path& path) {
  // Anything that prevents an answer counts as no: no device id, a failed lookup, no mapping row.
  // `equivalent` compares the files themselves, not their spelling, so two different paths to one
  // file match; it is false too when it fails, for instance on a missing file.
  const auto& device = db.current_device_id();
  if (!device) return false;
  auto mapped = fetch_note_path(db, {.device_id = *device, .note_id = note_id.text()});
  if (!mapped || !*mapped) return false;
  std::error_code error;
  return std::filesystem::equivalent(std::filesystem::path(**mapped), path, error);
}

}  // namespace

Result<std::vector<std::filesystem::path>> give_file_new_id(LocalBackend* notebook, const std::filesystem::path& path,
                                                            std::string_view new_id) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto rewritten = replace_note_id(*text, new_id);
  if (!rewritten) return std::unexpected(std::move(rewritten.error()));
  // An id that is no valid UUID leaves `old_id` empty: the file still gets its new id, but no
  // history can be looked up for it.
  std::optional<Uuid> old_id;
  if (const auto carried = frontmatter_injector::extract_existing_metadata(*text).id) {
    if (auto valid = security::validate_uuid(*carried)) old_id = std::move(*valid);
  }
  if (notebook && old_id && is_mapped_file_of(notebook->db(), *old_id, path)) {
    // Until the new id is in it, the file is the note's, its text the note's.
    auto kept = keep_replaced_text(notebook->db(), *old_id, {.text = *text});
    if (!kept) return std::unexpected(std::move(kept.error()));
  }
  // `*text` is what the rewrite was made from, so the replacement goes ahead only over that same
  // text. A write that came after the read is noticed here.
  auto put = file_note::replace_seen_file(path, *rewritten, *text,
                                          notebook ? notebook->db().writer_seam() : file_note::process_writer_seam());
  if (!put) return std::unexpected(std::move(put.error()));
  if (!put->written) return std::unexpected(Error::file_write(display_path(path) + ": changed by another program"));
  return std::move(put->kept_copies);
}

Result<RestoredVersion> restore_note_version(LocalBackend& backend, const VersionRestore& restore) {
  return restore_note_version(backend.db(), restore);
}

Result<void> update_note_text_under_id(LocalBackend& backend, const ops::UpdateNoteContent& request) {
  // The last argument asks for the text to be put under the note's own id; the versioned overload
  // below passes it for the same reason.
  return update_note_content(backend.db(), request, true);
}

Result<UpdateResult> update_note_text_under_id(LocalBackend& backend, const ops::UpdateNoteContentVersioned& request) {
  return update_note_content_versioned(backend.db(), request, true);
}

}  // namespace mw::local
