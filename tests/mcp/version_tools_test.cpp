// The version tools on a real notebook whose snapshots come from versioned
// writes of a note file: the history, one snapshot, the line diff, the
// restore that puts an old text back into the note, and the argument checks.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/mcp/support/tool_notebook.hpp"
#include "tests/support/files.hpp"

namespace mw::mcp::tools {
namespace {

using test::keys_of;
using test::read_file;

// Histories are built through the notebook's operations, while the version tools under test are
// reached as tool calls, so a test compares what an agent reads with what the backend and the file
// hold.
class VersionTools : public test::ToolNotebook {
 protected:
  // A note whose file held each text in turn and holds the last one now;
  // every earlier text is one snapshot, the first numbered 1.
  std::string note_with_history(std::initializer_list<std::string> texts) {
    // For "one", "two", "three", make_note sets down version 1 and two writes follow, leaving
    // snapshots 1 and 2 and the note at version 3. Neighbouring texts must differ, since writing
    // an equal text makes no snapshot.
    auto text = texts.begin();
    const std::string id = make_note("history.md", *text).id;
    for (++text; text != texts.end(); ++text) write_versioned(id, *text);
    return id;
  }

  // The second argument is spliced in as it stands, so it must begin with a comma and already be
  // valid JSON: ",\"version_number\":1" gives {"note_id":"...","version_number":1}. Nothing is
  // escaped.
  static std::string args(const std::string& note_id, const std::string& more = "") {
    return "{\"note_id\":\"" + note_id + "\"" + more + "}";
  }
};

TEST_F(VersionTools, HistoryListsSnapshotsNewestFirstWithoutTexts) {
  const std::string id = note_with_history({"one\n", "two!\n", "three\n"});
  nlohmann::json history = call_ok("version_history", args(id));
  // Three texts give two entries: the present text is not a snapshot yet.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(keys_of(history[0]),
            (std::vector<std::string>{"content_size", "created_at", "device_id", "version_number"}));
  EXPECT_EQ(history[0]["version_number"], 2);
  // "two!\n" is 5 long and "one\n" is 4; the extra mark makes the sizes differ, so entries in the
  // wrong order would show.
  EXPECT_EQ(history[0]["content_size"], 5);
  EXPECT_EQ(history[0]["device_id"], device_id());
  EXPECT_TRUE(history[0]["created_at"].is_string());
  EXPECT_EQ(history[1]["version_number"], 1);
  EXPECT_EQ(history[1]["content_size"], 4);
}

TEST_F(VersionTools, HistoryOfANoteWithoutSnapshotsIsEmpty) {
  const std::string id = make_note("fresh.md", "fresh\n").id;
  EXPECT_EQ(call("version_history", args(id)).text, "[]");
  // A well-formed id that no note here has also gives an empty list, not an error.
  EXPECT_EQ(call("version_history", args("0190a1b2-c3d4-7e5f-8a6b-000000000999")).text, "[]");
}

TEST_F(VersionTools, ReadVersionAnswersTheSnapshotWithItsText) {
  const std::string id = note_with_history({"one\n", "two\n", "three\n"});
  nlohmann::json version = call_ok("read_version", args(id, ",\"version_number\":1"));
  EXPECT_EQ(keys_of(version),
            (std::vector<std::string>{"content", "created_at", "device_id", "note_id", "version_number"}));
  EXPECT_EQ(version["content"], "one\n");
  EXPECT_EQ(version["note_id"], id);
  EXPECT_EQ(version["version_number"], 1);
  EXPECT_EQ(version["device_id"], device_id());
  // 3 is the note's version: its present text; 4 is no version.
  EXPECT_EQ(call_ok("read_version", args(id, ",\"version_number\":3"))["content"], "three\n");
  EXPECT_EQ(call_error("read_version", args(id, ",\"version_number\":4")), "Version not found");
}

// The version a write answers is read and compared by that number, whether
// or not a snapshot holds it (the present text has none).
TEST_F(VersionTools, EveryVersionAWriteAnswersIsReadableAndDiffable) {
  const std::string id = make_note("answered.md", "one\n").id;
  // Compares against the file as it is now, so it must be called while the note still holds the
  // text of that version. The version must not be 1 either, because diff_versions refuses two
  // equal numbers.
  const auto readable = [&](std::int64_t version, const std::string& added) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string number = std::to_string(version);
    nlohmann::json read = call_ok("read_version", args(id, ",\"version_number\":" + number));
    EXPECT_EQ(read["content"], read_file(note_file("answered.md")));
    EXPECT_EQ(read["version_number"], version);
    EXPECT_EQ(read["note_id"], id);
    // Diffs against version 1 both ways: the text appears as an added line going forward and as a
    // removed line going back.
    nlohmann::json diff = call_ok("diff_versions", args(id, ",\"from_version\":1,\"to_version\":" + number));
    EXPECT_NE(diff["diff"].get<std::string>().find("+" + added), std::string::npos) << diff["diff"];
    diff = call_ok("diff_versions", args(id, ",\"from_version\":" + number + ",\"to_version\":1"));
    EXPECT_NE(diff["diff"].get<std::string>().find("-" + added), std::string::npos) << diff["diff"];
  };
  // The last edit changes nothing and answers the version the note has.
  for (const std::string text : {"two\n", "three\n", "three\n"}) {
    // Built as a JSON object rather than with args, because the line feed in content has to be
    // escaped.
    nlohmann::json edited = call_ok("edit_note", nlohmann::json{{"note_id", id}, {"content", text}}.dump());
    readable(edited["version"].get<std::int64_t>(), text);
  }
  // One past the present version is the first number that must not be found.
  const std::int64_t present = note_version(id);
  EXPECT_EQ(call_error("read_version", args(id, ",\"version_number\":" + std::to_string(present + 1))),
            "Version not found");
  nlohmann::json restored = call_ok("restore_version", args(id, ",\"version_number\":2"));
  // The number the restore answers and the number the note has afterwards must both lead to the
  // restored text.
  readable(restored["restored_version"].get<std::int64_t>(), "two\n");
  readable(note_version(id), "two\n");
}

