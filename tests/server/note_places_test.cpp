// What a client of the real `marblewick server` (a single-file notebook,
// over HTTP/1.1 and cleartext HTTP/2) may make a note's file: only a note
// file the notebook would track, and none that is another note's or the
// user's own. A refused file is neither read nor changed. A note added with
// an id of the client's gets its file as one added without.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/server/server_process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

std::string json_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The text after `"key":"` in `body`, up to the next quote.
std::string field(const std::string& body, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const auto at = body.find(start);
  if (at == std::string::npos) return {};
  const auto from = at + start.size();
  return body.substr(from, body.find('"', from) - from);
}

std::string note_file(const std::string& id, const std::string& body) {
  return "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\n" + body;
}

const std::string ok_unit = R"({"status":"Ok","data":{"type":"Unit"}})";
const std::string invalid_input = R"({"status":"Err","data":"Invalid input"})";

// A single-file notebook in `nb/` served on one transport; beside it a
// project whose marblewick.toml makes `projects` a root and excludes two
// kinds of file there.
class ServedFiles {
 public:
  explicit ServedFiles(bool http2) : http2_(http2) {
    fs::create_directories(dir_ / "projects");
    write_file(dir_ / "marblewick.toml",
               "version = 1\n[settings]\nroots = [\"projects\"]\nexclude = [\"drafts/**\", \"*.private.md\"]\n");
    server_ = std::make_unique<ServerProcess>(
        ServerOptions{.storage = {"single-file", (dir_ / "nb" / "notes.redb").string()}});
  }
  // Any other storage, started with `env` besides the usual.
  ServedFiles(bool http2, std::vector<std::string> storage, std::map<std::string, std::string> env)
      : http2_(http2), server_(std::make_unique<ServerProcess>(ServerOptions{.storage = std::move(storage), .env = std::move(env)})) {}

  bool serving() { return server_->serving(); }
  int stop() { return server_->interrupt(); }
  const fs::path& dir() const { return dir_.path(); }
  std::string out() { return server_->out(); }
  bool logged(const std::string& text) { return server_->wait_for_output(text); }

  std::string post(const std::string& body) {
    return request(server_->port(), Call{.method = "POST",
                                        .path = "/",
                                        .headers = {"Content-Type: application/json"},
                                        .body = body,
                                        .http2 = http2_})
        .body;
  }
  std::string call(const std::string& method, const std::string& data) {
    return post(R"({"method":")" + method + R"(","data":{)" + data + "}}");
  }

  std::string root() { return field(post(R"({"method":"RootId"})"), "value"); }
  std::string device() { return field(post(R"({"method":"CurrentDeviceId"})"), "value"); }
  std::string add_note(const std::string& name) {
    return field(call("AddNote", R"("directory_id":")" + root() + R"(","name":)" + json_text(name)), "id");
  }
  std::string set_path(const std::string& note, const fs::path& path) {
    return call("SetNotePath", R"("device_id":")" + device() + R"(","note_id":")" + note + R"(","local_path":)" +
                                   json_text(path.string()));
  }
  std::string update(const std::string& note, const std::string& content) {
    return call("UpdateNoteContent", R"("note_id":")" + note + R"(","content":)" + json_text(content));
  }
  std::string fetch(const std::string& note) { return call("FetchNoteContent", R"("note_id":")" + note + "\""); }
  std::string path_of(const std::string& note) {
    return field(call("FetchNotePath", R"("device_id":")" + device() + R"(","note_id":")" + note + "\""), "value");
  }

 private:
  bool http2_;
  TempDir dir_;
  std::unique_ptr<ServerProcess> server_;
};

std::string text_answer(const std::string& text) {
  return R"({"status":"Ok","data":{"type":"Text","value":)" + json_text(text) + "}}";
}

class NotePlaces : public testing::TestWithParam<bool> {};

struct PlaceCase {
  std::string name;
  std::string path;                     // below the test's directory
  std::optional<std::string> existing;  // what the file holds before; {id} is the note's id
  bool accepted;
};

std::string with_id(std::string text, const std::string& id) {
  for (auto at = text.find("{id}"); at != std::string::npos; at = text.find("{id}")) text.replace(at, 4, id);
  return text;
}

