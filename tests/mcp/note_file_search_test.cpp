// Which file is a note's once the user moved, copied or replaced it on
// disk while no file index watched: the id it carries decides, a kept copy
// never counts, and where two files carry one id the note is moved to
// neither.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/mcp/support/tool_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::mcp::tools::note_file_search_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class NoteFileSearch : public test::ToolTest {
 protected:
  // A new note with `text`, and its file.
  std::pair<std::string, fs::path> create(const std::string& name, const std::string& text) {
    const json created = ok("create_note", {{"name", name}, {"content", text}});
    const std::string id = created["id"];
    for (const std::string& name : test::entry_names(notes())) {
      if (test::read_file(notes() / name).contains(id)) return {id, notes() / name};
    }
    ADD_FAILURE() << "no file carries " << id;
    return {id, {}};
  }

  static void move(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::rename(from, to);
  }

  // The text read_note answers, none when it fails.
  std::optional<std::string> read(const std::string& id) {
    const test::ToolAnswer answer = call("read_note", {{"note_id", id}});
    if (answer.is_error) return std::nullopt;
    return answer.json()["content"].get<std::string>();
  }

  // Whether read_note answers a text ending in `body` (the note's block
  // comes first).
  bool reads(const std::string& id, const std::string& body) {
    const std::optional<std::string> text = read(id);
    EXPECT_TRUE(text && text->ends_with(body)) << text.value_or("(failed)");
    return text && text->ends_with(body);
  }

  fs::path notes() const { return data_dir() / "notes"; }
};

// A conflict copy keeps the text another program wrote, the note's block
// with it: it is never taken for the note, not while the note's own file is
// away, nor once the file is back in another folder.
TEST_F(NoteFileSearch, AKeptCopyIsNeverTheNote) {
  int round = 0;
  for (const std::string copy_name : {"plan.conflict.md", "plan.conflict.7.md"}) {
    SCOPED_TRACE(copy_name);
    ++round;
    const auto [id, file] = create("plan", "# Plan\n");
    const std::string text = test::read_file(file);
    const fs::path copy = file.parent_path() / copy_name;
    test::write_file(copy, text + "An editor's line.\n");
    const fs::path away = home() / "away" / "plan.md";
    move(file, away);

    EXPECT_EQ(read(id), std::nullopt);
    EXPECT_TRUE(call("edit_note", {{"note_id", id}, {"content", "# Lost?\n"}}).is_error);
    EXPECT_EQ(test::read_file(copy), text + "An editor's line.\n");

    const fs::path archived = notes() / ("archive " + std::to_string(round)) / "plan.md";
    move(away, archived);
    EXPECT_TRUE(reads(id, "\n# Plan\n"));
    EXPECT_EQ(ok("edit_note", {{"note_id", id}, {"content", "# Planned\n"}})["status"], "updated");
    EXPECT_TRUE(test::read_file(archived).ends_with("\n# Planned\n")) << test::read_file(archived);
    EXPECT_EQ(test::read_file(copy), text + "An editor's line.\n");
    EXPECT_FALSE(fs::exists(file));
  }
}

// A `cp -p` copy beside the moved note carries its id too: the note is
// moved to neither, the read says which files, and no edit writes any file
// (nor makes one at the old path) until one of them is the note's alone.
TEST_F(NoteFileSearch, TwoFilesCarryingOneIdMoveTheNoteToNeither) {
  const auto [id, file] = create("plan", "# Plan\n");
  const std::string text = test::read_file(file);
  const fs::path moved = notes() / "archive" / "plan.md";
  move(file, moved);
  const fs::path copied = notes() / "archive" / "plan copy.md";
  fs::copy_file(moved, copied);

  for (const std::string tool : {"read_note", "edit_note"}) {
    SCOPED_TRACE(tool);
    json arguments = {{"note_id", id}};
    if (tool == "edit_note") arguments["content"] = "# Which?\n";
    const std::string said = refused(tool, arguments);
    EXPECT_TRUE(said.contains(moved.string())) << said;
    EXPECT_TRUE(said.contains(copied.string())) << said;
  }
  EXPECT_EQ(test::read_file(moved), text);
  EXPECT_EQ(test::read_file(copied), text);
  EXPECT_FALSE(fs::exists(file));

  fs::remove(copied);
  EXPECT_TRUE(reads(id, "\n# Plan\n"));
  EXPECT_EQ(ok("edit_note", {{"note_id", id}, {"content", "# One again\n"}})["status"], "updated");
  EXPECT_TRUE(test::read_file(moved).ends_with("\n# One again\n")) << test::read_file(moved);
}

// The user archives the note's file and starts a new one under the old
// name, without a block: the archived file is the note's, and the new one
// stays as the user wrote it. A file that lost its block while no other
// carries the id is still the note's.
TEST_F(NoteFileSearch, AFreshFileAtAMovedNotesOldNameIsLeftAlone) {
  const auto [id, file] = create("todo", "# Todo\n- old item\n");
  const fs::path archived = notes() / "archive" / "todo-2026.md";
  move(file, archived);
  test::write_file(file, "# Fresh list\n");

  EXPECT_TRUE(reads(id, "\n# Todo\n- old item\n"));
  EXPECT_EQ(ok("edit_note", {{"note_id", id}, {"content", "# Todo\n- done\n"}})["status"], "updated");
  EXPECT_TRUE(test::read_file(archived).ends_with("\n# Todo\n- done\n")) << test::read_file(archived);
  EXPECT_EQ(test::read_file(file), "# Fresh list\n");
  EXPECT_TRUE(reads(id, "\n# Todo\n- done\n"));

  const auto [kept, kept_file] = create("kept", "# Kept\n");
  test::write_file(kept_file, "# Emptied of its block\n");
  EXPECT_EQ(read(kept), "# Emptied of its block\n");
  EXPECT_EQ(ok("edit_note", {{"note_id", kept}, {"content", "# Kept again\n"}})["status"], "updated");
  EXPECT_TRUE(test::read_file(kept_file).contains(kept));
  EXPECT_TRUE(test::read_file(kept_file).ends_with("\n# Kept again\n")) << test::read_file(kept_file);
}

// A note whose file is gone is remembered as missing; moved back into the
// notebook, into a folder that was there or one made for it, it is found
// on the next request.
TEST_F(NoteFileSearch, ANoteRememberedMissingIsFoundOnceMovedBack) {
  fs::create_directories(notes() / "there");
  for (const std::string to : {"there/back.md", "made/for/it/back.md", "back.md"}) {
    SCOPED_TRACE(to);
    const auto [id, file] = create("wandering", "# Wandering\n");
    const fs::path away = home() / "away.md";
    move(file, away);
    EXPECT_EQ(read(id), std::nullopt);
    EXPECT_EQ(read(id), std::nullopt);

    move(away, notes() / to);
    EXPECT_TRUE(reads(id, "\n# Wandering\n"));
  }
}

}  // namespace
}  // namespace mw::mcp::tools::note_file_search_test