TEST_F(VersionTools, ArgumentsAreCheckedBeforeTheDatabase) {
  const std::string id = note_with_history({"one\n", "two\n"});
  const std::string version_bound = "Invalid parameters: version_number must be 1-1000000";
  const std::string versions_bound = "Invalid parameters: version numbers must be 1-1000000";
  // The cases also fix the order of the checks. A bad id with version 0 reports the id, and
  // 2000000 against 2000000 reports the range before the equality. The bounds are inclusive:
  // 1000000 passes the range check and fails only at the lookup, while 1000001 is refused by the
  // range.
  const ErrorCase cases[] = {
      {"version_history", args("nope"), "Invalid parameters: note_id is not a valid UUID: 'nope'"},
      {"read_version", args("nope", ",\"version_number\":0"),
       "Invalid parameters: note_id is not a valid UUID: 'nope'"},
      {"read_version", args(id, ",\"version_number\":0"), version_bound},
      {"read_version", args(id, ",\"version_number\":-1"), version_bound},
      {"read_version", args(id, ",\"version_number\":1000001"), version_bound},
      {"read_version", args(id, ",\"version_number\":1000000"), "Version not found"},
      {"restore_version", args(id, ",\"version_number\":0"), version_bound},
      {"restore_version", args(id, ",\"version_number\":1000001"), version_bound},
      {"restore_version", args(id, ",\"version_number\":1000000"), "Version not found"},
      {"diff_versions", args(id, ",\"from_version\":0,\"to_version\":5"), versions_bound},
      {"diff_versions", args(id, ",\"from_version\":5,\"to_version\":0"), versions_bound},
      {"diff_versions", args(id, ",\"from_version\":2000000,\"to_version\":2000000"), versions_bound},
      {"diff_versions", args(id, ",\"from_version\":2,\"to_version\":2"),
       "Invalid parameters: from_version and to_version must be different"},
      {"diff_versions", args(id, ",\"from_version\":1,\"to_version\":9"), "Version not found"},
  };
  expect_errors(cases);
  for (const char* tool : {"version_history", "read_version", "diff_versions", "restore_version"}) {
    // With no arguments member at all, decoding fails before any id or range is looked at.
    EXPECT_TRUE(call_error(tool).starts_with("Serialization error: ")) << tool;
  }
  // A fraction is refused while decoding, not rounded to a version.
  EXPECT_TRUE(call_error("read_version", args(id, ",\"version_number\":1.5")).starts_with("Serialization error: "));
  // None of the refused calls, restores included, may have changed anything: the note keeps its
  // last text and its single snapshot.
  EXPECT_EQ(note_body("history.md"), "two\n");
  EXPECT_EQ(call_ok("version_history", args(id)).size(), 1u);
}

