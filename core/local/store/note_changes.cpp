#include "core/local/store/note_changes.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "core/local/store/note_content.hpp"
#include "core/local/store/note_deletions.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/transaction.hpp"
#include "core/local/store/versions.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/security/integrity.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

Result<void> delete_rows(Db& db, std::string_view table, std::string_view column, const std::string& id) {
  auto deleted = db.storage().execute(sql::delete_from(table).where(sql::eq(column, id)).build());
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return {};
}

Result<void> update_row(Db& db, const Uuid& id, std::string_view column, sql::Assigned value) {
  auto updated = db.storage().execute(
      sql::update("Note").set(column, std::move(value)).set("updated_at", sql::now()).where(sql::eq("id", id)).build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

}  // namespace

Result<void> delete_note_versions(Db& db, const Uuid& note_id) {
  // Rows first: should the delete fail, the snapshots they name still exist.
  if (auto deleted = delete_rows(db, "NoteVersion", "note_id", note_id); !deleted) return deleted;
  remove_note_history_folder(db, note_id.text());
  return {};
}

Result<void> remove_note(Db& db, const ops::RemoveNote& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));

  // One transaction, and files only after its commit: a failure part-way
  // must not leave a note without its history or with half of its links.
  {
    auto transaction = Transaction::begin(db.storage());
    if (!transaction) return std::unexpected(std::move(transaction.error()));
    if (auto deleted = delete_note_rows(db, *id); !deleted) return deleted;
    if (auto committed = transaction->commit(); !committed) return committed;
  }
  forget_removed_note(db, *id);
  return {};
}

Result<void> delete_note_rows(Db& db, const Uuid& note_id) {
  // Before its mapping goes: the file that tells the daemon it was here.
  if (auto recorded = record_note_deletion(db, note_id); !recorded) return recorded;
  static constexpr std::array<std::string_view, 5> linked = {"NoteVersion", "NoteTag", "NoteWorkspace", "Conflict",
                                                             "DeviceNoteMapping"};
  for (std::string_view table : linked) {
    if (auto deleted = delete_rows(db, table, "note_id", note_id); !deleted) return deleted;
  }
  if (auto forgotten = forget_written_text(db, note_id); !forgotten) return forgotten;
  return delete_rows(db, "Note", "id", note_id);
}

void forget_removed_note(Db& db, const Uuid& note_id) {
  remove_note_history_folder(db, note_id.text());
  db.memory_contents().erase(note_id);
}

Result<void> rename_note(Db& db, const ops::RenameNote& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto valid_name = validate_note_name(request.name);
  if (!valid_name) return std::unexpected(std::move(valid_name.error()));
  return update_row(db, *id, "name", std::move(*valid_name));
}

Result<void> move_note(Db& db, const ops::MoveNote& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto directory = security::validate_uuid(request.directory_id);
  if (!directory) return std::unexpected(std::move(directory.error()));
  return update_row(db, *id, "directory_id", directory->text());
}

Result<void> reorder_note(Db& db, const ops::ReorderNote& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return update_row(db, *id, "sort_order", request.sort_order);
}

Result<void> update_note_alias(Db& db, const ops::UpdateNoteAlias& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  if (!request.alias) return update_row(db, *id, "alias", nullptr);
  auto valid_alias = validate_note_name(*request.alias);
  if (!valid_alias) return std::unexpected(std::move(valid_alias.error()));
  return update_row(db, *id, "alias", std::move(*valid_alias));
}

Result<bool> toggle_note_pin(Db& db, const ops::ToggleNotePin& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto result = db.storage().execute(sql::select({"is_pinned"}).from("Note").where(sql::eq("id", *id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::one_row_of<PinnedRow>(*result);
  if (!row) return std::unexpected(std::move(row.error()));
  const bool pinned = !row->is_pinned;
  if (auto updated = update_row(db, *id, "is_pinned", pinned); !updated)
    return std::unexpected(std::move(updated.error()));
  return pinned;
}

Result<void> set_note_encryption_status(Db& db, const ops::SetNoteEncryptionStatus& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  sql::Assigned version = nullptr;
  if (request.encryption_version) version = *request.encryption_version;
  auto updated = db.storage().execute(sql::update("Note")
                                          .set("is_encrypted", request.is_encrypted)
                                          .set("encryption_version", std::move(version))
                                          .set("updated_at", sql::now())
                                          .where(sql::eq("id", *id))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

Result<bool> get_note_sync(Db& db, const ops::GetNoteSync& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  if (db.storage_kind() == Storage::Kind::Memory) return true;  // no files, so no block
  auto text = fetch_note_content_unshown(db, *id);
  if (!text) return std::unexpected(std::move(text.error()));
  auto document = ParsedDocument::parse(*text);
  if (!document) return std::unexpected(std::move(document.error()));
  if (document->frontmatter) return document->frontmatter->marblewick.sync;
  if (document->html_comment && document->html_comment->meta) return document->html_comment->meta->sync;
  return true;
}

Result<void> set_note_sync(Db& db, const ops::SetNoteSync& request) {
  auto id = security::validate_uuid(request.note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  if (db.storage_kind() == Storage::Kind::Memory) return {};
  auto read = fetch_note_and_content(db, *id);
  if (!read) return std::unexpected(std::move(read.error()));
  auto document = ParsedDocument::parse(read->content);
  if (!document) return std::unexpected(std::move(document.error()));
  auto rebuilt = document->rebuild_with_sync(request.sync);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  // Through the one save, over the text just read: an edit another program
  // writes meanwhile is never written over.
  auto saved = save_note_text(db, {.note_id = id->text(),
                                   .text = std::move(*rebuilt),
                                   .seen_hash = security::compute_content_hash(read->content),
                                   .versioned = false,
                                   .copy_on_change = false,
                                   .replaces_no_text = true,
                                   .unchanged = NoteSave::Unchanged::Kept});
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (saved->outcome != NoteSaved::Outcome::Saved) return std::unexpected(unsaved_text_error(std::move(*saved)));
  return {};
}

}  // namespace mw::local
