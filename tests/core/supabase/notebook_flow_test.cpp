// One notebook's life on the emulator, through the hosted client alone: a
// tree of directories and notes, labels on them, edits and pins, then a
// subtree removed by tombstones and another for good. Every listing and
// grouped lookup follows, and the journal shows each request's shape.

#include <gtest/gtest.h>

#include <set>

#include "tests/core/supabase/cloud_fixture.hpp"

namespace mw::supabase {
namespace {

using testing::SignedInCloud;

// The helpers here suit one long test whose steps lean on each other: a failed call is recorded
// and the run goes on, and listings are compared without regard to the order in which rows come
// back.
class CloudNotebook : public SignedInCloud {
 protected:
  // Unwraps a result, or records its error and hands back a default T. After a failed add the
  // caller holds a record without a usable id, so later steps tend to fail too: read the first
  // failure in the output. The streamed message is evaluated only on failure, so error() is not
  // asked of a good result.
  template <class T>
  T ok(Result<T> result) {
    EXPECT_TRUE(result) << result.error().display();
    // Result<void> has no value to move out, so this branch has to be dropped at compile time
    // rather than skipped at run time.
    if constexpr (!std::is_void_v<T>) return result ? std::move(*result) : T{};
  }
  // Sorted, so expected lists must be written in ascending order, as in "list", "old", "plan v2".
  std::vector<std::string> names(const std::vector<Note>& notes) {
    std::vector<std::string> out;
    for (const Note& note : notes) out.push_back(note.name);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(CloudNotebook, ATreeOfLabelledNotesIsBuiltEditedAndTakenApart) {
  // Archive lies inside work, while home is work's sibling. The two removals at the end depend on
  // this: one takes archive out from under work, the other takes work and must leave home alone.
  const Directory work = ok(client->add_directory({.parent_id = root(), .name = "work"}));
  const Directory archive = ok(client->add_directory({.parent_id = work.id, .name = "archive"}));
  const Directory home = ok(client->add_directory({.parent_id = root(), .name = "home"}));
  const Note plan = ok(client->add_note({.directory_id = work.id, .name = "plan"}));
  const Note old = ok(client->add_note({.directory_id = archive.id, .name = "old"}));
  const Note list = ok(client->add_note({.directory_id = home.id, .name = "list"}));
  const TagData urgent = ok(client->add_tag({.name = "urgent", .color = "#f00"}));
  const WorkspaceData q3 = ok(client->add_workspace({.name = "Q3"}));
  // All three notes get the tag but only plan and old join the workspace, so the two kinds of link
  // can be told apart in the lookups below.
  for (const Note* note : {&plan, &old, &list}) ok(client->add_note_tag({.note_id = note->id, .tag_id = urgent.id}));
  ok(client->add_note_workspace({.note_id = plan.id, .workspace_id = q3.id}));
  ok(client->add_note_workspace({.note_id = old.id, .workspace_id = q3.id}));

  ok(client->update_note_content({.note_id = plan.id, .content = "# Plan\n"}));
  ok(client->rename_note({.note_id = plan.id, .name = "plan v2"}));
  EXPECT_TRUE(ok(client->toggle_note_pin({.note_id = plan.id})));
  // After this move work holds plan and list directly and home holds nothing, so removing work
  // later takes both notes with it.
  ok(client->move_note({.note_id = list.id, .directory_id = work.id}));
  ok(client->rename_directory({.directory_id = home.id, .name = "personal"}));

  EXPECT_EQ(ok(client->fetch_note_content({.note_id = plan.id})), "# Plan\n");
  // A listing covers one directory, not its subtree: old sits in archive, below work, and must not
  // show up here.
  const auto in_work = ok(client->fetch_notes({.directory_id = work.id}));
  EXPECT_EQ(names(in_work), (std::vector<std::string>{"list", "plan v2"}));
  for (const Note& note : in_work) EXPECT_EQ(note.is_pinned, note.id == plan.id);
  EXPECT_EQ(ok(client->fetch_directory({.directory_id = home.id})).name, "personal");
  // The tag lookup crosses directories: old comes from archive, the other two from work.
  EXPECT_EQ(names(ok(client->fetch_notes_by_tag({.tag_id = urgent.id}))),
            (std::vector<std::string>{"list", "old", "plan v2"}));
  EXPECT_EQ(ok(client->fetch_all_note_tags({})).size(), 3u);
  EXPECT_EQ(ok(client->fetch_note_workspaces({.note_id = old.id})), std::vector<WorkspaceData>{q3});

  // The archive goes by tombstones: its note stays stored, unlinked and unlisted.
  ok(client->soft_delete_directory_cascade(archive.id));
  EXPECT_TRUE(ok(client->is_note_tombstoned(old.id)));
  EXPECT_TRUE(ok(client->fetch_directories({.parent_id = work.id})).empty());
  EXPECT_EQ(names(ok(client->fetch_notes_by_tag({.tag_id = urgent.id}))),
            (std::vector<std::string>{"list", "plan v2"}));
  // The grouped lookup is keyed by note id, so a note without links has no entry at all.
  EXPECT_FALSE(ok(client->fetch_all_note_workspaces({})).contains(old.id));
  // Read straight from the emulator's table, because the client's own listings filter tombstones
  // out and could not tell a hidden row from a deleted one.
  EXPECT_TRUE(row_of("notes", old.id).has_value());

  // Work goes for good, with the notes moved into it; its links stay to the server.
  ok(client->delete_directory_for_good(work.id));
  // The expected value is fetched afresh because the local home still carries its name from before
  // the rename; comparing with it would fail on "personal".
  EXPECT_EQ(ok(client->fetch_directories({.parent_id = root()})),
            std::vector<Directory>{ok(client->fetch_directory({.directory_id = home.id}))});
  EXPECT_TRUE(ok(client->fetch_notes_by_tag({.tag_id = urgent.id})).empty());
  EXPECT_TRUE(ok(client->fetch_notes_by_workspace({.workspace_id = q3.id})).empty());
  EXPECT_EQ(emulator.rows("notes").size(), 1u);  // the archive's tombstone: another parent, not walked again
  ok(client->remove_tag({.tag_id = urgent.id}));
  ok(client->remove_workspace({.workspace_id = q3.id}));
  EXPECT_TRUE(ok(client->fetch_all_note_tags({})).empty());
  EXPECT_TRUE(ok(client->fetch_tags({})).empty());
  EXPECT_TRUE(ok(client->fetch_workspaces({})).empty());

  // Every request had one of the expected shapes: its method, table and
  // query keys in order, values shown only for in-lists and "is.null".
  std::set<std::string> shapes;
  // Ids are dropped so that a shape is the same on every run. A listing with directory_id=eq.X,
  // deleted_at=is.null and a select becomes "GET notes directory_id deleted_at=null select". A
  // value such as not.is.null leaves the bare key, as in "GET notes select id deleted_at".
  for (const auto& entry : emulator.journal().requests()) {
    // Cuts by length without looking at the text, which relies on each journalled path starting
    // with this prefix.
    std::string shape = entry.method + " " + entry.path.substr(std::string_view("/rest/v1/").size());
    for (const auto& [key, value] : test::cloud::query_pairs(entry.raw_query)) {
      shape += " " + key + (value.starts_with("in.(") ? "=in" : value == "is.null" ? "=null" : "");
    }
    shapes.insert(shape);
  }
  // The comparison is exact both ways: a new kind of request fails it, and so does one no longer
  // sent. Key order counts, hence two entries for notes by directory that differ only in where
  // select stands. Being a set, it says nothing of how often or in what order requests were made.
  EXPECT_EQ(shapes, (std::set<std::string>{
                        "DELETE device_note_mappings note_id",
                        "DELETE directories id",
                        "DELETE note_tags note_id",
                        "DELETE note_tags tag_id",
                        "DELETE note_workspaces note_id",
                        "DELETE note_workspaces workspace_id",
                        "DELETE notes directory_id",
                        "DELETE shared_workspace_notes note_id",
                        "DELETE tags id",
                        "DELETE workspaces id",
                        "GET directories id deleted_at=null",
                        "GET directories parent_id deleted_at=null",
                        "GET note_tags select",
                        "GET note_tags tag_id",
                        "GET note_workspaces note_id",
                        "GET note_workspaces select",
                        "GET note_workspaces workspace_id",
                        "GET notes directory_id deleted_at=null select",
                        "GET notes directory_id select deleted_at=null",
                        "GET notes id select deleted_at=null",
                        "GET notes id=in select deleted_at=null",
                        "GET notes select id deleted_at",
                        "GET notes select id deleted_at=null",
                        "GET tags id=in",
                        "GET tags select",
                        "GET workspaces id=in",
                        "GET workspaces select",
                        "PATCH directories id",
                        "PATCH notes directory_id",
                        "PATCH notes id",
                        "PATCH notes id deleted_at=null select",
                        "POST directories",
                        "POST note_tags",
                        "POST note_workspaces",
                        "POST notes",
                        "POST tags",
                        "POST workspaces",
                    }));
}

}  // namespace
}  // namespace mw::supabase