TEST_P(NotePlaces, OnlyANoteFileTheNotebookWouldTrackAndNoOtherNotesBecomesANotesFile) {
  ServedFiles served(GetParam());
  ASSERT_TRUE(served.serving()) << served.out();
  const std::string note = served.add_note("plan");
  const std::string other = served.add_note("other");
  ASSERT_FALSE(note.empty());
  const fs::path own = served.path_of(note);
  const fs::path others = served.path_of(other);
  ASSERT_EQ(own, served.dir() / "nb" / "notes" / "plan.md");
  const std::string others_text = read_file(others);

  const std::vector<PlaceCase> cases = {
      {"a new file in the notes folder", "nb/notes/placed.md", std::nullopt, true},
      {"a new file in a configured root", "projects/placed.md", std::nullopt, true},
      {"a new file in a folder of a root", "projects/deep/er/placed.md", std::nullopt, true},
      {"an extension in capitals", "projects/LOUD.MD", std::nullopt, true},
      {"a file that carries this note's id", "projects/carried.md", note_file("{id}", "# Carried\n"), true},
      {"an environment file", "projects/.env", "SECRET=hunter2\n", false},
      {"a spreadsheet", "projects/taxes.csv", "2026,4200\n", false},
      {"a repository's configuration", "projects/.git/config", "[core]\n\tbare = false\n", false},
      {"a note-named file in a repository", "projects/.git/notes.md", std::nullopt, false},
      {"an editor's hidden folder", "projects/.obsidian/workspace.md", "{}\n", false},
      {"a hidden folder of the notes folder", "nb/notes/.trash/placed.md", std::nullopt, false},
      {"a file of an excluded folder", "projects/drafts/wip.md", "a draft\n", false},
      {"a new file of an excluded folder", "projects/drafts/new.md", std::nullopt, false},
      {"an excluded name", "projects/bank.private.md", "account 123\n", false},
      {"the user's own note without an id", "projects/mine.md", "my own words\n", false},
      {"a file that carries another id", "projects/theirs.md", note_file("01900000-0000-7000-8000-000000000001", "x\n"),
       false},
      {"a folder with a note's name", "projects/folder.md", std::nullopt, false},
  };
  fs::create_directories(served.dir() / "projects" / "folder.md");
  for (const PlaceCase& c : cases) {
    const fs::path path = served.dir() / c.path;
    if (c.existing) {
      fs::create_directories(path.parent_path());
      write_file(path, with_id(*c.existing, note));
    }
  }

  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = served.dir() / c.path;
    if (c.accepted) {
      if (!c.existing) fs::create_directories(path.parent_path());
      EXPECT_EQ(served.set_path(note, path), ok_unit);
      // A text sent alone is written under the note's own id.
      EXPECT_EQ(served.update(note, "# Placed\n"), ok_unit);
      EXPECT_EQ(read_file(path), note_file(note, "# Placed\n"));
      EXPECT_EQ(served.fetch(note), text_answer(note_file(note, "# Placed\n")));
      // Back to its own file, which still carries its id.
      EXPECT_EQ(served.set_path(note, own), ok_unit);
      continue;
    }
    const bool existed = fs::exists(fs::symlink_status(path));
    const std::string before = existed ? read_file(path) : "";
    EXPECT_EQ(served.set_path(note, path), invalid_input);
    // The note keeps its own file: that is what is read and written.
    EXPECT_EQ(served.path_of(note), own.string());
    const std::string mine = note_file(note, "# Mine: " + c.name + "\n");
    EXPECT_EQ(served.update(note, mine), ok_unit);
    EXPECT_EQ(served.fetch(note), text_answer(mine));
    EXPECT_EQ(read_file(own), mine);
    if (fs::is_directory(path)) continue;
    if (existed) {
      EXPECT_EQ(read_file(path), before);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
  }

  // Mapped onto the other note's file, a note could overwrite it.
  EXPECT_EQ(served.set_path(note, others), invalid_input);
  EXPECT_EQ(served.update(note, note_file(note, "# Mine\n")), ok_unit);
  EXPECT_EQ(read_file(others), others_text);
  EXPECT_EQ(served.fetch(other), text_answer(others_text));
}

