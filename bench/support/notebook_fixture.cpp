/*
 * Fills an open database with a synthetic notebook by running set-wise SQL, then writes the
 * Markdown files of the first notes. Temporary tables map the numbers 0, 1, 2 and so on to
 * generated ids, and modulo joins on those numbers decide which folder, tags and workspace a note
 * gets. The ids are read back in number order before the temporary tables are dropped, all within
 * one transaction. Errors travel up as `Result` values, and a failure before the commit ends in a
 * rollback.
 */
#include "bench/support/notebook_fixture.hpp"

#include <fstream>
#include <algorithm>
#include <utility>
#include <string_view>

namespace mw::bench {

namespace {

namespace sql = local::sql;

// The numbers 0 .. ?-1 as rows of `k(i)`.
constexpr std::string_view numbers = "WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i + 1 < ?) ";

// Executes one statement for its effect and drops its rows. Parameters bind by position, so a text
// that starts with `numbers` takes the row count as its first value.
Result<void> run(local::Db& db, std::string text, std::vector<sql::Value> params = {}) {
  auto done = db.storage().execute(sql::Statement{std::move(text), std::move(params)});
  if (!done) return std::unexpected(std::move(done.error()));
  return {};
}

// Sorting by `k` makes the position in the vector equal the number used in the joins. The table
// name is spliced into the text because SQL cannot bind identifiers, so it must come from a
// literal in the code.
Result<std::vector<std::string>> ids_of(local::Db& db, std::string_view table) {
  auto result = db.storage().execute(sql::Statement{"SELECT id FROM " + std::string(table) + " ORDER BY k", {}});
  if (!result) return std::unexpected(std::move(result.error()));
  std::vector<std::string> ids;
  if (const sql::RowSet* rows = result->rows()) {
    ids.reserve(rows->rows.size());
    for (auto& row : rows->rows) ids.push_back(std::move(row.at(0).text));
  }
  return ids;
}

// A temporary table `name(k, id)` of `count` fresh ids numbered from 0.
Result<void> numbered_ids(local::Db& db, std::string_view name, std::int64_t count) {
  const std::string table(name);
  if (auto made = run(db, "CREATE TEMP TABLE " + table + "(k INTEGER PRIMARY KEY, id TEXT NOT NULL)"); !made) {
    return made;
  }
  // The recursion emits 0 before it tests the limit: a count of 3 gives 0, 1, 2, but a count of 0
  // would still give one row. The counts must therefore be at least 1.
  return run(db, "INSERT INTO " + table + " " + std::string(numbers) + "SELECT i, generate_uuid() FROM k", {count});
}

Result<void> fill_rows(local::Db& db, const std::filesystem::path& files_dir, std::int64_t notes,
                       std::int64_t per_directory) {
  // For 10,000 notes at 100 per folder: 100 leaves, 10 tops, 100 tags, 10 workspaces. Adding 9
  // rounds the tops up, so 25 leaves get 3 tops, the last holding 5. Fewer than 1,000 notes would
  // make `workspaces` 0, which is then a divisor in a join.
  const std::int64_t leaves = notes / per_directory;
  const std::int64_t tops = (leaves + 9) / 10;
  const std::int64_t tags = notes / 100;
  const std::int64_t workspaces = notes / 1000;
  const std::string& root = db.root_id();
  const sql::Value device = db.current_device_id() ? sql::Value(*db.current_device_id()) : sql::Value(nullptr);

  // The order matters, as later statements join on rows of earlier ones. Leaf 37 lies under top 3
  // at position 7, and `bench_dir` recovers 37 as 3 * 10 + 7; this relies on the root having no
  // other child folders. With 100 leaves, note 234 goes to folder 34 at position 2. The second tag
  // is shifted by half the tag count, so with 100 tags note 60 gets tags 60 and 10, never the same
  // one twice. Versions run from 1 to 3, matching the note's `version_number`.
  const std::vector<std::pair<std::string, std::vector<sql::Value>>> steps = {
      {"INSERT INTO Directory(parent_id, name, sort_order) " + std::string(numbers) +
           "SELECT ?, 'Folder ' || i, i FROM k",
       {tops, root}},
      {"INSERT INTO Directory(parent_id, name, sort_order) " + std::string(numbers) +
           "SELECT top.id, 'Folder ' || (k.i / 10) || '.' || (k.i % 10), k.i % 10 FROM k "
           "JOIN Directory AS top ON top.parent_id = ? AND top.sort_order = k.i / 10",
       {leaves, root}},
      {"CREATE TEMP TABLE bench_dir(k INTEGER PRIMARY KEY, id TEXT NOT NULL)", {}},
      {"INSERT INTO bench_dir SELECT top.sort_order * 10 + leaf.sort_order, leaf.id FROM Directory AS leaf "
       "JOIN Directory AS top ON leaf.parent_id = top.id WHERE top.parent_id = ?",
       {root}},
      {"INSERT INTO Note(id, name, directory_id, origin, sort_order, version_number) "
       "SELECT n.id, 'Note ' || n.k, d.id, 'created', n.k / ?, 3 FROM bench_note AS n "
       "JOIN bench_dir AS d ON d.k = n.k % ?",
       {leaves, leaves}},
      {"INSERT INTO Tag(id, name) SELECT id, 'tag-' || k FROM bench_tag", {}},
      {"INSERT INTO NoteTag(note_id, tag_id) SELECT n.id, t.id FROM bench_note AS n "
       "JOIN bench_tag AS t ON t.k = n.k % ?",
       {tags}},
      {"INSERT INTO NoteTag(note_id, tag_id) SELECT n.id, t.id FROM bench_note AS n "
       "JOIN bench_tag AS t ON t.k = (n.k + ?) % ?",
       {tags / 2, tags}},
      {"INSERT INTO Workspace(id, name) SELECT id, 'workspace-' || k FROM bench_workspace", {}},
      {"INSERT INTO NoteWorkspace(note_id, workspace_id) SELECT n.id, w.id FROM bench_note AS n "
       "JOIN bench_workspace AS w ON w.k = n.k % ?",
       {workspaces}},
      {"INSERT INTO NoteVersion(note_id, version_number, content_size, device_id) "
       "WITH RECURSIVE v(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM v WHERE n < 3) "
       "SELECT bench_note.id, v.n, 100, ? FROM bench_note, v",
       {device}},
      {"INSERT INTO DeviceNoteMapping(device_id, note_id, local_path) "
       "SELECT ?, id, ? || '/' || id || '.md' FROM bench_note",
       {device, files_dir.string()}},
  };
  // These three tables must exist before the steps run, since the steps read their ids from them;
  // `bench_dir` is made by a step because its ids come from the inserted folders.
  if (auto made = numbered_ids(db, "bench_note", notes); !made) return made;
  if (auto made = numbered_ids(db, "bench_tag", tags); !made) return made;
  if (auto made = numbered_ids(db, "bench_workspace", workspaces); !made) return made;
  for (const auto& [text, params] : steps) {
    if (auto done = run(db, text, params); !done) return done;
  }
  return {};
}

}  // namespace

Result<Notebook> fill_notebook(local::Db& db, const std::filesystem::path& files_dir, std::size_t notes,
                               std::size_t files, std::size_t per_directory) {
  // Done outside the transaction, so a rollback leaves the directory in place.
  std::filesystem::create_directories(files_dir);
  // One transaction, so that planting the rows costs one commit; a failure
  // rolls it back.
  if (auto begun = run(db, "BEGIN IMMEDIATE"); !begun) return std::unexpected(std::move(begun.error()));
  Notebook notebook;
  std::vector<std::vector<std::string>> ids;
  auto planted = [&]() -> Result<void> {
    if (auto filled =
            fill_rows(db, files_dir, static_cast<std::int64_t>(notes), static_cast<std::int64_t>(per_directory));
        !filled) {
      return filled;
    }
    // The order of this list fixes the meaning of `ids[0]` to `ids[3]` below. Each table is read
    // before it is dropped.
    for (std::string_view table : {"bench_dir", "bench_note", "bench_tag", "bench_workspace"}) {
      auto listed = ids_of(db, table);
      if (!listed) return std::unexpected(std::move(listed.error()));
      ids.push_back(std::move(*listed));
      if (auto dropped = run(db, "DROP TABLE temp." + std::string(table)); !dropped) return dropped;
    }
    return run(db, "COMMIT");
  }();
  // Also reached when the commit itself fails. The rollback's own result is ignored so that the
  // caller gets the first error.
  if (!planted) {
    (void)run(db, "ROLLBACK");
    return std::unexpected(std::move(planted.error()));
  }

  notebook.directory_ids = std::move(ids[0]);
  notebook.note_ids = std::move(ids[1]);
  notebook.tag_ids = std::move(ids[2]);
  notebook.workspace_ids = std::move(ids[3]);
  // Asking for more files than there are notes gives one file per note.
  notebook.files = std::min(files, notebook.note_ids.size());
  for (std::size_t i = 0; i < notebook.files; ++i) {
    // The name must match the `local_path` planted for this note, which is `files_dir`, a slash,
    // the id and `.md`. Since notes are dealt out across folders, the first files belong to
    // different folders. The rows are already committed here, so a write error returns without
    // undoing them.
    std::ofstream out(files_dir / (notebook.note_ids[i] + ".md"), std::ios::binary);
    out << "# Note " << i << "\n\nA line of text that a benchmark reads and replaces.\n";
    if (!out) return std::unexpected(Error::backend_error("cannot write note file in " + files_dir.string()));
  }
  return notebook;
}

}  // namespace mw::bench
