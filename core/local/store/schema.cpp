/*
 * Brings a storage to the notebook's current table layout and answers the id of its root
 * directory. The steps run in a fixed order: tables first, then columns that older notebooks lack,
 * then indexes, then the Meta and Directory rows that must exist. Each step checks what is already
 * there or can be repeated, so a new notebook and one opened many times take the same path. The
 * first failing statement ends the set-up with its error, and for the database storages one
 * transaction around the steps undoes the earlier ones.
 */
#include "core/local/store/schema.hpp"

#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/transaction.hpp"

namespace mw::local::schema {

namespace {

struct RootRow {
  std::string id;
};
MW_RECORD(RootRow, MW_FIELD(id));

using sql::create_table;

// Tables in creation order. Ids are UUID texts; times are stored by now().
const sql::Statement& log_table() {
  // Kept apart from the other tables because set_up_each creates this one first and empties it
  // straight away.
  static const sql::Statement statement = create_table(
      "Log", {"category TEXT NULL", "message TEXT NOT NULL", "created_at TIMESTAMP NOT NULL DEFAULT (now())"});
  return statement;
}

// No column declares a foreign key, so the tables accept a note_id or directory_id that names no
// row, and the code that deletes a note has to remove its links itself. NoteTag, NoteWorkspace and
// DeviceNoteMapping declare no key either, so the same pair can be stored twice unless the writer
// prevents it. Defaults matter to inserts that leave columns out: a Note row without an origin
// becomes 'discovered' at version 1.
std::vector<sql::Statement> other_tables() {
  return {
      create_table("Meta", {"key TEXT PRIMARY KEY NOT NULL", "value TEXT NOT NULL",
                            "updated_at TIMESTAMP NOT NULL DEFAULT (now())"}),
      create_table("Directory",
                   {"id UUID PRIMARY KEY NOT NULL DEFAULT (generate_uuid())", "parent_id UUID NULL",
                    "name TEXT NOT NULL", "created_at TIMESTAMP NOT NULL DEFAULT (now())",
                    "updated_at TIMESTAMP NOT NULL DEFAULT (now())", "sort_order INTEGER NOT NULL DEFAULT 0"}),
      create_table("Note", {"id UUID PRIMARY KEY NOT NULL", "name TEXT NOT NULL", "directory_id UUID NOT NULL",
                            "created_at TIMESTAMP NOT NULL DEFAULT (now())",
                            "updated_at TIMESTAMP NOT NULL DEFAULT (now())",
                            "version_number INTEGER NOT NULL DEFAULT 1", "last_device_id TEXT NULL",
                            "is_encrypted BOOLEAN NOT NULL DEFAULT FALSE", "encryption_version INTEGER NULL",
                            "alias TEXT NULL", "origin TEXT NOT NULL DEFAULT 'discovered'",
                            "is_pinned BOOLEAN NOT NULL DEFAULT FALSE", "sort_order INTEGER NOT NULL DEFAULT 0"}),
      create_table("Tag", {"id UUID PRIMARY KEY NOT NULL DEFAULT (generate_uuid())", "name TEXT UNIQUE NOT NULL",
                           "description TEXT NULL", "color TEXT NULL", "icon TEXT NULL",
                           "created_at TIMESTAMP NOT NULL DEFAULT (now())",
                           "updated_at TIMESTAMP NOT NULL DEFAULT (now())", "alias TEXT NULL"}),
      create_table("Workspace",
                   {"id UUID PRIMARY KEY NOT NULL DEFAULT (generate_uuid())", "name TEXT UNIQUE NOT NULL",
                    "description TEXT NULL", "color TEXT NULL", "icon TEXT NULL",
                    "created_at TIMESTAMP NOT NULL DEFAULT (now())", "updated_at TIMESTAMP NOT NULL DEFAULT (now())",
                    "alias TEXT NULL"}),
      create_table("NoteTag", {"note_id UUID NOT NULL", "tag_id UUID NOT NULL",
                               "assigned_at TIMESTAMP NOT NULL DEFAULT (now())"}),
      create_table("NoteWorkspace", {"note_id UUID NOT NULL", "workspace_id UUID NOT NULL",
                                     "assigned_at TIMESTAMP NOT NULL DEFAULT (now())"}),
      create_table("NoteVersion", {"id UUID PRIMARY KEY NOT NULL DEFAULT (generate_uuid())",
                                   "note_id UUID NOT NULL", "version_number INTEGER NOT NULL",
                                   "content_size INTEGER NOT NULL DEFAULT 0", "device_id TEXT NULL",
                                   "created_at TIMESTAMP NOT NULL DEFAULT (now())", "note_version INTEGER NULL"}),
      create_table("Device", {"id UUID PRIMARY KEY NOT NULL", "name TEXT NOT NULL", "platform TEXT NOT NULL",
                              "last_seen TIMESTAMP NOT NULL DEFAULT (now())",
                              "created_at TIMESTAMP NOT NULL DEFAULT (now())", "alias TEXT NULL"}),
      create_table("DeviceNoteMapping", {"device_id UUID NOT NULL", "note_id UUID NOT NULL",
                                         "local_path TEXT NOT NULL",
                                         "last_synced TIMESTAMP NOT NULL DEFAULT (now())"}),
      create_table("FileMirror", {"id UUID PRIMARY KEY NOT NULL DEFAULT (generate_uuid())",
                                  "user_id TEXT NOT NULL", "source_path TEXT NOT NULL", "target_path TEXT NOT NULL",
                                  "enabled BOOLEAN NOT NULL DEFAULT TRUE", "last_synced TIMESTAMP NULL",
                                  "last_error TEXT NULL", "created_at TIMESTAMP NOT NULL DEFAULT (now())",
                                  "updated_at TIMESTAMP NOT NULL DEFAULT (now())"}),
      create_table("Conflict", {"id UUID PRIMARY KEY NOT NULL DEFAULT (generate_uuid())", "note_id UUID NOT NULL",
                                "base_version INTEGER NOT NULL", "local_version INTEGER NOT NULL",
                                "remote_version INTEGER NOT NULL", "local_device_id TEXT NULL",
                                "remote_device_id TEXT NULL", "conflict_path TEXT NULL",
                                "resolved BOOLEAN NOT NULL DEFAULT FALSE", "resolution TEXT NULL",
                                "created_at TIMESTAMP NOT NULL DEFAULT (now())", "resolved_at TIMESTAMP NULL"}),
  };
}

// The note id is the primary key, so a note has at most one deletion on record, and a plain second
// insert for it is refused.
const sql::Statement& note_deletion_table() {
  static const sql::Statement statement =
      create_table("NoteDeletion", {"note_id UUID PRIMARY KEY NOT NULL", "local_path TEXT NOT NULL",
                                    "deleted_at TIMESTAMP NOT NULL DEFAULT (now())"});
  return statement;
}

struct ColumnNameRow {
  std::string name;
};
MW_RECORD(ColumnNameRow, MW_FIELD(name));

// Columns that came after their table: a notebook made before them gets
// them added, empty (NULL) in its existing rows.
struct AddedColumn {
  std::string_view table;
  std::string_view name;
  // The whole column clause, name included. It must begin with the same name as the field above:
  // add_missing_columns looks for that name, and if they differed it would try to add the column
  // again at every opening.
  std::string_view definition;
};
// A column listed here also stands in its table's definition in other_tables, so new and old
// notebooks end up alike; a later column needs both entries. SQLite limits what can be added to a
// table that has rows: a NOT NULL column needs a non-null default, and an expression such as
// (now()) is refused as a default.
constexpr AddedColumn added_columns[] = {
    {"NoteVersion", "note_version", "note_version INTEGER NULL"},
};

Result<void> add_missing_columns(Storage& storage) {
  for (const AddedColumn& column : added_columns) {
    auto present = storage.execute(
        {"SELECT name FROM pragma_table_info(?) WHERE name = ?", {std::string(column.table), std::string(column.name)}});
    if (!present) return std::unexpected(std::move(present.error()));
    auto rows = sql::rows_of<ColumnNameRow>(*present);
    if (!rows) return std::unexpected(std::move(rows.error()));
    // A new notebook got the column with its table, and an older one at an earlier opening. Adding
    // it twice would be an error, so a row found here means there is nothing to do.
    if (!rows->empty()) continue;
    auto added = storage.execute(
        {"ALTER TABLE " + sql::quote_identifier(column.table) + " ADD COLUMN " + std::string(column.definition), {}});
    if (!added) return std::unexpected(std::move(added.error()));
  }
  return {};
}

// The columns that operations on one note, one directory or one label look
// rows up by. Each index has one column, so the rows of one key still come
// in insertion order, as the table scans before them answered.
sql::Statement index_on(std::string_view table, std::string_view column) {
  // Table and column joined, for example Note_directory_id. IF NOT EXISTS goes by this name alone,
  // so an index whose definition changes under the same name would not be rebuilt in existing
  // notebooks.
  const std::string name = std::string(table) + "_" + std::string(column);
  return {"CREATE INDEX IF NOT EXISTS " + sql::quote_identifier(name) + " ON " + sql::quote_identifier(table) + " (" +
              sql::quote_identifier(column) + ")",
          {}};
}

std::vector<sql::Statement> indexes() {
  return {
      index_on("Directory", "parent_id"),  index_on("Note", "directory_id"),
      index_on("NoteTag", "note_id"),      index_on("NoteTag", "tag_id"),
      index_on("NoteWorkspace", "note_id"), index_on("NoteWorkspace", "workspace_id"),
      index_on("NoteVersion", "note_id"),  index_on("DeviceNoteMapping", "note_id"),
      index_on("Conflict", "note_id"),
  };
}

Result<std::string> set_up_each(Storage& storage) {
  if (auto created = storage.execute(log_table()); !created) return std::unexpected(std::move(created.error()));
  // The log starts empty at each set-up, so its lines last only until the next one.
  if (auto emptied = storage.execute(sql::delete_from("Log").build()); !emptied) {
    return std::unexpected(std::move(emptied.error()));
  }
  for (const sql::Statement& table : other_tables()) {
    if (auto created = storage.execute(table); !created) return std::unexpected(std::move(created.error()));
  }
  // Only the notebook the sync daemon opens keeps deletions for it to send;
  // a notebook made before gets the table at its next opening.
  if (storage.kind() == Storage::Kind::SingleFile) {
    if (auto created = storage.execute(note_deletion_table()); !created) {
      return std::unexpected(std::move(created.error()));
    }
  }
  // Has to follow the table creation, since it alters tables that must exist, and precede the
  // indexes, so that an index may cover an added column.
  if (auto added = add_missing_columns(storage); !added) return std::unexpected(std::move(added.error()));
  for (const sql::Statement& index : indexes()) {
    if (auto created = storage.execute(index); !created) return std::unexpected(std::move(created.error()));
  }

  auto version = storage.execute(sql::select({"key"}).from("Meta").where(sql::eq("key", "schema_version")).build());
  if (!version) return std::unexpected(std::move(version.error()));
  if (!version->rows()) return std::unexpected(Error::invalid_state("Meta query must yield a result set"));
  // The version is written only when the key is missing. A value already stored is neither
  // compared nor overwritten.
  if (version->rows()->rows.empty()) {
    auto inserted = storage.execute(
        sql::insert_into("Meta").columns({"key", "value"}).values({"schema_version", "1"}).build());
    if (!inserted) return std::unexpected(std::move(inserted.error()));
  }

  const sql::Statement root_query = sql::select({"id"}).from("Directory").where(sql::is_null("parent_id")).build();
  auto roots = storage.execute(root_query);
  if (!roots) return std::unexpected(std::move(roots.error()));
  if (!roots->rows()) return std::unexpected(Error::invalid_state("Directory query must yield a result set"));
  // Only the name is given: parent_id stays NULL, which makes the new row match root_query, and
  // the database generates the id.
  if (roots->rows()->rows.empty()) {
    auto inserted = storage.execute(sql::insert_into("Directory").columns({"name"}).values({"Notes"}).build());
    if (!inserted) return std::unexpected(std::move(inserted.error()));
  }

  // Asked again because the insert does not answer the generated id. The same query serves a root
  // that was already there.
  auto root = storage.execute(root_query);
  if (!root) return std::unexpected(std::move(root.error()));
  auto row = sql::one_row_of<RootRow>(*root);
  if (!row) return std::unexpected(std::move(row.error()));
  return row->id;
}

}  // namespace

Result<std::string> setup(Storage& storage) {
  // A database file takes its whole set-up as one commit: one sync, not one
  // a statement, and nothing half made. The git and CSV storages write their
  // tables through on their own terms.
  if (storage.kind() != Storage::Kind::SingleFile && storage.kind() != Storage::Kind::Memory) {
    return set_up_each(storage);
  }
  auto transaction = Transaction::begin(storage);
  // From here on, a return before the commit leaves the changes to be rolled back with the
  // transaction.
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto root = set_up_each(storage);
  if (!root) return root;
  // The root id is answered only once the commit has succeeded, since after a failed one a newly
  // made root would not exist.
  if (auto committed = transaction->commit(); !committed) return std::unexpected(std::move(committed.error()));
  return root;
}

}  // namespace mw::local::schema
