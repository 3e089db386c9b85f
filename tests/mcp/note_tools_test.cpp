/*
 * Drives the note tools through the server's tool calls and checks the answers together with the
 * files on disk behind them. A test sends its arguments as JSON text through call_ok or
 * call_error, then reads the note's file or asks another tool, to see that a change happened or
 * that a refusal changed nothing. The fixture initialises the server before each test, and its
 * helpers that need the backend itself take the state's lock and let it go on return. One test
 * does without the fixture and runs the tools on a database in memory.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/notefiles/kept_aside.hpp"
#include "core/security/validation.hpp"
#include "mcp/tools/dispatch.hpp"
#include "tests/mcp/support/raw_json.hpp"
#include "tests/mcp/support/server_fixture.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"

namespace mw::mcp {
namespace {

class NoteTools : public test::ServerFixture {
 protected:
  // The base fixture is set up first and initialised after it, so that a test body can call tools
  // from its first line.
  void SetUp() override {
    ServerFixture::SetUp();
    initialise();
  }

  // Makes a note through the tool and returns its id. An empty directory_id leaves the argument
  // out, which puts the note in the root directory.
  std::string create(const std::string& name, const std::string& directory_id = "") {
    nlohmann::json args = {{"name", name}};
    if (!directory_id.empty()) args["directory_id"] = directory_id;
    return call_ok("create_note", args.dump())["id"].get<std::string>();
  }

  // Goes to the backend directly, under the state's lock until the return. On failure the test is
  // marked failed and an empty id comes back, which create would take as no directory at all.
  std::string add_directory(const std::string& parent, const std::string& name) {
    auto guard = state().lock();
    auto directory = guard.backend().add_directory({.parent_id = parent, .name = name});
    EXPECT_TRUE(directory.has_value());
    return directory ? directory->id : "";
  }

  // The temporary guard lives to the end of the full expression, so the returned string is made
  // while the lock is still held.
  std::string root_id() { return state().lock().backend().root_id(); }

  // Gives the note a file on this device holding `text`, its only file: the
  // one it was made with goes (else that one, carrying the id, would be the
  // note's).
  std::filesystem::path attach_file(const std::string& note_id, const std::string& text) {
    // The file lies in the home folder itself, outside the notes folder, so the clean-up below
    // does not come across it.
    const std::filesystem::path file = home() / (note_id + ".md");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // text is on disk before the path is mapped.
    std::ofstream(file) << text;
    // A directory_iterator made on a folder that does not exist throws, hence the check.
    if (std::filesystem::is_directory(notes_folder())) {
      for (const auto& entry : std::filesystem::directory_iterator(notes_folder())) {
        if (read_text(entry.path()).contains(note_id)) std::filesystem::remove(entry.path());
      }
    }
    auto guard = state().lock();
    local::LocalBackend& notebook = guard.backend();
    // The texts the tests pass in carry no metadata block, so this mapping alone ties the new file
    // to the note on this device.
    auto mapped = notebook.set_note_path(
        {.device_id = *notebook.current_device_id(), .note_id = note_id, .local_path = file.string()});
    EXPECT_TRUE(mapped.has_value());
    return file;
  }

  // Counts over the whole tree, since list_notes goes into subdirectories unless recursive is
  // false.
  std::size_t note_count() { return call_ok("list_notes", "{}").size(); }

  std::filesystem::path notes_folder() const { return home() / ".marblewick" / "notes"; }

  // Binary mode hands back the bytes as they are, so line endings can be compared. A file that
  // cannot be opened reads as an empty string.
  static std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Spells an id in capitals, to check that tools accept either case. The cast matters because
// std::toupper is undefined for a negative char.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(NoteTools, ListingWalksTheTreeWithPathsRelativeToItsStart) {
  // One note in each of the root, Projects and Projects/Sub: the order of the answer then shows a
  // directory's own notes ahead of those below it.
  const std::string projects = add_directory(root_id(), "Projects");
  const std::string sub = add_directory(projects, "Sub");
  create("top");
  create("in projects", projects);
  create("in sub", sub);

  const nlohmann::json all = call_ok("list_notes", "{}");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["name"], "top");
  EXPECT_EQ(all[0]["directory_path"], "/");
  EXPECT_EQ(all[1]["directory_path"], "/Projects/");
  EXPECT_EQ(all[2]["directory_path"], "/Projects/Sub/");
  EXPECT_EQ(all[0]["alias"], nullptr);
  EXPECT_EQ(all[0]["version"], 1);
  // A json object iterates its keys in sorted order, whatever order they were written in, so the
  // expected list is alphabetical. Comparing the whole list makes an added field fail as well as a
  // lost one.
  std::vector<std::string> keys;
  for (const auto& [key, value] : all[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"alias", "directory_id", "directory_path", "id", "is_pinned", "name",
                                            "updated_at", "version"}));

  // A null directory_id means the root, as leaving it out does; without recursion the notes in
  // Projects and Sub drop out and one remains.
  const nlohmann::json flat = call_ok("list_notes", R"({"recursive":false,"directory_id":null})");
  ASSERT_EQ(flat.size(), 1u);
  const nlohmann::json from_projects = call_ok("list_notes", nlohmann::json{{"directory_id", projects}}.dump());
  ASSERT_EQ(from_projects.size(), 2u);
  // Paths are counted from the directory asked for: the note shown under /Projects/Sub/ in the
  // full listing is under /Sub/ here, and Projects itself becomes /.
  EXPECT_EQ(from_projects[0]["directory_path"], "/");
  EXPECT_EQ(from_projects[1]["directory_path"], "/Sub/");
}

TEST_F(NoteTools, ListingRefusesABadDirectoryIdAndANullRecursiveFlag) {
  EXPECT_EQ(call_error("list_notes", R"({"directory_id":"nope"})"),
            "Invalid parameters: directory_id is not a valid UUID: 'nope'");
  // Null is accepted for directory_id but not for this flag, nor for the arguments as a whole.
  // Both fail while the arguments are being decoded, which gives a Serialization error and not an
  // Invalid parameters one.
  EXPECT_TRUE(call_error("list_notes", R"({"recursive":null})").starts_with("Serialization error: "));
  EXPECT_TRUE(call_error("list_notes", "null").starts_with("Serialization error: "));
}

TEST_F(NoteTools, ReadingAndGettingANote) {
  const std::string id = create("hello");
  attach_file(id, "# Hello\n");
  // The id goes in with capitals and comes back in lower case: the answer carries the stored
  // spelling, not the caller's.
  const nlohmann::json read = call_ok("read_note", nlohmann::json{{"note_id", upper(id)}}.dump());
  EXPECT_EQ(read, (nlohmann::json{
                      {"alias", nullptr}, {"content", "# Hello\n"}, {"id", id}, {"name", "hello"}, {"version", 1}}));

  // An argument the tool does not know is passed over, not refused.
  const nlohmann::json got = call_ok("get_note", nlohmann::json{{"note_id", id}, {"unknown", 1}}.dump());
  EXPECT_EQ(got["origin"], "Created");
  EXPECT_EQ(got["tags"], nlohmann::json::array());
  EXPECT_EQ(got["workspaces"], nlohmann::json::array());
  EXPECT_EQ(got["alias"], nullptr);
  EXPECT_EQ(got["is_pinned"], false);

  EXPECT_EQ(call_error("get_note", R"({"note_id":"0190a0a0-0000-7000-8000-000000000000"})"), "Resource not found");
  // A missing required field is a decoding failure and names the field.
  EXPECT_EQ(call_error("read_note", R"({})"), "Serialization error: missing field `note_id`");
}

TEST_F(NoteTools, ACreatedNoteHasItsFileInTheNotesFolderAtOnce) {
  const std::string id = create("Plan: no text?");
  // The colon and the question mark each become an underscore in the file name, while the spaces
  // stay.
  const std::filesystem::path file = notes_folder() / "Plan_ no text_.md";
  ASSERT_TRUE(std::filesystem::exists(file));
  const nlohmann::json read = call_ok("read_note", nlohmann::json{{"note_id", id}}.dump());
  // The answered content is the file's whole text, metadata block included, even for a note
  // created without content.
  EXPECT_EQ(read["content"], read_text(file));
  EXPECT_NE(read["content"].get<std::string>().find("id: \"" + id + "\""), std::string::npos) << read.dump();
  EXPECT_EQ(read["version"], 1);
  EXPECT_EQ(call_ok("get_note", nlohmann::json{{"note_id", id}}.dump())["origin"], "Created");
}

TEST_F(NoteTools, CreateChecksItsArgumentsBeforeWritingAnything) {
  // 256 characters: one more than a name may have, whatever their bytes.
  std::string wide;
  // Each round adds one character of three bytes, so the name is 768 bytes long but counts as 256.
  for (int i = 0; i < 256; ++i) wide += "\xe2\x82\xac";
  struct Case {
    nlohmann::json args;
    std::string error;
  };
  // The content limit is 5 * 1024 * 1024 = 5242880 bytes, and the case here is one byte over it.
  // The blank name and the one with a control character get the short text "Invalid input", where
  // the other refusals say what is wrong.
  const Case cases[] = {
      {{{"name", ""}}, "Invalid parameters: Note name must be 1-255 characters"},
      {{{"name", std::string(256, 'a')}}, "Invalid parameters: Note name must be 1-255 characters"},
      {{{"name", wide}}, "Invalid parameters: Note name must be 1-255 characters"},
      {{{"name", "a/b"}}, "Invalid parameters: name must not contain path separators"},
      {{{"name", "a..b"}}, "Invalid parameters: name must not contain '..'"},
      {{{"name", "n"}, {"content", std::string(5'242'881, 'x')}},
       "Invalid parameters: Content too large: 5242881 bytes (max 5242880 bytes)"},
      {{{"name", "n"}, {"directory_id", "root"}}, "Invalid parameters: directory_id is not a valid UUID: 'root'"},
      {{{"name", "   "}}, "Invalid input"},
      {{{"name", "tab\x01"}}, "Invalid input"},
  };
  // The arguments are cut to 80 characters in the failure message, or the oversized case would
  // print five megabytes.
  for (const Case& c : cases)
    EXPECT_EQ(call_error("create_note", c.args.dump()), c.error) << c.args.dump().substr(0, 80);
  EXPECT_EQ(note_count(), 0u);
}

TEST_F(NoteTools, CreateAnswersTheNewNoteInTheRootOrTheGivenDirectory) {
  // 255 characters is the longest name allowed, and an empty content is accepted as a text.
  const nlohmann::json created =
      call_ok("create_note", nlohmann::json{{"name", std::string(255, 'n')}, {"content", ""}}.dump());
  EXPECT_EQ(created["directory_id"], root_id());
  EXPECT_EQ(created["name"], std::string(255, 'n'));
  // No warning means that the first version snapshot was taken as well.
  EXPECT_FALSE(created.contains("warning"));
  EXPECT_TRUE(created.contains("created_at"));
  const std::string folder = add_directory(root_id(), "Folder");
  EXPECT_EQ(call_ok("create_note", nlohmann::json{{"name", "x"}, {"directory_id", folder}}.dump())["directory_id"],
            folder);
}

TEST_F(NoteTools, CreateWithContentWritesItWithTheIdAndTakesTheFirstSnapshot) {
  const nlohmann::json created = call_ok("create_note", R"({"name":"with text","content":"# Text\n"})");
  EXPECT_FALSE(created.contains("warning"));
  const std::string id = created["id"];
  const std::string text = read_text(notes_folder() / "with text.md");
  // The content came without a block, so the opening line and the id were put in front of it by
  // the tool.
  EXPECT_TRUE(text.starts_with("---\n")) << text;
  EXPECT_NE(text.find("id: \"" + id + "\""), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("# Text\n")) << text;
  EXPECT_EQ(call_ok("read_note", nlohmann::json{{"note_id", id}}.dump())["content"], text);
  const nlohmann::json history = call_ok("version_history", nlohmann::json{{"note_id", id}}.dump());
  ASSERT_EQ(history.size(), 1u) << history.dump();
  // The snapshot is of the file as written, block included, so its size is that of the file and
  // not the 7 bytes of the content given.
  EXPECT_EQ(history[0]["content_size"], text.size());

  // A second note of the same name gets the next free name.
  const std::string second = call_ok("create_note", R"({"name":"with text","content":"two"})")["id"];
  EXPECT_TRUE(read_text(notes_folder() / "with text-2.md").ends_with("two"));
  EXPECT_NE(read_text(notes_folder() / "with text-2.md").find(second), std::string::npos);
}

// Every line of the file, the metadata block's included, ends as the body's.
TEST_F(NoteTools, ACreatedCrLfNoteIsCrLfThroughout) {
  struct Case {
    std::string content;
    std::string body;
  };
  // In the second case the caller's own block ends its lines with bare line feeds while the body
  // uses CR LF. The body decides: the block has to be rewritten to match it, and the body itself
  // must come through unchanged.
  const std::vector<Case> cases = {
      {"# Text\r\nline\r\n", "# Text\r\nline\r\n"},
      {"---\ntitle: T\n---\n# Text\r\nline\r\n", "# Text\r\nline\r\n"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "crlf " + std::to_string(i);
    const std::string id =
        call_ok("create_note", nlohmann::json{{"name", name}, {"content", cases[i].content}}.dump())["id"];
    const std::string text = read_text(notes_folder() / (name + ".md"));
    EXPECT_TRUE(text.starts_with("---\r\n")) << i << ": " << text;
    EXPECT_NE(text.find("id: \"" + id + "\"\r\n"), std::string::npos) << i << ": " << text;
    EXPECT_TRUE(text.ends_with("\r\n---\r\n" + cases[i].body)) << i << ": " << text;
    // Visits each line feed in the file and asks for a carriage return just before it, so a single
    // mixed line anywhere is caught with its position.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
      EXPECT_EQ(text[at - 1], '\r') << i << ": a line feed alone at " << at << " of " << text;
    }
  }
}

TEST_F(NoteTools, AnEditWithoutTheMetadataKeepsTheFilesId) {
  const std::string id = call_ok("create_note", R"({"name":"kept","content":"one\n"})")["id"];
  // The new content has no block. The edit replaces the body and must carry the id over, since the
  // id in the file is what finds the note again after a move.
  call_ok("edit_note", nlohmann::json{{"note_id", id}, {"content", "two\n"}}.dump());
  const std::string text = read_text(notes_folder() / "kept.md");
  EXPECT_NE(text.find("id: \"" + id + "\""), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("two\n")) << text;
}

TEST_F(NoteTools, CreateThatCannotMakeTheFileLeavesNoNoteBehind) {
  // A plain file at the folder's path means that the folder cannot be made, so a create fails with
  // content and without.
  std::ofstream(notes_folder()) << "a file where the notes folder belongs";
  EXPECT_EQ(call_error("create_note", R"({"name":"with text","content":"# Text\n"})"), "File write failed");
  EXPECT_EQ(call_error("create_note", R"({"name":"without text"})"), "File write failed");
  // Neither failed create may leave a record, or the list would show a note that has no file.
  EXPECT_EQ(note_count(), 0u);
}

// Only the user can mend a notes folder made a link, so the agent is told
// why; nothing is read, written or made through it.
TEST_F(NoteTools, ANotesFolderMadeALinkIsRefusedWithItsReasonByEveryToolOnAFile) {
  const std::string id = call_ok("create_note", R"({"name":"kept","content":"one\n"})")["id"];
  const std::filesystem::path real = home() / "real-notes";
  // The folder is moved away and a link to it left in its place, so following the link would reach
  // a perfectly readable kept.md. A refusal therefore comes from the link itself and not from a
  // missing file.
  std::filesystem::rename(notes_folder(), real);
  std::filesystem::create_directory_symlink(real, notes_folder());
  const std::string before = read_text(real / "kept.md");
  const std::string refusal = "Invalid input: the notes folder is a symbolic link, and notes are "
                              "never read or written through one: " + notes_folder().string() + " (make it a real folder)";

  EXPECT_EQ(call_error("read_note", nlohmann::json{{"note_id", id}}.dump()), refusal);
  EXPECT_EQ(call_error("edit_note", nlohmann::json{{"note_id", id}, {"content", "two\n"}}.dump()), refusal);
  // An edit with an expected version gets the same refusal, not a conflict.
  EXPECT_EQ(call_error("edit_note", nlohmann::json{{"note_id", id}, {"content", "two\n"}, {"expected_version", 1}}.dump()),
            refusal);
  EXPECT_EQ(call_error("create_note", R"({"name":"new"})"), refusal);
  EXPECT_EQ(read_text(real / "kept.md"), before);
  // One entry, kept.md: the refused create has put no new file behind the link, nor has an edit
  // left a temporary one.
  EXPECT_EQ(test::entry_names(real).size(), 1u);
  // The refused create has left no record either.
  EXPECT_EQ(note_count(), 1u);
  // Another failure keeps its short text alone.
  EXPECT_EQ(call_error("get_note", R"({"note_id":"0190a0a0-0000-7000-8000-000000000000"})"), "Resource not found");
}

TEST_F(NoteTools, EditWithoutAVersionUpdatesAndWithAStaleOneRecordsAConflict) {
  const std::string id = create("doc");
  const auto file = attach_file(id, "v1\n");
  // A new note is at version 1, so the first edit brings it to 2. Without expected_version no
  // comparison is made.
  const nlohmann::json updated = call_ok("edit_note", nlohmann::json{{"note_id", id}, {"content", "v2\n"}}.dump());
  EXPECT_EQ(updated, (nlohmann::json{{"id", id}, {"status", "updated"}, {"version", 2}}));
  // The file had lost its block: the write puts the note's back.
  const std::string text = read_text(file);
  EXPECT_NE(text.find("id: \"" + id + "\""), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\nv2\n")) << text;

  // The caller expects version 1 while the note is at 2. That is a successful call with the status
  // "conflict", not an error; local_version is the version the caller named and remote_version the
  // one the note has.
  const nlohmann::json conflict =
      call_ok("edit_note", nlohmann::json{{"note_id", id}, {"content", "mine\n"}, {"expected_version", 1}}.dump());
  EXPECT_EQ(conflict["status"], "conflict");
  EXPECT_EQ(conflict["id"], id);
  EXPECT_TRUE(security::validate_uuid(conflict["conflict_id"].get<std::string>()).has_value()) << conflict.dump();
  EXPECT_EQ(conflict["local_version"], 1);
  EXPECT_EQ(conflict["remote_version"], 2);
  EXPECT_TRUE(conflict.contains("base_version"));
  // The conflicting text did not reach the file, which still holds what the first edit wrote.
  EXPECT_EQ(call_ok("read_note", nlohmann::json{{"note_id", id}}.dump())["content"], text);
}

// An editor that saves in place (open, then truncate and write) beside an
// agent's edit: both texts stay in files, and the note keeps its id.
TEST_F(NoteTools, AnEditorsInPlaceSaveBesideAnAgentsEditIsKept) {
  const std::string id = call_ok("create_note", R"({"name":"n","content":"one\n"})")["id"];
  const std::filesystem::path file = notes_folder() / "n.md";
  // Opened before the agent's edit and without truncating, so this descriptor refers to the file
  // as it was then, whatever stands at the path later.
  const int editor = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(editor, 0);
  const nlohmann::json updated = call_ok(
      "edit_note", nlohmann::json{{"note_id", id}, {"content", "AGENT TEXT\n"}, {"expected_version", 1}}.dump());
  EXPECT_EQ(updated["status"], "updated");
  const std::string theirs = "EDITOR TEXT\n";
  // The editor saves after the edit was answered: it empties the file through its old descriptor
  // and writes its own text there.
  ASSERT_EQ(::ftruncate(editor, 0), 0);
  ASSERT_EQ(::write(editor, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
  ASSERT_EQ(::fsync(editor), 0);
  ::close(editor);

  // The path must show the agent's text with its block and nothing of the editor's, though the
  // editor wrote last.
  const std::string saved = read_text(file);
  EXPECT_NE(saved.find("id: \"" + id + "\""), std::string::npos) << saved;
  EXPECT_TRUE(saved.ends_with("\nAGENT TEXT\n")) << saved;
  bool kept = false;
  // The test does not fix where the editor's text is kept. It searches the whole home folder for a
  // regular file that holds exactly those bytes.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home().path())) {
    if (entry.is_regular_file() && read_text(entry.path()) == theirs) kept = true;
  }
  EXPECT_TRUE(kept) << "the editor's text is in no file";

  // An agent's edit that reads the file while an editor has just emptied it
  // still writes the note's block.
  std::ofstream(file, std::ios::trunc).flush();
  call_ok("edit_note", nlohmann::json{{"note_id", id}, {"content", "after\n"}}.dump());
  const std::string after = read_text(file);
  EXPECT_NE(after.find("id: \"" + id + "\""), std::string::npos) << after;
  EXPECT_TRUE(after.ends_with("\nafter\n")) << after;
}

// A read-only file is refused with its path, so the agent can say which.
TEST_F(NoteTools, AnEditOfAReadOnlyFileNamesTheFile) {
  const std::string id = call_ok("create_note", R"({"name":"n","content":"one\n"})")["id"];
  const std::filesystem::path file = notes_folder() / "n.md";
  ::chmod(file.c_str(), 0444);
  EXPECT_EQ(call_error("edit_note", nlohmann::json{{"note_id", id}, {"content", "two\n"}}.dump()),
            "File write failed: " + file.string() + ": the file is read-only, not written over");
}

TEST_F(NoteTools, EditRefusesBadVersionsAndOversizedContentUntouched) {
  const std::string id = create("doc");
  attach_file(id, "v1\n");
  // Versions begin at 1, so zero and negative numbers are refused as such and not compared with
  // the note's, which would make them conflicts.
  for (int version : {0, -3}) {
    EXPECT_EQ(call_error("edit_note",
                         nlohmann::json{{"note_id", id}, {"content", "x"}, {"expected_version", version}}.dump()),
              "Invalid parameters: expected_version must be >= 1");
  }
  EXPECT_EQ(call_error("edit_note", nlohmann::json{{"note_id", id}, {"content", std::string(5'242'881, 'x')}}.dump()),
            "Invalid parameters: Content too large: 5242881 bytes (max 5242880 bytes)");
  // 1.5 is a number but not an integer, so it fails in decoding and gets the Serialization text,
  // unlike 0 and -3.
  EXPECT_TRUE(
      call_error("edit_note", nlohmann::json{{"note_id", id}, {"content", "x"}, {"expected_version", 1.5}}.dump())
          .starts_with("Serialization error: "));
  EXPECT_EQ(call_error("edit_note", R"({"note_id":"0190a0a0-0000-7000-8000-000000000000","content":"x"})"),
            "Resource not found");
  // Still version 1: none of the refused edits was counted.
  EXPECT_EQ(call_ok("read_note", nlohmann::json{{"note_id", id}}.dump())["version"], 1);
}

// An agent's delete takes the note's records; its file stays with the
// note's last text and whatever an editor saved into it that the agent never
// saw, as a proxy server's removal leaves it.
TEST_F(NoteTools, DeleteLeavesACreatedNotesFileAndAUsersText) {
  const std::string id = create("doomed");
  const std::filesystem::path created_file = notes_folder() / "doomed.md";
  ASSERT_TRUE(std::filesystem::exists(created_file));
  // Appended straight to the file, past the server, so the agent has never read this line. The
  // text is read again below so that the comparison includes it.
  std::ofstream(created_file, std::ios::app) << "saved by an editor just now\n";
  const std::string last = read_text(created_file);
  EXPECT_EQ(call_ok("delete_note", nlohmann::json{{"note_id", id}}.dump()),
            (nlohmann::json{{"deleted", true}, {"id", id}}));
  EXPECT_EQ(read_text(created_file), last);

  const std::filesystem::path mine = home() / "mine.md";
  std::ofstream(mine) << "# Mine\n\nkeep me\n";
  const nlohmann::json tracked = call_ok("track_file", nlohmann::json{{"path", mine.string()}}.dump());
  ASSERT_EQ(tracked["success_count"], 1) << tracked.dump();
  // The size of one shows two things: the record of "doomed" is gone, and the entry at index 0 is
  // the tracked file's note.
  const nlohmann::json listed = call_ok("list_notes", "{}");
  ASSERT_EQ(listed.size(), 1u);
  call_ok("delete_note", nlohmann::json{{"note_id", listed[0]["id"]}}.dump());
  // Tracking and then deleting the note leaves the user's file byte for byte as it was.
  EXPECT_EQ(read_text(mine), "# Mine\n\nkeep me\n");
  EXPECT_EQ(note_count(), 0u);
  // Deleting it again deletes nothing: it is gone as asked.
  EXPECT_EQ(call_ok("delete_note", nlohmann::json{{"note_id", id}}.dump()),
            (nlohmann::json{{"deleted", true}, {"id", id}}));
}

// What another program writes into a note's file after the agent's last
// edit is kept beside the note by the keeper, as a copy that is never taken
// for the note, and named with every later answer about the note and by
// list_conflicts; a note without copies is answered alone.
TEST_F(NoteTools, ACopyKeptAfterTheLastEditIsNamedInEveryLaterAnswer) {
  const std::string id = create("logged");
  // A second note without copies, for checking at the end that its answers carry no notice.
  const std::string quiet = create("quiet");
  const std::filesystem::path file = notes_folder() / "logged.md";
  // Opened before the edit and in append mode, as a logger holds its file: the line written later
  // goes through this descriptor to the file it was opened on.
  const int logger = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(logger, 0);
  EXPECT_EQ(call_ok("edit_note", nlohmann::json{{"note_id", id}, {"content", "# Edited\n"}}.dump())["status"],
            "updated");
  const std::string line = "a logger's line\n";
  ASSERT_EQ(::write(logger, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ASSERT_EQ(::close(logger), 0);
  // The keeper's looks, as its timer makes them, until the copy is there.
  const std::filesystem::path copy = notes_folder() / "logged.conflict.md";
  // The lock is taken anew for each try and dropped when the lambda returns, so it is not held
  // between tries. What look_again returns is ignored; the copy's presence on disk decides.
  ASSERT_TRUE(test::eventually([&] {
    auto guard = state().lock();
    (void)guard.backend().db().kept_aside().look_again();
    return std::filesystem::exists(copy);
  }));
  const std::string kept = read_text(copy);
  EXPECT_TRUE(kept.contains("a logger's line")) << kept;
  // A copy is never taken for the note, whatever block it carries.
  EXPECT_EQ(note_count(), 2u);
  EXPECT_TRUE(call_ok("read_note", nlohmann::json{{"note_id", id}}.dump())["content"].get<std::string>().ends_with(
      "# Edited\n"));

  // An answer with a notice has two content items, the tool's result first and the notice second.
  // With another number of items this gives an empty string, which the last two checks read as no
  // notice.
  const auto notice_of = [](const nlohmann::json& result) -> std::string {
    EXPECT_EQ(result["isError"], false) << result.dump();
    const nlohmann::json& content = result["content"];
    return content.size() == 2 ? content[1]["text"].get<std::string>() : "";
  };
  const std::string said =
      "Texts other programs saved into this note's file are kept beside it in " + copy.string() + ".";
  EXPECT_EQ(notice_of(call("read_note", nlohmann::json{{"note_id", id}}.dump())), said);
  // A further edit leaves the copy in place, and its own answer names it too.
  EXPECT_EQ(notice_of(call("edit_note", nlohmann::json{{"note_id", id}, {"content", "# Again\n"}}.dump())), said);
  // This tool can answer for several notes, so its text is worded for many and adds the note's id
  // after the path. It is the same whether or not the call is narrowed to one note.
  const std::string listed =
      "Texts other programs saved into notes' files are kept beside them in " + copy.string() + " (note " + id + ").";
  EXPECT_EQ(notice_of(call("list_conflicts", "{}")), listed);
  EXPECT_EQ(notice_of(call("list_conflicts", nlohmann::json{{"note_id", id}}.dump())), listed);
  EXPECT_EQ(notice_of(call("read_note", nlohmann::json{{"note_id", quiet}}.dump())), "");
  EXPECT_EQ(notice_of(call("list_conflicts", nlohmann::json{{"note_id", quiet}}.dump())), "");
}

TEST_F(NoteTools, RenameChecksCharactersAndSeparatorsAndEchoesTheGivenTexts) {
  const std::string id = create("old");
  // The answer repeats the id as the caller spelled it, in capitals, where read_note answers the
  // stored spelling.
  EXPECT_EQ(call_ok("rename_note", nlohmann::json{{"note_id", upper(id)}, {"name", std::string(255, 'r')}}.dump()),
            (nlohmann::json{{"id", upper(id)}, {"name", std::string(255, 'r')}}));
  // 255 two-byte letters are 255 characters: a name; one more is not.
  std::string two_byte;
  // 255 rounds give 510 bytes, twice the limit if bytes were counted. The one added below makes
  // 256 characters.
  for (int i = 0; i < 255; ++i) two_byte += "\xc3\xa9";
  const std::string accepted = two_byte;
  EXPECT_EQ(call_ok("rename_note", nlohmann::json{{"note_id", id}, {"name", accepted}}.dump())["name"], accepted);
  two_byte += "\xc3\xa9";
  for (const std::string& name : {std::string(256, 'r'), two_byte, std::string()}) {
    EXPECT_EQ(call_error("rename_note", nlohmann::json{{"note_id", id}, {"name", name}}.dump()),
              "Invalid parameters: Note name must be 1-255 characters");
  }
  EXPECT_EQ(call_error("rename_note", nlohmann::json{{"note_id", id}, {"name", "a/b"}}.dump()),
            "Invalid parameters: name must not contain path separators");
  EXPECT_EQ(call_error("rename_note", nlohmann::json{{"note_id", id}, {"name", "   "}}.dump()), "Invalid input");
  // After five refused renames the note still has the last name that was accepted.
  EXPECT_EQ(call_ok("get_note", nlohmann::json{{"note_id", id}}.dump())["name"], accepted);
}

TEST_F(NoteTools, MoveNeedsADirectoryThatExists) {
  const std::string id = create("wanderer");
  const std::string folder = add_directory(root_id(), "Folder");
  EXPECT_EQ(call_ok("move_note", nlohmann::json{{"note_id", id}, {"directory_id", folder}}.dump()),
            (nlohmann::json{{"directory_id", folder}, {"id", id}}));
  // Well formed but held by no directory: it passes the format check and fails at the lookup, so
  // the error differs from the one for "x" below.
  const std::string nowhere = "0190a0a0-0000-7000-8000-0000000000bb";
  EXPECT_EQ(call_error("move_note", nlohmann::json{{"note_id", id}, {"directory_id", nowhere}}.dump()),
            "Resource not found");
  // The refused move leaves the note where the earlier one put it.
  EXPECT_EQ(call_ok("get_note", nlohmann::json{{"note_id", id}}.dump())["directory_id"], folder);
  EXPECT_EQ(call_error("move_note", nlohmann::json{{"note_id", id}, {"directory_id", "x"}}.dump()),
            "Invalid parameters: directory_id is not a valid UUID: 'x'");
  EXPECT_EQ(call_error("move_note", nlohmann::json{{"note_id", id}}.dump()),
            "Serialization error: missing field `directory_id`");
}

TEST_F(NoteTools, AliasAllowsSeparatorsRefusesEmptyAndClearsWithNullOrAbsence) {
  const std::string id = create("aliased");
  // An alias may hold a slash, which create_note and rename_note refuse in a name.
  EXPECT_EQ(call_ok("set_note_alias", nlohmann::json{{"note_id", id}, {"alias", "a/b"}}.dump()),
            (nlohmann::json{{"alias", "a/b"}, {"id", id}}));
  EXPECT_EQ(call_ok("get_note", nlohmann::json{{"note_id", id}}.dump())["alias"], "a/b");
  EXPECT_EQ(call_error("set_note_alias", nlohmann::json{{"note_id", id}, {"alias", ""}}.dump()),
            "Invalid parameters: Alias must be 1-255 characters");
  // Two spaces pass the length check of 1 to 255 and are refused as blank, with the short text, as
  // a blank name is.
  EXPECT_EQ(call_error("set_note_alias", nlohmann::json{{"note_id", id}, {"alias", "  "}}.dump()), "Invalid input");
  EXPECT_EQ(call_ok("set_note_alias", nlohmann::json{{"note_id", id}, {"alias", nullptr}}.dump())["alias"], nullptr);
  // An alias is set again first, so that the next call has something to clear. Leaving the
  // argument out clears it as null does: there is no call of this tool that just reports the
  // alias.
  call_ok("set_note_alias", nlohmann::json{{"note_id", id}, {"alias", "again"}}.dump());
  EXPECT_EQ(call_ok("set_note_alias", nlohmann::json{{"note_id", id}}.dump())["alias"], nullptr);
  EXPECT_EQ(call_ok("get_note", nlohmann::json{{"note_id", id}}.dump())["alias"], nullptr);
}

TEST_F(NoteTools, TogglingThePinTwiceLeavesItAsItWas) {
  const std::string id = create("pinned");
  EXPECT_EQ(call_ok("toggle_note_pin", nlohmann::json{{"note_id", id}}.dump()),
            (nlohmann::json{{"id", id}, {"is_pinned", true}}));
  EXPECT_EQ(call_ok("toggle_note_pin", nlohmann::json{{"note_id", id}}.dump())["is_pinned"], false);
  EXPECT_EQ(call_error("toggle_note_pin", R"({"note_id":"0190a0a0-0000-7000-8000-000000000000"})"),
            "Resource not found");
  // Arguments may also come as an array, taken by position, with the note's id first. The note was
  // unpinned after two toggles and the refused call did not touch it, so this third toggle pins
  // it.
  EXPECT_EQ(call_ok("toggle_note_pin", nlohmann::json::array({id}).dump())["is_pinned"], true);
}

// An agent must never be told that a change happened to a note that does
// not exist: every note tool answers the not-found error for an id no note
// has (in any spelling), and for a directory that does not exist, and
// changes nothing.
TEST_F(NoteTools, EveryNoteToolAnswersNotFoundForANoteOrDirectoryThatDoesNotExist) {
  const std::string kept = create("kept");
  attach_file(kept, "kept\n");
  // The whole answer is kept as text, so a change in any field of the note shows when it is
  // compared at the end.
  const std::string before = call_ok("get_note", nlohmann::json{{"note_id", kept}}.dump()).dump();
  // Both ids are well-formed UUIDs, so each call gets past the format check and its answer depends
  // on the lookup.
  const std::string nobody = "0190a0a0-0000-7000-8000-0000000000cc";
  const std::string nowhere = "0190a0a0-0000-7000-8000-0000000000dd";
  struct Case {
    std::string tool;
    nlohmann::json arguments;
  };
  // Besides the unknown note, the table covers an existing note moved to an unknown directory and
  // notes created in one. The set_note_alias case without an alias matters because that call means
  // clearing, which must not pass as done for a note that is not there.
  const std::vector<Case> cases = {
      {"read_note", {{"note_id", nobody}}},
      {"get_note", {{"note_id", upper(nobody)}}},
      {"edit_note", {{"note_id", nobody}, {"content", "x"}}},
      {"edit_note", {{"note_id", nobody}, {"content", "x"}, {"expected_version", 1}}},
      {"rename_note", {{"note_id", nobody}, {"name", "n"}}},
      {"move_note", {{"note_id", nobody}, {"directory_id", root_id()}}},
      {"move_note", {{"note_id", kept}, {"directory_id", nowhere}}},
      {"set_note_alias", {{"note_id", nobody}, {"alias", "a"}}},
      {"set_note_alias", {{"note_id", nobody}}},
      {"toggle_note_pin", {{"note_id", nobody}}},
      {"create_note", {{"name", "orphan"}, {"directory_id", nowhere}}},
      {"create_note", {{"name", "orphan"}, {"directory_id", nowhere}, {"content", "text"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call_error(c.tool, c.arguments.dump()), "Resource not found") << c.tool << " " << c.arguments.dump();
  }
  // A delete of no note is done already.
  EXPECT_EQ(call_ok("delete_note", nlohmann::json{{"note_id", nobody}}.dump()),
            (nlohmann::json{{"deleted", true}, {"id", nobody}}));
  // The two refused creates left no "orphan", so the count is that of "kept" alone.
  EXPECT_EQ(note_count(), 1u);
  EXPECT_EQ(call_ok("get_note", nlohmann::json{{"note_id", kept}}.dump()).dump(), before);
  // The file still lacks a metadata block, which an edit would have put back, so nothing has
  // written to it.
  EXPECT_EQ(call_ok("read_note", nlohmann::json{{"note_id", kept}}.dump())["content"], "kept\n");
}

TEST(NoteToolsInMemory, CreateWithContentKeepsTheTextAndWarnsWhenNoSnapshotCanBeTaken) {
  auto db = local::Db::memory();
  ASSERT_TRUE(db.has_value());
  ServerState state(std::move(*db));
  // Does the work of call_ok without a server: it takes the tool's name and arguments as one JSON
  // text. The result is itself JSON text inside the envelope's first content item, so it is parsed
  // a second time.
  auto run = [&](const std::string& params) {
    test::RawJson raw(params);
    auto envelope = tools::call_tool(state, raw.value());
    EXPECT_TRUE(envelope.has_value());
    EXPECT_EQ((*envelope)["isError"], false) << envelope->dump();
    return nlohmann::json::parse((*envelope)["content"][0]["text"].get<std::string>());
  };
  const nlohmann::json created = run(R"({"name":"create_note","arguments":{"name":"m","content":"hello"}})");
  // The call still succeeds: a snapshot that cannot be taken is reported as a warning and does not
  // undo the note.
  EXPECT_EQ(created["warning"], "Note created but initial version snapshot failed");
  const nlohmann::json read =
      run(nlohmann::json{{"name", "read_note"}, {"arguments", {{"note_id", created["id"]}}}}.dump());
  // The text comes back as given, without the metadata block that a note's file in the notes
  // folder begins with.
  EXPECT_EQ(read["content"], "hello");
}

// A note whose file the user renamed or moved on disk is found by its id,
// though no file index watches the notes folder here, and stays found.
TEST_F(NoteTools, ANoteWhoseFileWasRenamedOrMovedOnDiskIsFoundByItsId) {
  for (const std::string to : {"renamed.md", "sub/moved.md"}) {
    SCOPED_TRACE(to);
    const std::string id =
        call_ok("create_note", nlohmann::json{{"name", "wandering"}, {"content", "# Wandering\n"}}.dump())["id"];
    std::filesystem::path from;
    // Both rounds use the same note name, so the file is looked up by its prefix and no exact name
    // is assumed. By the second round the first note's file is called renamed.md and does not
    // match.
    for (const auto& entry : std::filesystem::directory_iterator(notes_folder())) {
      if (entry.path().filename().string().starts_with("wandering")) from = entry.path();
    }
    ASSERT_FALSE(from.empty());
    // Needed for sub/moved.md, as rename does not make the target's folder; for renamed.md the
    // folder is there already and this does nothing.
    std::filesystem::create_directories((notes_folder() / to).parent_path());
    std::filesystem::rename(from, notes_folder() / to);

    const nlohmann::json read = call_ok("read_note", nlohmann::json{{"note_id", id}}.dump());
    EXPECT_TRUE(read["content"].get<std::string>().ends_with("\n# Wandering\n")) << read.dump();
    EXPECT_EQ(call_ok("edit_note", nlohmann::json{{"note_id", id}, {"content", "# Found\n"}}.dump())["status"],
              "updated");
    EXPECT_TRUE(read_text(notes_folder() / to).ends_with("\n# Found\n")) << read_text(notes_folder() / to);
    // The edit went to the file's new place and did not make one again at the old path.
    EXPECT_FALSE(std::filesystem::exists(from));
  }
}

// A read-only file is the user's word that it stays as it is: deleting a
// note whose file the delete would change is refused as a save over it is;
// a created note's file, which the delete leaves, is no refusal.
TEST_F(NoteTools, DeletingANoteWhoseFileIsReadOnlyChangesNothingOfTheFile) {
  const std::filesystem::path mine = home() / "mine.md";
  std::ofstream(mine) << "# Mine\n";
  ASSERT_EQ(call_ok("track_file", nlohmann::json{{"path", mine.string()}}.dump())["success_count"], 1);
  const std::string tracked = call_ok("list_notes", "{}")[0]["id"];
  const std::string before_mine = read_text(mine);
  // Made read-only after it was tracked, so the refusal below comes from the delete and not from
  // track_file.
  ASSERT_EQ(::chmod(mine.c_str(), 0444), 0);
  // Asks for an error but does not fix its text.
  EXPECT_NE(call_error("delete_note", nlohmann::json{{"note_id", tracked}}.dump()), "");
  EXPECT_EQ(read_text(mine), before_mine);
  // The note's record survives the refusal together with its file.
  EXPECT_EQ(note_count(), 1u);
  ASSERT_EQ(::chmod(mine.c_str(), 0644), 0);

  const std::string id = call_ok("create_note", R"({"name":"kept","content":"# Kept\n"})")["id"];
  const std::filesystem::path file = notes_folder() / "kept.md";
  const std::string before = read_text(file);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // The same mode is no obstacle here, because deleting a created note leaves its file alone.
  EXPECT_EQ(call_ok("delete_note", nlohmann::json{{"note_id", id}}.dump())["deleted"], true);
  EXPECT_EQ(read_text(file), before);
  // The one left is the tracked note whose delete was refused; the record of "kept" is gone.
  EXPECT_EQ(note_count(), 1u);
}

}  // namespace
}  // namespace mw::mcp
