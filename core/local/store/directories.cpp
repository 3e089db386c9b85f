#include "core/local/store/directories.hpp"

#include <set>
#include <utility>

#include "core/local/store/note_changes.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/stored_ids.hpp"
#include "core/local/store/transaction.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace {

const std::vector<std::string>& directory_columns() {
  static const std::vector<std::string> columns = {"id", "parent_id", "name", "created_at", "updated_at",
                                                   "sort_order"};
  return columns;
}

Result<std::vector<Directory>> children_of(Db& db, const Uuid& id) {
  auto result =
      db.storage().execute(sql::select(directory_columns()).from("Directory").where(sql::eq("parent_id", id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<DirectoryRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<Directory> directories;
  directories.reserve(rows->size());
  for (DirectoryRow& row : *rows) directories.push_back(to_directory(std::move(row)));
  return directories;
}

struct NoteIdRow {
  std::string id;
};
MW_RECORD(NoteIdRow, MW_FIELD(id));

// Each note filed under `id` goes as remove_note takes it, with its links
// and path rows; the ids are added to `removed` for the clean-up after the
// commit.
Result<void> delete_notes_in(Db& db, const Uuid& id, std::vector<Uuid>& removed) {
  auto result = db.storage().execute(sql::select({"id"}).from("Note").where(sql::eq("directory_id", id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto rows = sql::rows_of<NoteIdRow>(*result);
  if (!rows) return std::unexpected(std::move(rows.error()));
  for (const NoteIdRow& row : *rows) {
    auto note_id = security::validate_uuid(row.id);
    if (!note_id) return std::unexpected(std::move(note_id.error()));
    if (auto deleted = delete_note_rows(db, *note_id); !deleted) return deleted;
    removed.push_back(std::move(*note_id));
  }
  return {};
}

Result<void> delete_directory_row(Db& db, const Uuid& id) {
  auto deleted = db.storage().execute(sql::delete_from("Directory").where(sql::eq("id", id)).build());
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return {};
}

struct ParentRow {
  std::optional<std::string> parent_id;
};
MW_RECORD(ParentRow, MW_FIELD(parent_id));

// One directory of the walk whose row waits until its children are gone.
struct PendingDirectory {
  Uuid id;
  std::vector<Directory> children;
  std::size_t next_child = 0;
};

// Deletes the directory's notes and reads its children: the first half of
// visiting a directory.
Result<PendingDirectory> enter(Db& db, Uuid id, std::vector<Uuid>& removed) {
  if (auto deleted = delete_notes_in(db, id, removed); !deleted) return std::unexpected(std::move(deleted.error()));
  auto children = children_of(db, id);
  if (!children) return std::unexpected(std::move(children.error()));
  return PendingDirectory{std::move(id), std::move(*children), 0};
}

}  // namespace

Directory to_directory(DirectoryRow row) {
  std::string parent_id = row.parent_id ? std::move(*row.parent_id) : row.id;
  return Directory{std::move(row.id),         std::move(parent_id),      std::move(row.name),
                   std::move(row.created_at), std::move(row.updated_at), row.sort_order};
}

Result<Directory> fetch_directory(Db& db, const ops::FetchDirectory& request) {
  auto id = security::validate_uuid(request.directory_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return fetch_directory(db, *id);
}

Result<Directory> fetch_directory(Db& db, const Uuid& directory_id) {
  auto result = db.storage().execute(
      sql::select(directory_columns()).from("Directory").where(sql::eq("id", directory_id)).build());
  if (!result) return std::unexpected(std::move(result.error()));
  auto row = sql::one_row_of<DirectoryRow>(*result);
  if (!row) return std::unexpected(std::move(row.error()));
  return to_directory(std::move(*row));
}

Result<std::vector<Directory>> fetch_directories(Db& db, const ops::FetchDirectories& request) {
  // Ids are stored canonical, so another spelling of the same UUID must
  // still find its children.
  auto id = security::validate_uuid(request.parent_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return children_of(db, *id);
}

Result<void> remove_directory(Db& db, const ops::RemoveDirectory& request) {
  auto id = security::validate_uuid(request.directory_id);
  if (!id) return std::unexpected(std::move(id.error()));
  // Removing the root would take the whole notes tree with it, and the
  // handle would go on naming a directory that no longer exists.
  if (*id == db.root_id()) return std::unexpected(Error::validation("the root directory cannot be removed"));

  auto transaction = Transaction::begin(db.storage());
  if (!transaction) return std::unexpected(std::move(transaction.error()));

  // An explicit stack instead of recursion: a deep chain of directories
  // cannot exhaust the call stack. `visited` keeps a planted parent cycle
  // (or a self-parent) from being walked again and again.
  std::set<Uuid> visited{*id};
  std::vector<PendingDirectory> stack;
  std::vector<Uuid> removed_notes;
  auto first = enter(db, std::move(*id), removed_notes);
  if (!first) return std::unexpected(std::move(first.error()));
  stack.push_back(std::move(*first));

  while (!stack.empty()) {
    PendingDirectory& top = stack.back();
    if (top.next_child < top.children.size()) {
      auto child_id = security::validate_uuid(top.children[top.next_child++].id);
      if (!child_id) return std::unexpected(std::move(child_id.error()));
      if (!visited.insert(*child_id).second) continue;
      auto child = enter(db, std::move(*child_id), removed_notes);
      if (!child) return std::unexpected(std::move(child.error()));
      stack.push_back(std::move(*child));  // `top` is not used past this point
      continue;
    }
    if (auto deleted = delete_directory_row(db, top.id); !deleted) return deleted;
    stack.pop_back();
  }
  if (auto committed = transaction->commit(); !committed) return committed;
  for (const Uuid& note_id : removed_notes) forget_removed_note(db, note_id);
  return {};
}

namespace {

// The row of a new directory under `id`, its parent and name checked first.
Result<Directory> insert_directory_row_checked(Db& db, const std::optional<Uuid>& id, const std::string& parent_id,
                                              const std::string& name) {
  auto parent = security::validate_uuid(parent_id);
  if (!parent) return std::unexpected(std::move(parent.error()));
  auto valid_name = security::validate_string(name, security::directory_name_field);
  if (!valid_name) return std::unexpected(std::move(valid_name.error()));

  const Uuid row_id = id ? *id : new_row_id(db);
  auto inserted = db.storage().execute(sql::insert_into("Directory")
                                           .columns({"id", "parent_id", "name"})
                                           .values({row_id.text(), parent->text(), *valid_name})
                                           .build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return fetch_directory(db, row_id);
}

}  // namespace

Result<Directory> add_directory(Db& db, const ops::AddDirectory& request) {
  return insert_directory_row_checked(db, std::nullopt, request.parent_id, request.name);
}

Result<Directory> add_directory_with_id(Db& db, std::string_view directory_id, std::string_view parent_id,
                                        std::string_view name) {
  auto id = security::validate_uuid(directory_id);
  if (!id) return std::unexpected(std::move(id.error()));
  return insert_directory_row_checked(db, *id, std::string(parent_id), std::string(name));
}

Result<void> move_directory(Db& db, const ops::MoveDirectory& request) {
  auto id = security::validate_uuid(request.directory_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto parent = security::validate_uuid(request.parent_id);
  if (!parent) return std::unexpected(std::move(parent.error()));

  // Walk up from the new parent: meeting the directory means the move would
  // close a cycle. `seen` ends the walk on a cycle already in the table.
  std::set<std::string, std::less<>> seen;
  std::optional<std::string> ancestor = *parent;
  while (ancestor && seen.insert(*ancestor).second) {
    if (*ancestor == *id) {
      return std::unexpected(Error::validation("cannot move a directory into itself or one of its subdirectories"));
    }
    auto result = db.storage().execute(
        sql::select({"parent_id"}).from("Directory").where(sql::eq("id", *ancestor)).build());
    if (!result) return std::unexpected(std::move(result.error()));
    auto rows = sql::rows_of<ParentRow>(*result);
    if (!rows) return std::unexpected(std::move(rows.error()));
    ancestor = rows->empty() ? std::nullopt : std::move(rows->front().parent_id);
  }

  auto updated = db.storage().execute(sql::update("Directory")
                                          .set("parent_id", *parent)
                                          .set("updated_at", sql::now())
                                          .where(sql::eq("id", *id))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

Result<void> rename_directory(Db& db, const ops::RenameDirectory& request) {
  auto id = security::validate_uuid(request.directory_id);
  if (!id) return {};
  // The rule a new directory's name meets: a blank or overlong name
  // renamed in would be one no directory could be created with.
  auto valid_name = security::validate_string(request.name, security::directory_name_field);
  if (!valid_name) return std::unexpected(std::move(valid_name.error()));
  auto updated = db.storage().execute(sql::update("Directory")
                                          .set("name", std::move(*valid_name))
                                          .set("updated_at", sql::now())
                                          .where(sql::eq("id", *id))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

Result<void> reorder_directory(Db& db, const ops::ReorderDirectory& request) {
  auto id = security::validate_uuid(request.directory_id);
  if (!id) return std::unexpected(std::move(id.error()));
  auto updated = db.storage().execute(sql::update("Directory")
                                          .set("sort_order", request.sort_order)
                                          .set("updated_at", sql::now())
                                          .where(sql::eq("id", *id))
                                          .build());
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

}  // namespace mw::local
