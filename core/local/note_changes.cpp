#include "core/local/note_changes.hpp"

#include <spdlog/spdlog.h>

#include <array>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "core/local/sql/statement.hpp"
#include "core/local/transaction.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

// Only a warning: the rows are already gone, and a folder left behind holds
// nothing that the database still points at.
void remove_versions_folder(const Db& db, const std::string& id) {
  const auto folder = db.versions_dir(id);
  if (!folder) return;
  std::error_code failure;
  if (!fs::exists(fs::symlink_status(*folder, failure))) {
    if (!failure) failure = std::make_error_code(std::errc::no_such_file_or_directory);
  } else {
    fs::remove_all(*folder, failure);  // a link is removed itself, never followed
  }
  if (failure) {
    spdlog::warn("Failed to remove version history directory path={} error={}", folder->string(), failure.message());
  }
}

Result<void> delete_rows(Db& db, std::string_view table, std::string_view column, const std::string& id) {
  auto deleted = db.storage().execute(sql::delete_from(table).where(sql::eq(column, id)).build());
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return {};
}

}  // namespace

Result<void> delete_note_versions(Db& db, std::string_view note_id) {
  auto id = security::validate_uuid(note_id);
  if (!id) return std::unexpected(std::move(id.error()));
  // Rows first: should the delete fail, the snapshots they name still exist.
  if (auto deleted = delete_rows(db, "NoteVersion", "note_id", *id); !deleted) return deleted;
  remove_versions_folder(db, *id);
  return {};
}

Result<void> remove_note(Db& db, std::string_view note_id) {
  auto id = security::validate_uuid(note_id);
  if (!id) return std::unexpected(std::move(id.error()));

  // One transaction, and files only after its commit: a failure part-way
  // must not leave a note without its history or with half of its links.
  {
    auto transaction = Transaction::begin(db.storage());
    if (!transaction) return std::unexpected(std::move(transaction.error()));
    static constexpr std::array<std::string_view, 5> linked = {"NoteVersion", "NoteTag", "NoteWorkspace", "Conflict",
                                                               "DeviceNoteMapping"};
    for (std::string_view table : linked) {
      if (auto deleted = delete_rows(db, table, "note_id", *id); !deleted) return deleted;
    }
    if (auto deleted = delete_rows(db, "Note", "id", *id); !deleted) return deleted;
    if (auto committed = transaction->commit(); !committed) return committed;
  }
  remove_versions_folder(db, *id);
  db.memory_contents().erase(*id);
  return {};
}

}  // namespace mw::local