TEST_F(VersionTools, DiffRendersEveryLineOfTheAlignment) {
  struct Case {
    std::string old_text;
    std::string new_text;
    std::string diff;
    int additions;
    int deletions;
  };
  // In the first case a is kept, b removed and c added. The old text lacks a final line feed, yet
  // each rendered line ends with one and the difference is not reported. Equal texts still list
  // their lines, each after a space, with both counts 0; two empty texts give an empty diff.
  const Case cases[] = {
      {"a\nb", "a\nc\n", " a\n-b\n+c\n", 1, 1},
      {"same\nlines\n", "same\nlines\n", " same\n lines\n", 0, 0},
      {"", "", "", 0, 0},
  };
  for (const Case& c : cases) {
    // Equal texts make no snapshot, so a different text sits between them.
    const std::string id = make_note("diff.md", c.old_text).id;
    // The old text is version 1, "between" 2, the new text 3 and "last" 4, so the diff from 1 to 3
    // reads two snapshots and never the present text.
    write_versioned(id, "between\n");
    write_versioned(id, c.new_text);
    write_versioned(id, "last\n");
    nlohmann::json diff = call_ok("diff_versions", args(id, ",\"from_version\":1,\"to_version\":3"));
    EXPECT_EQ(keys_of(diff),
              (std::vector<std::string>{"additions", "deletions", "diff", "from_version", "to_version"}));
    EXPECT_EQ(diff["diff"], c.diff) << c.old_text;
    EXPECT_EQ(diff["additions"], c.additions);
    EXPECT_EQ(diff["deletions"], c.deletions);
    EXPECT_EQ(diff["from_version"], 1);
    EXPECT_EQ(diff["to_version"], 3);
  }
}

TEST_F(VersionTools, DiffMayRunBackwards) {
  const std::string id = note_with_history({"a\n", "b\n", "c\n"});
  // Going from 2 to 1 removes b and adds a; the answer gives the two numbers in the order they
  // were asked for, not sorted.
  nlohmann::json diff = call_ok("diff_versions", args(id, ",\"from_version\":2,\"to_version\":1"));
  EXPECT_EQ(diff["diff"], "-b\n+a\n");
  EXPECT_EQ(diff["from_version"], 2);
  EXPECT_EQ(diff["to_version"], 1);
}

TEST_F(VersionTools, RestoreWritesTheTextIntoTheNoteAndKeepsTheReplacedTextAsASnapshot) {
  const std::string id = note_with_history({"one\n", "two\n", "three\n"});
  ASSERT_EQ(note_version(id), 3);

  // The note is at version 3 with snapshots 1 and 2. The restore keeps "three\n" as snapshot 3,
  // then records the restored text as snapshot 4, which is also the note's new version; hence four
  // entries in the history.
  nlohmann::json restored = call_ok("restore_version", args(id, ",\"version_number\":1"));
  EXPECT_EQ(keys_of(restored), (std::vector<std::string>{"created_at", "note_id", "restored_version"}));
  EXPECT_EQ(restored["note_id"], id);
  EXPECT_EQ(restored["restored_version"], 4);

  // note_body leaves out the note's block, which the restore writes into the file; the size and
  // content checks further down compare with the whole file instead.
  EXPECT_EQ(note_body("history.md"), "one\n");
  EXPECT_EQ(note_version(id), 4);
  nlohmann::json history = call_ok("version_history", args(id));
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[0]["version_number"], 4);
  // A null device_id marks a snapshot made by a restore; those made by ordinary writes name the
  // device.
  EXPECT_TRUE(history[0]["device_id"].is_null());
  // The newest snapshot is the note's present text.
  EXPECT_EQ(history[0]["content_size"], read_file(note_file("history.md")).size());
  EXPECT_EQ(history[0]["created_at"], restored["created_at"]);
  EXPECT_EQ(call_ok("read_version", args(id, ",\"version_number\":3"))["content"], "three\n");
  EXPECT_EQ(call_ok("read_version", args(id, ",\"version_number\":4"))["content"], read_file(note_file("history.md")));
}