TEST_P(NotePlaces, ANoteAddedWithItsIdIsWrittenAndReadAtOnce) {
  ServedFiles served(GetParam());
  ASSERT_TRUE(served.serving()) << served.out();
  const std::string id = "01900000-0000-7000-8000-0000000000a1";
  const std::string added =
      served.call("AddNoteWithId", R"("note_id":")" + id + R"(","directory_id":")" + served.root() +
                                       R"(","name":"made","origin":"created","sort_order":3)");
  ASSERT_EQ(field(added, "id"), id) << added;
  const fs::path file = served.path_of(id);
  EXPECT_EQ(file, served.dir() / "nb" / "notes" / "made.md");
  EXPECT_EQ(served.update(id, "# Made\n"), ok_unit);
  EXPECT_EQ(served.fetch(id), text_answer(note_file(id, "# Made\n")));
  const std::string versioned = served.call(
      "UpdateNoteContentVersioned", R"("note_id":")" + id + R"(","content":"# Made again\n","expected_version":1)");
  EXPECT_TRUE(versioned.starts_with(R"({"status":"Ok")")) << versioned;
  EXPECT_EQ(served.fetch(id), text_answer(note_file(id, "# Made again\n")));
  EXPECT_EQ(read_file(file), note_file(id, "# Made again\n"));

  // The same id twice is refused, and the first note's file stays.
  EXPECT_EQ(served.call("AddNoteWithId", R"("note_id":")" + id + R"(","directory_id":")" + served.root() +
                                             R"(","name":"again","origin":"created","sort_order":0)"),
            R"({"status":"Err","data":"Resource already exists"})");
  EXPECT_EQ(read_file(file), note_file(id, "# Made again\n"));
  EXPECT_FALSE(fs::exists(served.dir() / "nb" / "notes" / "again.md"));
}

struct LinkCase {
  std::string name;
  std::string placed;  // the note's path, below nb/notes
  std::string linked;  // the folder below nb/ made a link to outside/<same>
  bool target_exists;  // outside/<placed> holds a file of the user's
};

// A path accepted when it was set is judged again at each read and write:
// a folder on the way that became a link since then leads nowhere.
TEST_P(NotePlaces, AFolderThatBecameALinkLeadsNeitherReadNorWriteOutOfTheNotebook) {
  ServedFiles served(GetParam());
  ASSERT_TRUE(served.serving()) << served.out();
  const fs::path nb = served.dir() / "nb";
  const std::vector<LinkCase> cases = {
      {"the note's folder", "notes/sub/x.md", "notes/sub", true},
      {"the note's folder, no file behind it", "notes/new/x.md", "notes/new", false},
      {"a folder above the note's", "notes/a/b/x.md", "notes/a", true},
      {"a folder above, no file behind it", "notes/c/d/x.md", "notes/c", false},
      {"the notes folder", "notes/plan.md", "notes", true},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(&c - cases.data());
    const fs::path outside = served.dir() / ("outside" + n);
    const std::string note = served.add_note("n" + n);
    ASSERT_FALSE(note.empty());
    const fs::path placed = nb / c.placed;
    fs::create_directories(placed.parent_path());
    ASSERT_EQ(served.set_path(note, placed), ok_unit);
    ASSERT_EQ(served.update(note, "# Placed\n"), ok_unit);
    ASSERT_EQ(read_file(placed), note_file(note, "# Placed\n"));

    const fs::path target = outside / c.placed;
    fs::create_directories(target.parent_path());
    const std::string secret = "the user's own words: " + c.name + "\n";
    if (c.target_exists) write_file(target, secret);
    fs::rename(nb / c.linked, nb / (c.linked + ".moved"));
    fs::create_directory_symlink(outside / c.linked, nb / c.linked);

    const std::string fetched = served.fetch(note);
    EXPECT_FALSE(fetched.starts_with(R"({"status":"Ok")")) << fetched;
    EXPECT_EQ(fetched.find("own words"), std::string::npos) << fetched;
    const std::string updated = served.update(note, "# Overwritten\n");
    EXPECT_FALSE(updated.starts_with(R"({"status":"Ok")")) << updated;
    const std::string versioned = served.call(
        "UpdateNoteContentVersioned", R"("note_id":")" + note + R"(","content":"# Again\n","expected_version":1)");
    EXPECT_FALSE(versioned.starts_with(R"({"status":"Ok")")) << versioned;
    if (c.target_exists) {
      EXPECT_EQ(read_file(target), secret);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    }
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
      EXPECT_EQ(entry.path(), target) << "left behind";
    }
    // Put back, the note's own file answers again.
    fs::remove(nb / c.linked);
    fs::rename(nb / (c.linked + ".moved"), nb / c.linked);
    EXPECT_EQ(served.fetch(note), text_answer(note_file(note, "# Placed\n")));
  }
}

