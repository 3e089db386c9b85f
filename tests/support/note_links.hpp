#pragma once

// A note given a row in every table that refers to notes, and the count of
// the rows that still name it: for tests that a removal leaves nothing of a
// note behind but its file.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/local/local_backend.hpp"
#include "core/local/store/sql/statement.hpp"

namespace mw::test {

// The tables whose rows name a note in their `note_id` column.
inline constexpr std::array<std::string_view, 5> note_link_tables = {"NoteTag", "NoteWorkspace", "NoteVersion",
                                                                     "DeviceNoteMapping", "Conflict"};

struct NoteLinks {
  std::string tag_id;
  std::string workspace_id;
  std::string device_id;
  std::filesystem::path folder;  // the note is mapped to folder/<id>.md, which is not written
};

// Tags the note, puts it in the workspace, snapshots it (a row and the
// folder versions/<id> of a single-file notebook), maps it on the device
// and records an open conflict of it.
inline void link_note_everywhere(local::LocalBackend& notebook, const std::string& note_id, const NoteLinks& links) {
  ASSERT_TRUE(notebook.add_note_tag({.note_id = note_id, .tag_id = links.tag_id}));
  ASSERT_TRUE(notebook.add_note_workspace({.note_id = note_id, .workspace_id = links.workspace_id}));
  auto snapshot = notebook.create_note_version({.note_id = note_id, .content = "snapshot of " + note_id});
  ASSERT_TRUE(snapshot) << snapshot.error().display();
  ASSERT_TRUE(notebook.set_note_path(
      {.device_id = links.device_id, .note_id = note_id, .local_path = (links.folder / (note_id + ".md")).string()}));
  auto conflict = notebook.db().storage().execute(local::sql::insert_into("Conflict")
                                                      .columns({"note_id", "base_version", "local_version",
                                                                "remote_version"})
                                                      .values({note_id, std::int64_t{1}, std::int64_t{2}, std::int64_t{3}})
                                                      .build());
  ASSERT_TRUE(conflict) << conflict.error().display();
}

// The rows that name the note: its own Note row and those of every table
// of note_link_tables; -1 when a count fails.
inline std::int64_t rows_naming_note(local::Db& db, const std::string& note_id) {
  auto rows_in = [&](std::string_view table, std::string_view column) -> std::int64_t {
    auto result = db.storage().execute(
        local::sql::select({std::string(column)}).from(table).where(local::sql::eq(column, note_id)).build());
    if (!result || result->rows() == nullptr) return -1;
    return static_cast<std::int64_t>(result->rows()->rows.size());
  };
  std::int64_t total = rows_in("Note", "id");
  for (std::string_view table : note_link_tables) {
    const std::int64_t rows = rows_in(table, "note_id");
    if (rows < 0 || total < 0) return -1;
    total += rows;
  }
  return total;
}

}  // namespace mw::test
