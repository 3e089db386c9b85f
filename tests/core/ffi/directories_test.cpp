// The directories of a notebook as the application calls them: through the
// C entries, on a single-file notebook in a temporary home.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/note_links.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiDirectory;
using ffi::FfiErrorKind;

constexpr std::string_view unknown_directory_id = "01890f3c-0000-7000-8000-0000000000d1";

struct DeletedDirectoryRow {
  std::string id;
};
MW_RECORD(DeletedDirectoryRow, MW_FIELD(id));

class DirectoriesUnopened : public BoundaryTest {
 protected:
  Finished list(std::string_view parent_id) {
    return finish_buffer(mw_core_list_directories(core(), text(parent_id)));
  }
  Finished create(std::string_view parent_id, std::string_view name) {
    return finish_buffer(mw_core_create_directory(core(), text(parent_id), text(name)));
  }
  Finished rename(std::string_view directory_id, std::string_view new_name) {
    return finish_void(mw_core_rename_directory(core(), text(directory_id), text(new_name)));
  }
  Finished remove(std::string_view directory_id) {
    return finish_void(mw_core_delete_directory(core(), text(directory_id)));
  }
  Finished move(std::string_view directory_id, std::string_view new_parent_id) {
    return finish_void(mw_core_move_directory(core(), text(directory_id), text(new_parent_id)));
  }
  Finished reorder(std::string_view directory_id, std::int64_t order) {
    return finish_void(mw_core_reorder_directory(core(), text(directory_id), order));
  }
  Finished root() { return finish_buffer(mw_core_get_root_directory(core())); }
};

TEST_F(DirectoriesUnopened, WithoutANotebookOnlyAnEmptyNameIsJudged) {
  const std::string id(unknown_directory_id);
  for (const auto& [method, finished] : std::vector<std::pair<std::string, Finished>>{
           {"list_directories", list(id)},
           {"create_directory", create(id, "Named")},
           {"rename_directory", rename(id, "Named")},
           {"delete_directory", remove(id)},
           {"move_directory", move(id, id)},
           {"reorder_directory", reorder(id, 1)},
           {"get_root_directory", root()},
       }) {
    ASSERT_EQ(finished.code, 1) << method;
    EXPECT_EQ(finished.error(), ffi::FfiError::not_initialized()) << method;
  }
  expect_failure(create(id, ""), FfiErrorKind::InvalidInput, "missing required field", "create_directory");
  expect_failure(rename(id, ""), FfiErrorKind::InvalidInput, "missing required field", "rename_directory");
}

class Directories : public DirectoriesUnopened {
 protected:
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    fs::create_directories(dir_ / "files");
    const Finished found = root();
    ASSERT_EQ(found.code, 0) << found.error().display();
    root_ = found.value<FfiDirectory>();
  }

  FfiDirectory made(std::string_view parent_id, std::string_view name) {
    const Finished finished = create(parent_id, name);
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<FfiDirectory>();
  }

  std::vector<FfiDirectory> listed(std::string_view parent_id) {
    const Finished finished = list(parent_id);
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<std::vector<FfiDirectory>>();
  }

  // The directory as stored now, found among its parent's children.
  FfiDirectory stored(const FfiDirectory& directory) {
    for (FfiDirectory& child : listed(directory.parent_id)) {
      if (child.id == directory.id) return child;
    }
    ADD_FAILURE() << directory.name << " is not below " << directory.parent_id;
    return {};
  }

  // A note made through the entry, with its file at files/<name>.md; its id.
  std::string note_in(std::string_view directory_id, const std::string& name) {
    const fs::path path = dir_ / "files" / (name + ".md");
    const Finished finished =
        finish_buffer(mw_core_create_note(core(), text(directory_id), text(name), text(path.string())));
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<ffi::FfiNote>().id;
  }

  void run_sql(const std::string& statement) {
    on_notebook([&](local::LocalBackend& notebook) {
      auto done = notebook.db().storage().execute_sql(statement);
      ASSERT_TRUE(done) << done.error().display();
    });
  }

  FfiDirectory root_;
};

TEST_F(Directories, TheRootIsRenamedButNeverRemovedMovedOrReordered) {
  const FfiDirectory child = made(root_.id, "Child");
  const std::string note = note_in(root_.id, "top");
  struct Case {
    std::string method;
    std::function<Finished()> call;
    std::string message;
  };
  const Case cases[] = {
      {"delete_directory", [&] { return remove(root_.id); }, "access denied"},
      {"move_directory", [&] { return move(root_.id, child.id); }, "access denied"},
      {"move_directory to the unknown", [&] { return move(root_.id, unknown_directory_id); }, "access denied"},
      {"reorder_directory", [&] { return reorder(root_.id, 5); }, "cannot reorder root directory"},
  };
  for (const Case& c : cases) {
    expect_failure(c.call(), FfiErrorKind::PermissionDenied, c.message, c.method);
    const Finished after = root();
    ASSERT_EQ(after.code, 0) << c.method;
    EXPECT_EQ(after.value<FfiDirectory>(), root_) << c.method;
    EXPECT_EQ(listed(root_.id), std::vector<FfiDirectory>{child}) << c.method;
  }
  on_notebook([&](local::LocalBackend& notebook) { EXPECT_EQ(rows_naming_note(notebook.db(), note), 2); });

  ASSERT_EQ(rename(root_.id, "Everything").code, 0);
  const FfiDirectory renamed = root().value<FfiDirectory>();
  EXPECT_EQ(renamed.name, "Everything");
  EXPECT_EQ(renamed.id, root_.id);
  EXPECT_EQ(renamed.parent_id, root_.id);
}