// The rows of a git-served notebook are whoever's can push to its branch: a
// note path stored there is held to what a client may set, at every read
// and write, and a path outside the notebook is no file of the note's.
TEST_P(NotePlaces, AStoredPathOutsideTheNotesFolderOfAGitServedNotebookIsNotFound) {
  GitSandbox sandbox;
  const fs::path repo = sandbox / "repo";
  fs::create_directories(repo);
  sandbox.git(repo, {"init", "-q", "-b", "main"});
  sandbox.git(repo, {"commit", "-q", "--allow-empty", "-m", "start"});
  const std::map<std::string, std::string> env = {{"GIT_CONFIG_NOSYSTEM", "1"},
                                                  {"GIT_AUTHOR_NAME", "T"},
                                                  {"GIT_AUTHOR_EMAIL", "t@example.com"},
                                                  {"GIT_COMMITTER_NAME", "T"},
                                                  {"GIT_COMMITTER_EMAIL", "t@example.com"}};
  const std::vector<std::string> storage = {"git", repo.string(), "origin", "main"};
  const fs::path secret = sandbox / "elsewhere" / "secret.md";
  const fs::path absent = sandbox / "elsewhere" / "absent.md";
  fs::create_directories(secret.parent_path());
  write_file(secret, "the user's own words\n");

  std::string kept;
  std::string missing;
  {
    ServedFiles first(GetParam(), storage, env);
    ASSERT_TRUE(first.serving()) << first.out();
    kept = first.add_note("kept");
    missing = first.add_note("missing");
    ASSERT_EQ(first.update(kept, "# Kept\n"), ok_unit);
    const std::string kept_path = first.path_of(kept);
    const std::string missing_path = first.path_of(missing);
    ASSERT_FALSE(kept_path.empty());
    ASSERT_EQ(first.stop(), 0);
    EXPECT_EQ(first.out().find("note paths lie outside"), std::string::npos) << first.out();

    // Someone with push access points the two notes elsewhere.
    const fs::path table = repo / ".marblewick-db" / "DeviceNoteMapping.jsonl";
    std::string rows = read_file(table);
    for (const auto& [from, to] : {std::pair{kept_path, secret.string()}, std::pair{missing_path, absent.string()}}) {
      const auto at = rows.find("\"" + from + "\"");
      ASSERT_NE(at, std::string::npos) << rows;
      rows.replace(at + 1, from.size(), to);
    }
    write_file(table, rows);
    sandbox.git(repo, {"commit", "-q", "-am", "elsewhere"});
  }

  ServedFiles served(GetParam(), storage, env);
  ASSERT_TRUE(served.serving()) << served.out();
  ASSERT_EQ(served.path_of(kept), secret.string());
  const std::string fetched = served.fetch(kept);
  EXPECT_EQ(fetched, R"({"status":"Err","data":"Resource not found"})");
  EXPECT_EQ(served.update(kept, "# Overwritten\n"), R"({"status":"Err","data":"Resource not found"})");
  EXPECT_EQ(served.update(missing, "# Created\n"), R"({"status":"Err","data":"Resource not found"})");
  EXPECT_EQ(read_file(secret), "the user's own words\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(absent)));
  EXPECT_EQ(std::distance(fs::directory_iterator(secret.parent_path()), fs::directory_iterator()), 1);
  // Devices are known by host name: whoever starts the server hears at once
  // that such paths are there, why, and what follows.
  const std::string out = served.out();
  const auto warned = out.find("2 of this device's 2 note paths lie outside the notes folder ");
  ASSERT_NE(warned, std::string::npos) << out;
  EXPECT_LT(warned, out.find("listening on")) << out;
  const std::string said = out.substr(warned, out.find('\n', warned) - warned);
  for (const std::string part : {"those notes read as not found here", "devices are known by host name",
                                 "another notebook of this host on this branch", "Serve the branch from one home"}) {
    EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
  }
}

// A note whose file the user renamed or moved on disk, with no index
// watching: the client reads it by its id.
TEST_P(NotePlaces, ANoteWhoseFileWasRenamedOrMovedOnDiskIsFoundByItsId) {
  ServedFiles served(GetParam());
  ASSERT_TRUE(served.serving()) << served.out();
  const fs::path notes = served.dir() / "nb" / "notes";
  struct MoveCase {
    std::string name;
    fs::path to;
  };
  const std::vector<MoveCase> cases = {
      {"renamed in the notes folder", notes / "renamed.md"},
      {"moved into a folder of it", notes / "sub" / "moved.md"},
      {"moved into a configured root", served.dir() / "projects" / "moved.md"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string note = served.add_note("wandering " + c.name);
    ASSERT_FALSE(note.empty());
    ASSERT_EQ(served.update(note, "# Wandering\n"), ok_unit);
    const fs::path from = served.path_of(note);
    fs::create_directories(c.to.parent_path());
    fs::rename(from, c.to);

    EXPECT_EQ(served.fetch(note), text_answer(note_file(note, "# Wandering\n")));
    EXPECT_EQ(served.fetch(note), text_answer(note_file(note, "# Wandering\n"))) << "and found again";
    EXPECT_FALSE(fs::exists(from));
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, NotePlaces, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Http2" : "Http1"; });

}  // namespace
}  // namespace mw::test