TEST_F(VersionTools, RestoreOfTheTextTheNoteHoldsAddsOnlyTheRestoredSnapshot) {
  // Texts with the note's block, as its own file holds them.
  const std::string block = "---\nmarblewick:\n  enabled: true\n  id: \"0190a0a0-0000-7000-8000-0000000000dd\"\n---\n";
  // make_note finds the id in the first text and adds the note under it, so block and note agree.
  // The restored text then equals the present one, and no snapshot of a replaced text is needed:
  // snapshots 1 and 2 exist, and the restore adds only 3, where differing texts would have led to
  // 4.
  const std::string id = note_with_history({block + "one\n", block + "two\n", block + "one\n"});
  nlohmann::json restored = call_ok("restore_version", args(id, ",\"version_number\":1"));
  EXPECT_EQ(restored["restored_version"], 3);
  EXPECT_EQ(note_body("history.md"), "one\n");
  EXPECT_EQ(call_ok("version_history", args(id)).size(), 3u);
}

TEST_F(VersionTools, RestoreEchoesTheIdAsSent) {
  std::string id = note_with_history({"one\n", "two\n"});
  std::string upper = id;
  // The cast to unsigned char is needed because std::toupper is undefined for negative values
  // other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  nlohmann::json restored = call_ok("restore_version", args(upper, ",\"version_number\":1"));
  // The upper-case id finds the same note, and the answer repeats the caller's spelling rather
  // than the lower-case form.
  EXPECT_EQ(restored["note_id"], upper);
  EXPECT_EQ(note_body("history.md"), "one\n");
}

TEST_F(VersionTools, ARestoreThatCannotWriteTheNoteRecordsNoRestoredSnapshot) {
  const std::string id = note_with_history({"one\n", "two\n"});
  // Removes the directory as well as the file, so the path the notebook holds for the note leads
  // nowhere.
  std::filesystem::remove_all(dir_ / "notes");
  // No file to write: what read_note says of it.
  EXPECT_EQ(call_error("restore_version", args(id, ",\"version_number\":1")), "Resource not found");
  EXPECT_EQ(note_version(id), 2);
  // A restored snapshot would show up here with a null device_id.
  for (const nlohmann::json& entry : call_ok("version_history", args(id))) {
    EXPECT_FALSE(entry["device_id"].is_null()) << entry.dump();
  }
}

// A restore is the notebook's one save: a file renamed or moved on disk is
// not made again at the old path (a second file with the note's id), and a
// read-only file is refused with its path.
TEST_F(VersionTools, ARestoreNeverMakesASecondFileOrWritesOverAReadOnlyOne) {
  const std::string id = note_with_history({"one\n", "two\n"});
  const std::string before = read_file(note_file("history.md"));
  // The notebook is not told of the rename, so its path for the note still names history.md.
  std::filesystem::rename(note_file("history.md"), note_file("renamed.md"));
  EXPECT_EQ(call_error("restore_version", args(id, ",\"version_number\":1")), "Resource not found");
  EXPECT_FALSE(std::filesystem::exists(note_file("history.md")));
  EXPECT_EQ(read_file(note_file("renamed.md")), before);
  EXPECT_EQ(note_version(id), 2);

  // The file goes back to its recorded path first; otherwise the next refusal would come from the
  // missing file and not from its mode.
  std::filesystem::rename(note_file("renamed.md"), note_file("history.md"));
  ::chmod(note_file("history.md").c_str(), 0444);
  EXPECT_EQ(call_error("restore_version", args(id, ",\"version_number\":1")),
            "File write failed: " + note_file("history.md").string() +
                ": the file is read-only, not written over");
  // Content and version are both compared, so neither a partial write nor a version recorded ahead
  // of the failed write would pass.
  EXPECT_EQ(read_file(note_file("history.md")), before);
  EXPECT_EQ(note_version(id), 2);
}

}  // namespace
}  // namespace mw::mcp::tools