TEST_F(Directories, TheRootNamesItselfAsItsParent) {
  EXPECT_EQ(root_.parent_id, root_.id);
  EXPECT_EQ(root_.name, "Notes");
  on_notebook([&](local::LocalBackend& notebook) { EXPECT_EQ(root_.id, notebook.root_id()); });
}

TEST_F(Directories, NamesMeetOneRuleWhenCreatedAndWhenRenamed) {
  EXPECT_EQ(made(root_.id, std::string(255, 'n')).name, std::string(255, 'n'));
  const FfiDirectory directory = made(root_.id, " Plans ");
  EXPECT_EQ(directory.name, " Plans ") << "stored untrimmed";
  EXPECT_EQ(directory.sort_order, 0);
  EXPECT_EQ(directory.parent_id, root_.id);
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"   ", "validation error: directory name cannot be empty"},
      {std::string(256, 'n'), "validation error: directory name exceeds maximum length of 255 characters (got 256)"},
  };
  for (const Case& c : cases) {
    expect_failure(create(root_.id, c.name), FfiErrorKind::InvalidInput, c.message, "create " + c.name);
    expect_failure(rename(directory.id, c.name), FfiErrorKind::InvalidInput, c.message, "rename " + c.name);
  }
  EXPECT_EQ(stored(directory).name, " Plans ") << "nothing renamed";
  EXPECT_EQ(listed(root_.id).size(), 2U) << "nothing created";

  ASSERT_EQ(rename(directory.id, "Work").code, 0);
  EXPECT_EQ(stored(directory).name, "Work");
}

TEST_F(Directories, ListingGivesTheChildrenAsStored) {
  const FfiDirectory a = made(root_.id, "A");
  const FfiDirectory b = made(root_.id, "B");
  const FfiDirectory inner = made(a.id, "Inner");
  EXPECT_EQ(listed(root_.id), (std::vector<FfiDirectory>{a, b}));
  EXPECT_EQ(listed(a.id), std::vector<FfiDirectory>{inner});
  EXPECT_TRUE(listed(b.id).empty());
  EXPECT_TRUE(listed(unknown_directory_id).empty()) << "a well-formed id that names no directory";

  const Finished malformed = list("not-a-uuid");
  ASSERT_EQ(malformed.code, 1);
  const ffi::FfiError error = malformed.error();
  EXPECT_EQ(error.kind, FfiErrorKind::InvalidInput);
  EXPECT_TRUE(error.message.starts_with("validation error: invalid UUID format: ")) << error.message;
  EXPECT_TRUE(error.message.ends_with("got 'not-a-uuid'")) << error.message;
}

TEST_F(Directories, AMoveBelowItselfIsRefusedAndChangesNothing) {
  const FfiDirectory a = made(root_.id, "A");
  const FfiDirectory child = made(a.id, "Child");
  const FfiDirectory grandchild = made(child.id, "Grandchild");
  for (const FfiDirectory& target : {a, child, grandchild}) {
    expect_failure(move(a.id, target.id), FfiErrorKind::InvalidInput,
                   "validation error: cannot move a directory into itself or one of its subdirectories",
                   "below " + target.name);
    EXPECT_EQ(listed(root_.id), std::vector<FfiDirectory>{a});
    EXPECT_EQ(listed(a.id), std::vector<FfiDirectory>{child});
    EXPECT_EQ(listed(child.id), std::vector<FfiDirectory>{grandchild});
  }

  const FfiDirectory b = made(root_.id, "B");
  ASSERT_EQ(move(b.id, grandchild.id).code, 0);
  EXPECT_EQ(listed(root_.id), std::vector<FfiDirectory>{a});
  const std::vector<FfiDirectory> below = listed(grandchild.id);
  ASSERT_EQ(below.size(), 1U);
  EXPECT_EQ(below[0].id, b.id);
  EXPECT_EQ(below[0].parent_id, grandchild.id);
}

TEST_F(Directories, AnyOrderIsStoredAndNoSiblingIsShifted) {
  const FfiDirectory a = made(root_.id, "A");
  const FfiDirectory b = made(root_.id, "B");
  for (const std::int64_t order : {std::int64_t{-3}, std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min()}) {
    ASSERT_EQ(reorder(a.id, order).code, 0) << order;
    EXPECT_EQ(stored(a).sort_order, order);
  }
  EXPECT_EQ(stored(b).sort_order, 0);
}

