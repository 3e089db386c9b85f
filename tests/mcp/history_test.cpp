// One note's history written through the real write paths (the first text
// of a created note, edits, a restore, a resolved conflict), then a conflict
// whose auto-merge must run against the true common ancestor: snapshot
// numbers drift away from note versions on the way, so a base looked up by
// number merges against the wrong text.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/mcp/support/tool_notebook.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::mcp::tools {
namespace {

using test::lines_of;

class NoteHistory : public test::ToolNotebook {
 protected:
  // A stored text but the note's block, which the first edit puts back into
  // the file that had none.
  static std::string without_block(const std::string& text) {
    return frontmatter_injector::remove_marblewick_block(text).value_or(text);
  }

  // A created note whose first text goes through the content path and
  // takes the note's first snapshot, as note creation does.
  std::string created_note(const std::string& text) {
    const std::filesystem::path path = dir_ / "notes" / "plan.md";
    test::write_file(path, "");
    auto guard = state_->lock();
    local::LocalBackend& notebook = guard.backend();
    auto note = notebook.add_note({.directory_id = notebook.root_id(), .name = "plan.md"});
    EXPECT_TRUE(note) << note.error();
    EXPECT_TRUE(notebook.set_note_path(
        {.device_id = *notebook.current_device_id(), .note_id = note->id, .local_path = path.string()}));
    EXPECT_TRUE(notebook.update_note_content({.note_id = note->id, .content = text}));
    EXPECT_TRUE(notebook.create_note_version({.note_id = note->id, .content = text}));
    return note->id;
  }

  nlohmann::json edit(const std::string& id, const std::string& text, std::int64_t expected) {
    return call_ok("edit_note",
                   nlohmann::json{{"note_id", id}, {"content", text}, {"expected_version", expected}}.dump());
  }

  nlohmann::json resolve(const std::string& conflict_id, const std::string& resolution) {
    return call_ok("resolve_conflict",
                   nlohmann::json{{"conflict_id", conflict_id}, {"resolution", resolution}}.dump());
  }
};

TEST_F(NoteHistory, AConflictAfterEditsARestoreAndAResolutionMergesAgainstItsTrueAncestor) {
  const std::string t1 = "# Plan\nalpha\nbeta\ngamma\n";
  const std::string id = created_note(t1);  // v1, snapshot 1
  // v1's text has its snapshot already, so this edit takes none.
  EXPECT_EQ(edit(id, "# Plan\nalpha\nbeta\ngamma\ndelta\n", 1)["version"], 2);
  const std::string t3 = "# Plan\nalpha\nbeta two\ngamma\ndelta\n";
  EXPECT_EQ(edit(id, t3, 2)["version"], 3);  // snapshot 2 holds v2

  // The restore moves the note on (snapshot 3 holds v3) and records the
  // restored text again (snapshot 4, holding v4).
  call_ok("restore_version", nlohmann::json{{"note_id", id}, {"version_number", 1}}.dump());
  EXPECT_EQ(note_version(id), 4);
  EXPECT_EQ(note_body("plan.md"), t1);

  // A writer that read v3: its base is v3's text, not snapshot 3's.
  const nlohmann::json first = edit(id, t3 + "epsilon\n", 3);
  ASSERT_EQ(first["status"], "conflict");
  EXPECT_EQ(first["base_version"], 3);
  const nlohmann::json shown = call_ok("get_conflict", nlohmann::json{{"conflict_id", first["conflict_id"]}}.dump());
  EXPECT_EQ(without_block(shown["base_content"]), t3);
  // v5; the text it replaces (v4's) is the newest snapshot already.
  resolve(first["conflict_id"], "keep_local");
  const std::string t5 = t3 + "epsilon\n";
  EXPECT_EQ(note_version(id), 5);

  // The other writer deletes "delta" (snapshot 5 holds v5); a stale writer
  // of v5 changes "alpha".
  EXPECT_EQ(edit(id, "# Plan\nalpha\nbeta two\ngamma\nepsilon\n", 5)["version"], 6);
  const nlohmann::json second = edit(id, "# Plan\nALPHA\nbeta two\ngamma\ndelta\nepsilon\n", 5);
  ASSERT_EQ(second["status"], "conflict");
  EXPECT_EQ(second["base_version"], 5);
  EXPECT_EQ(second["remote_version"], 6);
  const nlohmann::json conflict =
      call_ok("get_conflict", nlohmann::json{{"conflict_id", second["conflict_id"]}}.dump());
  EXPECT_EQ(without_block(conflict["base_content"]), t5);

  test::LogCapture log;  // the notes carry no metadata block: a warning says so
  resolve(second["conflict_id"], "auto_merge");
  // Both edits, and the deleted line stays deleted.
  EXPECT_EQ(lines_of(note_body("plan.md")),
            (std::vector<std::string>{"# Plan", "ALPHA", "beta two", "gamma", "epsilon"}));
  EXPECT_EQ(note_version(id), 7);

  // The merge kept v6's text, which it replaced, as snapshot 6.
  const nlohmann::json history = call_ok("version_history", nlohmann::json{{"note_id", id}}.dump());
  EXPECT_EQ(history.size(), 6u);
}

}  // namespace
}  // namespace mw::mcp::tools