// Each note below the directory goes with every row that refers to it and
// its snapshot folder; its file stays, and a note elsewhere keeps its links.
TEST_F(Directories, DeletingADirectoryLeavesNothingOfItsNotesButTheirFiles) {
  const FfiDirectory gone = made(root_.id, "Gone");
  const FfiDirectory inner = made(gone.id, "Inner");
  const FfiDirectory kept = made(root_.id, "Kept");
  const std::vector<std::string> leaving = {note_in(gone.id, "outer"), note_in(inner.id, "deep")};
  const std::string staying = note_in(kept.id, "staying");
  on_notebook([&](local::LocalBackend& notebook) {
    auto tag = notebook.add_tag({.name = "urgent"});
    ASSERT_TRUE(tag) << tag.error().display();
    auto workspace = notebook.add_workspace({.name = "Work"});
    ASSERT_TRUE(workspace) << workspace.error().display();
    const NoteLinks links{.tag_id = tag->id,
                          .workspace_id = workspace->id,
                          .device_id = notebook.current_device_id().value_or("")};
    for (const std::string& note : leaving) link_note_everywhere(notebook, note, links);
    link_note_everywhere(notebook, staying, links);
  });
  std::int64_t staying_rows = 0;
  on_notebook([&](local::LocalBackend& notebook) { staying_rows = rows_naming_note(notebook.db(), staying); });
  ASSERT_GT(staying_rows, static_cast<std::int64_t>(note_link_tables.size()));
  for (const std::string& note : leaving) ASSERT_TRUE(fs::is_directory(dir_ / "data" / "versions" / note));

  const Finished deleted = remove(gone.id);
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();

  EXPECT_EQ(listed(root_.id), std::vector<FfiDirectory>{kept});
  EXPECT_TRUE(listed(gone.id).empty());
  on_notebook([&](local::LocalBackend& notebook) {
    for (const std::string& note : leaving) EXPECT_EQ(rows_naming_note(notebook.db(), note), 0) << note;
    EXPECT_EQ(rows_naming_note(notebook.db(), staying), staying_rows);
  });
  for (const std::string& note : leaving) EXPECT_FALSE(fs::exists(dir_ / "data" / "versions" / note)) << note;
  EXPECT_TRUE(fs::is_directory(dir_ / "data" / "versions" / staying));
  for (const char* file : {"outer.md", "deep.md", "staying.md"}) {
    EXPECT_TRUE(fs::exists(dir_ / "files" / file)) << file;
  }
}

// A cycle of parent links no call could make, planted in the table: the
// deletion ends, succeeds, and deletes each directory of the cycle once.
TEST_F(Directories, DeletingAPlantedCycleEndsAndRemovesEachDirectoryOnce) {
  run_sql("CREATE TABLE DeletedDirectory (id TEXT NOT NULL)");
  run_sql(
      "CREATE TRIGGER directory_deleted AFTER DELETE ON Directory BEGIN "
      "INSERT INTO DeletedDirectory (id) VALUES (OLD.id); END");
  for (const int size : {1, 2, 3}) {
    const FfiDirectory outside = made(root_.id, "Outside");
    std::vector<std::string> cycle;
    std::vector<std::string> notes;
    for (int i = 0; i < size; ++i) {
      cycle.push_back(made(i == 0 ? outside.id : cycle.back(), "Cycle").id);
      notes.push_back(note_in(cycle.back(), "cycle-" + std::to_string(size) + "-" + std::to_string(i)));
    }
    on_notebook([&](local::LocalBackend& notebook) {
      auto closed = notebook.db().storage().execute(
          local::sql::update("Directory").set("parent_id", cycle.back()).where(local::sql::eq("id", cycle.front())).build());
      ASSERT_TRUE(closed) << closed.error().display();
    });
    run_sql("DELETE FROM DeletedDirectory");

    const Finished deleted = remove(cycle.front());
    ASSERT_EQ(deleted.code, 0) << size << ": " << deleted.error().display();

    std::vector<std::string> removed;
    on_notebook([&](local::LocalBackend& notebook) {
      auto result = notebook.db().storage().execute_sql("SELECT id FROM DeletedDirectory ORDER BY id");
      ASSERT_TRUE(result) << result.error().display();
      auto rows = local::sql::rows_of<DeletedDirectoryRow>(*result);
      ASSERT_TRUE(rows) << rows.error().display();
      for (DeletedDirectoryRow& row : *rows) removed.push_back(std::move(row.id));
      for (const std::string& note : notes) EXPECT_EQ(rows_naming_note(notebook.db(), note), 0) << note;
    });
    std::ranges::sort(cycle);
    EXPECT_EQ(removed, cycle) << size;
    EXPECT_EQ(listed(outside.id), std::vector<FfiDirectory>{}) << size;
    ASSERT_EQ(remove(outside.id).code, 0);
  }
  EXPECT_TRUE(listed(root_.id).empty());
}

}  // namespace
}  // namespace mw::test
