// The served notebook holds what clients send to the notebook's own rules:
// a path a request names must lie where the notebook puts or tracks note
// files, and a note added over the wire gets its file in the notes folder.
// Requests go through the real dispatcher onto a single-file notebook in a
// temporary directory.

#include "server/served_notebook.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/local/db.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/proxy/proxy_server.hpp"
#include "core/sync/served_sync.hpp"
#include "tests/support/files.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::server {
namespace {

namespace fs = std::filesystem;
using proxy::ProxyRequest;
using proxy::ProxyResponse;
using test::read_file;
using test::write_file;

// A single-file notebook in `nb/`, served; beside it a project whose
// marblewick.toml configures `projects` (relative) and `tracked` (absolute),
// a file that is none of the notebook's, and a link out of a root.
class Served {
 public:
  // `roots`: the configured roots' TOML array items.
  explicit Served(bool in_memory = false, const std::string& roots = "\"projects\"") {
    fs::create_directories(dir_ / "projects");
    fs::create_directories(dir_ / "tracked");
    fs::create_directories(dir_ / "outside");
    fs::create_directories(dir_ / "config");
    write_file(dir_ / "marblewick.toml", "version = 1\n[settings]\nroots = [" + roots + "]\ntracked_directories = [\"" +
                                             (dir_ / "tracked").string() + "\"]\n");
    write_file(dir_ / "secret.txt", "top secret\n");
    write_file(dir_ / "projects" / "idea.md", "an idea of the user's\n");
    write_file(dir_ / "config" / "device-token", "the device's token\n");
    fs::create_directory_symlink(dir_ / "outside", dir_ / "projects" / "linked");

    const local::DbContext context{.paths = test::user_paths(dir_ / "home", dir_ / "config")};
    auto db = in_memory ? local::Db::memory(context) : local::Db::single_file((dir_ / "nb" / "notes.redb").string(), context);
    if (!db) {
      ADD_FAILURE() << db.error();
      return;
    }
    auto notebook = std::make_unique<ServedNotebook>(std::make_unique<local::LocalBackend>(std::move(*db)));
    notebook_ = notebook.get();
    server_.emplace(std::move(notebook), served_sync_steps());
  }

  const fs::path& dir() const { return dir_.path(); }
  ServedNotebook& notebook() { return *notebook_; }

  ProxyResponse handle(ProxyRequest::Variant request) {
    if (!server_) return {ProxyResponse::Err{"the notebook did not open"}};
    return server_->handle({std::move(request)});
  }

  // The value of an `Ok` answer of kind K; a failed test otherwise.
  template <class K>
  typename K::Value ok(ProxyRequest::Variant request) {
    const ProxyResponse answer = handle(std::move(request));
    const auto* success = std::get_if<ProxyResponse::Ok>(&answer.outcome);
    if (success == nullptr || !success->payload.holds<K>()) {
      ADD_FAILURE() << "no answer of the expected kind";
      return {};
    }
    return *success->payload.get_if<K>();
  }

  std::string device() { return ok<proxy::result::OptionalDeviceId>(proxy::CurrentDeviceId{}).value_or(""); }
  Note add_note(std::string name) {
    return ok<proxy::result::Note>(ops::AddNote{.directory_id = notebook_->root_id(), .name = std::move(name)});
  }

 private:
  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  ServedNotebook* notebook_ = nullptr;
  std::optional<proxy::ProxyServer> server_;
};

const ProxyResponse unit{ProxyResponse::Ok{proxy::ResultPayload{proxy::result::Unit{}}}};
const ProxyResponse invalid_input{ProxyResponse::Err{"Invalid input"}};

struct PlaceCase {
  std::string name;
  std::string path;  // below the test's directory unless it starts with "!": then as written
  std::string refusal;  // the error's display with {dir} for the directory; empty: accepted
  bool storage = false;  // the notebook's own storage, which every write of it changes
};

std::string replaced(std::string text, const std::string& dir) {
  for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) text.replace(at, 5, dir);
  return text;
}

// The file at `path` names the note `id` and holds `body` below its block.
void expect_note_file(const fs::path& path, const std::string& id, const std::string& body) {
  const std::string text = read_file(path);
  auto document = ParsedDocument::parse(text);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->marblewick_id(), std::optional(id)) << text;
  EXPECT_TRUE(text.ends_with(body)) << text;
}

TEST(ServedNotebook, APathFromAClientIsRecordedOnlyWhereTheNotebookKeepsNoteFiles) {
  const std::string outside = "validation error: path is outside the notes folder and the configured roots: ";
  const std::string own = "validation error: path is one of the notebook's own files: ";
  const std::string link = "validation error: path passes through a symbolic link: ";
  const std::vector<PlaceCase> cases = {
      {"inside the notes folder", "nb/notes/placed.md", ""},
      {"a new file in a configured root", "projects/placed.md", ""},
      {"a file of the user's in a configured root", "projects/idea.md",
       "validation error: path holds a file that is not this note's: {dir}/projects/idea.md"},
      {"a configured tracked directory", "tracked/placed.md", ""},
      {"an absolute path elsewhere", "secret.txt", outside + "{dir}/secret.txt"},
      {"a shell start-up file", "home/.bashrc", outside + "{dir}/home/.bashrc"},
      {"the notes folder itself", "nb/notes", outside + "{dir}/nb/notes"},
      {"'..' out of a root", "projects/../secret.txt",
       "validation error: path is not in normal form: {dir}/projects/../secret.txt"},
      {"'.' inside a root", "projects/./idea.md",
       "validation error: path is not in normal form: {dir}/projects/./idea.md"},
      {"a relative path", "!nb/notes/placed.md", "validation error: path is not absolute: nb/notes/placed.md"},
      {"the empty path", "!", "validation error: path is not absolute: "},
      {"a link at a parent component", "projects/linked/planted.md", link + "{dir}/projects/linked"},
      {"a link as the file itself", "nb/notes/alias.md", link + "{dir}/nb/notes/alias.md"},
      {"the database", "nb/notes.redb", own + "{dir}/nb/notes.redb", true},
      {"its write-ahead log", "nb/notes.redb-wal", own + "{dir}/nb/notes.redb-wal", true},
      {"its lock", "nb/db.lock", own + "{dir}/nb/db.lock", true},
      {"a file of the configuration directory", "config/device-token", own + "{dir}/config/device-token"},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Served served;
    const Note note = served.add_note("plan");
    const std::string device = served.device();
    ASSERT_FALSE(device.empty());
    const fs::path own_file = served.dir() / "nb" / "notes" / "plan.md";
    fs::create_symlink(served.dir() / "secret.txt", served.dir() / "nb" / "notes" / "alias.md");
    const std::string dir = served.dir().string();
    const std::string path = c.path.starts_with('!') ? c.path.substr(1) : dir + "/" + c.path;
    const std::optional<std::string> before =
        fs::exists(fs::symlink_status(path)) ? std::optional(read_file(path)) : std::nullopt;
    const ops::SetNotePath placed{.device_id = device, .note_id = note.id, .local_path = path};

    if (c.refusal.empty()) {
      EXPECT_EQ(served.handle(placed), unit);
      EXPECT_EQ(served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = "# Placed\n"}), unit);
      expect_note_file(path, note.id, "# Placed\n");
      EXPECT_EQ(served.ok<proxy::result::Text>(ops::FetchNoteContent{.note_id = note.id}), read_file(path));
      continue;
    }
    EXPECT_EQ(served.handle(placed), invalid_input);
    const Result<void> direct = served.notebook().set_note_path(placed);
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error().display(), replaced(c.refusal, dir));
    // The note keeps the file the server gave it, and only that is read.
    EXPECT_EQ(served.ok<proxy::result::OptionalPath>(ops::FetchNotePath{.device_id = device, .note_id = note.id}),
              std::optional(own_file.string()));
    EXPECT_EQ(served.ok<proxy::result::Text>(ops::FetchNoteContent{.note_id = note.id}), read_file(own_file));
    if (before) {
      EXPECT_EQ(read_file(path), *before);
    }
    if (c.storage) continue;
    EXPECT_EQ(served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = "# Mine\n"}), unit);
    expect_note_file(own_file, note.id, "# Mine\n");
    if (before) {
      EXPECT_EQ(read_file(path), *before);
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
  }
}

// A notes folder made a link is refused by one rule, said plainly, to the
// client too (only whoever runs the server can mend it): a path below it is
// never recorded, the note is neither read nor written through it,
// whichever spelling of the folder the path uses, and no new note's file is
// made there.
TEST(ServedNotebook, ANotesFolderThatIsALinkIsRefusedAlikeWhenAPathIsSetAndWhenTheNoteIsUsed) {
  Served served;
  const Note note = served.add_note("plan");
  const std::string device = served.device();
  ASSERT_FALSE(device.empty());
  const fs::path notes = served.dir() / "nb" / "notes";
  const fs::path real = served.dir() / "nb" / "real-notes";
  const std::string before = read_file(notes / "plan.md");
  fs::rename(notes, real);
  fs::create_directory_symlink(real, notes);
  const std::string refusal = "validation error: the notes folder is a symbolic link, and notes are never read or "
                              "written through one: " + notes.string() + " (make it a real folder)";

  const ProxyResponse answered{ProxyResponse::Err{"Invalid input: " + refusal}};

  for (const fs::path& path : {notes / "other.md", real / "other.md"}) {
    SCOPED_TRACE(path.string());
    const ops::SetNotePath placed{.device_id = device, .note_id = note.id, .local_path = path.string()};
    EXPECT_EQ(served.handle(placed), answered);
    const Result<void> direct = served.notebook().set_note_path(placed);
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error().display(), refusal);
  }
  const auto read = served.notebook().fetch_note_content({.note_id = note.id});
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().display(), refusal);
  const auto written = served.notebook().update_note_content({.note_id = note.id, .content = "# Through\n"});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().display(), refusal);
  EXPECT_EQ(served.handle(ops::FetchNoteContent{.note_id = note.id}), answered);
  EXPECT_EQ(served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = "# Through\n"}), answered);
  EXPECT_EQ(served.handle(ops::UpdateNoteContentVersioned{.note_id = note.id, .content = "# Through\n",
                                                          .expected_version = 1}),
            answered);
  EXPECT_EQ(served.handle(ops::AddNote{.directory_id = served.notebook().root_id(), .name = "new"}), answered);
  EXPECT_EQ(read_file(real / "plan.md"), before);
  EXPECT_FALSE(fs::exists(real / "other.md"));
  EXPECT_EQ(std::distance(fs::directory_iterator(real), fs::directory_iterator()), 1) << "a file made through it";

  // Made a real folder again, the note is its own again.
  fs::remove(notes);
  fs::rename(real, notes);
  EXPECT_EQ(served.ok<proxy::result::Text>(ops::FetchNoteContent{.note_id = note.id}), before);
}

// A root may hold the notebook's own directories (a home directory holds
// ~/.marblewick); their files stay out of reach all the same.
TEST(ServedNotebook, ARootOverTheNotebookStillLeavesItsOwnFilesAlone) {
  Served served(/*in_memory=*/false, "\".\"");
  const Note note = served.add_note("plan");
  const std::string device = served.device();
  const std::string dir = served.dir().string();
  for (const std::string own : {"nb/notes.redb", "nb/notes.redb-wal", "nb/db.lock", "config/device-token"}) {
    SCOPED_TRACE(own);
    const std::string before = read_file(dir + "/" + own);
    const ops::SetNotePath placed{.device_id = device, .note_id = note.id, .local_path = dir + "/" + own};
    EXPECT_EQ(served.handle(placed), invalid_input);
    const Result<void> direct = served.notebook().set_note_path(placed);
    ASSERT_FALSE(direct.has_value());
    EXPECT_EQ(direct.error().display(), "validation error: path is one of the notebook's own files: " + dir + "/" + own);
    EXPECT_EQ(read_file(dir + "/" + own), before);
  }
  EXPECT_EQ(served.handle(ops::SetNotePath{.device_id = device, .note_id = note.id, .local_path = dir + "/placed.md"}),
            unit);
}

// A git store's tables, lock and history live in its repository.
TEST(ServedNotebook, AGitStoresRepositoryIsAmongItsOwnFiles) {
  test::GitSandbox sandbox;
  test::ScopedEnv config{"MARBLEWICK_CONFIG_DIR", (sandbox.home() / "config").string()};
  const fs::path repo = sandbox / "repo";
  fs::create_directories(repo);
  sandbox.git(repo, {"init", "-q", "-b", "main"});
  sandbox.git(repo, {"commit", "-q", "--allow-empty", "-m", "start"});
  write_file(sandbox / "marblewick.toml", "version = 1\n[settings]\nroots = [\".\"]\n");
  auto db = local::Db::git(repo.string(), "origin", "main", {.paths = sandbox.user_paths()});
  ASSERT_TRUE(db) << db.error();
  ServedNotebook notebook(std::make_unique<local::LocalBackend>(std::move(*db)));
  auto note = notebook.add_note({.directory_id = notebook.root_id(), .name = "plan"});
  ASSERT_TRUE(note) << note.error();
  const std::string device = notebook.current_device_id().value_or("");

  for (const fs::path& own : {repo / "db.lock", repo / ".git" / "config"}) {
    SCOPED_TRACE(own.string());
    const std::string before = read_file(own);
    const Result<void> placed =
        notebook.set_note_path({.device_id = device, .note_id = note->id, .local_path = own.string()});
    ASSERT_FALSE(placed.has_value());
    EXPECT_EQ(placed.error().display(), "validation error: path is one of the notebook's own files: " + own.string());
    EXPECT_EQ(read_file(own), before);
  }
  const fs::path beside = sandbox / "beside.md";
  EXPECT_TRUE(notebook.set_note_path({.device_id = device, .note_id = note->id, .local_path = beside.string()}));
}

// Whoever can push to a served branch writes its rows, a note's stored path
// among them. Pointed at a file of the notes folder that is not the note's
// (the user's own, with no id; another notebook's note, with its id), the
// path read that file and a write replaced it. Now the note reads as not
// found, a write is refused, and the file is as it was.
TEST(ServedNotebook, AStoredPathPushedToAGitBranchReachesNoFileButTheNotes) {
  test::GitSandbox sandbox;
  test::ScopedEnv config{"MARBLEWICK_CONFIG_DIR", (sandbox.home() / "config").string()};
  sandbox.git(sandbox.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
  sandbox.git(sandbox.path(), {"clone", "-q", "remote.git", "served"});
  auto db = local::Db::git((sandbox / "served").string(), "origin", "main", {.paths = sandbox.user_paths()});
  ASSERT_TRUE(db) << db.error();
  auto notebook = std::make_unique<ServedNotebook>(std::make_unique<local::LocalBackend>(std::move(*db)));
  const std::string root = notebook->root_id();
  const std::string device = notebook->current_device_id().value_or("");
  proxy::ProxyServer server(std::move(notebook), served_sync_steps());
  auto ok = [&](ProxyRequest::Variant request) {
    const ProxyResponse answer = server.handle({std::move(request)});
    EXPECT_TRUE(std::holds_alternative<ProxyResponse::Ok>(answer.outcome)) << answer;
    return answer;
  };
  const ProxyResponse added = ok(ops::AddNote{.directory_id = root, .name = "shared"});
  const auto* note = std::get<ProxyResponse::Ok>(added.outcome).payload.get_if<proxy::result::Note>();
  ASSERT_NE(note, nullptr);
  const ProxyResponse placed = ok(ops::FetchNotePath{.device_id = device, .note_id = note->id});
  const auto own = *std::get<ProxyResponse::Ok>(placed.outcome).payload.get_if<proxy::result::OptionalPath>();
  ASSERT_TRUE(own);
  const fs::path notes = fs::path(*own).parent_path();
  write_file(notes / "private.md", "the user's own words\n");
  write_file(notes / "plan.md", "---\nmarblewick:\n  id: \"0190a3c4-0000-7000-8000-00000000beef\"\n---\n# Plan\n");

  for (const char* target : {"private.md", "plan.md"}) {
    SCOPED_TRACE(target);
    const fs::path file = notes / target;
    const std::string before = read_file(file);
    ASSERT_EQ(server.handle({proxy::Sync{}}), unit);
    // Another clone points the note's path at the file and pushes.
    const fs::path other = sandbox / "other";
    if (!fs::exists(other)) sandbox.git(sandbox.path(), {"clone", "-q", "remote.git", "other"});
    sandbox.git(other, {"pull", "-q", "origin", "main"});
    const fs::path mapping = other / ".marblewick-db" / "DeviceNoteMapping.jsonl";
    std::string rows = read_file(mapping);
    const std::string current = read_file(sandbox / "served" / ".marblewick-db" / "DeviceNoteMapping.jsonl");
    const auto at = rows.find(note->id);
    ASSERT_NE(at, std::string::npos) << rows;
    const auto path_start = rows.find("\"/", at);
    const auto path_end = rows.find('"', path_start + 1);
    rows.replace(path_start + 1, path_end - path_start - 1, file.string());
    write_file(mapping, rows);
    sandbox.git(other, {"commit", "-q", "-am", "point the note elsewhere"});
    sandbox.git(other, {"push", "-q", "origin", "main"});
    ASSERT_EQ(server.handle({proxy::Sync{}}), unit);
    ASSERT_NE(read_file(sandbox / "served" / ".marblewick-db" / "DeviceNoteMapping.jsonl"), current);

    const ProxyResponse not_found{ProxyResponse::Err{"Resource not found"}};
    EXPECT_EQ(server.handle({ops::FetchNoteContent{.note_id = note->id}}), not_found);
    EXPECT_EQ(server.handle({ops::UpdateNoteContent{.note_id = note->id, .content = "# Overwritten\n"}}), not_found);
    EXPECT_EQ(server.handle({ops::UpdateNoteContentVersioned{
                  .note_id = note->id, .content = "# Overwritten\n", .expected_version = note->version_number}}),
              not_found);
    EXPECT_EQ(read_file(file), before);
  }
}

TEST(ServedNotebook, TheCheckHoldsForEveryDeviceAClientNames) {
  Served served;
  const Note note = served.add_note("plan");
  const auto laptop = served.ok<proxy::result::Device>(ops::RegisterDevice{.name = "laptop", .platform = "linux"});
  const std::string secret = (served.dir() / "secret.txt").string();
  EXPECT_EQ(served.handle(ops::SetNotePath{.device_id = laptop.id, .note_id = note.id, .local_path = secret}),
            invalid_input);
  // A client could make that device the current one, and read through it.
  EXPECT_EQ(served.handle(proxy::SetCurrentDeviceId{.device_id = laptop.id}), unit);
  EXPECT_EQ(served.handle(ops::FetchNoteContent{.note_id = note.id}), (ProxyResponse{ProxyResponse::Err{"Resource not found"}}));
  EXPECT_EQ(read_file(secret), "top secret\n");
}

TEST(ServedNotebook, AnInMemoryNotebookKeepsNoFilesAndTakesNoPath) {
  Served served(/*in_memory=*/true);
  const Note note = served.add_note("plan");
  EXPECT_EQ(served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = "# Plan\n"}), unit);
  EXPECT_EQ(served.ok<proxy::result::Text>(ops::FetchNoteContent{.note_id = note.id}), "# Plan\n");
  const auto device = served.ok<proxy::result::Device>(ops::RegisterDevice{.name = "laptop", .platform = "linux"});
  const std::string placed = (served.dir() / "projects" / "idea.md").string();
  EXPECT_EQ(served.handle(ops::SetNotePath{.device_id = device.id, .note_id = note.id, .local_path = placed}),
            invalid_input);
  EXPECT_FALSE(fs::exists(served.dir() / "nb"));
}

TEST(ServedNotebook, ANoteAddedOverTheWireGetsItsOwnFileNeverOverAnother) {
  Served served;
  fs::create_directories(served.dir() / "nb" / "notes");
  write_file(served.dir() / "nb" / "notes" / "plan.md", "the user's own plan\n");

  const Note note = served.add_note("plan");
  const fs::path file = served.dir() / "nb" / "notes" / "plan-2.md";
  EXPECT_EQ(read_file(served.dir() / "nb" / "notes" / "plan.md"), "the user's own plan\n");
  auto document = ParsedDocument::parse(read_file(file));
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->marblewick_id(), std::optional(note.id));
  EXPECT_EQ(served.ok<proxy::result::OptionalPath>(ops::FetchNotePath{.device_id = served.device(), .note_id = note.id}),
            std::optional(file.string()));

  EXPECT_EQ(served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = "# Plan\n"}), unit);
  EXPECT_EQ(served.ok<proxy::result::Text>(ops::FetchNoteContent{.note_id = note.id}), read_file(file));
}

// A client that sends a note's text alone, or with another note's block,
// still leaves a file that names this note; the text reads back below it.
TEST(ServedNotebook, AWrittenTextKeepsTheNotesOwnId) {
  Served served;
  const Note note = served.add_note("plan");
  const Note other = served.add_note("other");
  const fs::path file = served.dir() / "nb" / "notes" / "plan.md";
  const std::string foreign = "---\nmarblewick:\n  id: \"" + other.id + "\"\n---\n# Theirs\n";
  struct Case {
    const char* name;
    std::string text;
    std::string body;
    bool versioned;
  } const cases[] = {
      {"text alone", "# Plan\n", "# Plan\n", false},
      {"another note's block", foreign, "# Theirs\n", false},
      {"a rule on the first line", "---\n\nMeeting notes\n", "---\n\nMeeting notes\n", false},
      {"text alone, versioned", "# Plan, again\n", "# Plan, again\n", true},
      {"another note's block, versioned", foreign, "# Theirs\n", true},
  };
  std::int64_t version = note.version_number;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.versioned) {
      const UpdateResult updated = served.ok<proxy::result::UpdateResultData>(
          ops::UpdateNoteContentVersioned{.note_id = note.id, .content = c.text, .expected_version = version});
      const auto* success = std::get_if<UpdateResult::Success>(&updated.outcome);
      ASSERT_NE(success, nullptr) << updated;
      EXPECT_GT(success->new_version, version);
      version = success->new_version;
      // The plain writes before kept their texts under numbers of their
      // own: the version answered reads back this text.
      EXPECT_EQ(served.ok<proxy::result::NoteVersionData>(
                          ops::FetchNoteVersion{.note_id = note.id, .version_number = version})
                    .content,
                read_file(file));
    } else {
      EXPECT_EQ(served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = c.text}), unit);
    }
    expect_note_file(file, note.id, c.body);
  }
  auto theirs = ParsedDocument::parse(read_file(served.dir() / "nb" / "notes" / "other.md"));
  ASSERT_TRUE(theirs) << theirs.error();
  EXPECT_EQ(theirs->marblewick_id(), std::optional(other.id));
}

// A client's removal is the notebook's one delete, as an agent's is: the
// records go; the file the notebook made stays with the note's last text and
// a line another program added since; a user's own file loses only the
// block that made it the note's.
TEST(ServedNotebook, ARemovedNotesFileKeepsEveryTextAndAUsersFileLosesOnlyTheBlock) {
  Served served;
  const Note note = served.add_note("plan");
  const fs::path file = served.dir() / "nb" / "notes" / "plan.md";
  EXPECT_EQ(served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = "# Plan\n"}), unit);
  EXPECT_EQ(served.ok<proxy::result::Text>(ops::FetchNoteContent{.note_id = note.id}), read_file(file));
  { std::ofstream(file, std::ios::app) << "another program's line\n"; }
  const std::string last = read_file(file);
  EXPECT_EQ(served.handle(ops::RemoveNote{.note_id = note.id}), unit);
  EXPECT_EQ(read_file(file), last);
  EXPECT_NE(served.handle(ops::FetchNoteContent{.note_id = note.id}), unit);
  EXPECT_TRUE(served.ok<proxy::result::Notes>(ops::FetchNotes{.directory_id = served.notebook().root_id()}).empty());

  const std::string id = security::generate_uuid_v7();
  const fs::path mine = served.dir() / "projects" / "mine.md";
  write_file(mine, test::with_id("---\ntitle: Mine\nmarblewick:\n  id: {id}\n---\nmy text\n", id));
  (void)served.ok<proxy::result::Note>(ops::AddNoteWithId{.note_id = id,
                                                          .directory_id = served.notebook().root_id(),
                                                          .name = "mine",
                                                          .origin = NoteOrigin::Discovered,
                                                          .sort_order = 0});
  EXPECT_EQ(served.handle(ops::SetNotePath{.device_id = served.device(), .note_id = id, .local_path = mine.string()}),
            unit);
  EXPECT_EQ(served.handle(ops::RemoveNote{.note_id = id}), unit);
  EXPECT_EQ(read_file(mine), "---\ntitle: Mine\n---\nmy text\n");
  // An id that names no note is as removed as the client wants it.
  EXPECT_EQ(served.handle(ops::RemoveNote{.note_id = std::string(test::unknown_id)}), unit);
}

// A sealed note's text comes sealed by the client: written as sent, never
// with a block in front of the sealed text.
TEST(ServedNotebook, ASealedNotesTextIsWrittenAsTheClientSealedIt) {
  Served served;
  const Note note = served.add_note("sealed");
  const fs::path file = served.dir() / "nb" / "notes" / "sealed.md";
  // Sealed on this machine (the desktop seals a note's text).
  ASSERT_TRUE(served.notebook().set_note_encryption_status(
      {.note_id = note.id, .is_encrypted = true, .encryption_version = 1}));
  const std::string first = "c2VhbGVkIG9uY2U=";
  EXPECT_EQ(served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = first}), unit);
  EXPECT_EQ(read_file(file), first);
}

// Both writes of a client go through the notebook's one save, so neither
// loses or detaches what a user's programs left at the note's path.
TEST(ServedNotebook, AClientsWriteKeepsWhatTheUsersProgramsLeftAtTheNotesPath) {
  enum class Left { InPlaceWriter, AnotherNotes, Renamed, Moved, ReadOnly, Emptied };
  const std::pair<Left, const char*> states[] = {
      {Left::InPlaceWriter, "an editor holds the file open to write in place"},
      {Left::AnotherNotes, "another note's file moved onto the path"},
      {Left::Renamed, "renamed on disk"},
      {Left::Moved, "moved to another folder on disk"},
      {Left::ReadOnly, "made read-only"},
      {Left::Emptied, "emptied by an editor"},
  };
  Served served;
  const fs::path notes = served.dir() / "nb" / "notes";
  int made = 0;
  for (const bool versioned : {false, true}) {
    for (const auto& [state, state_name] : states) {
      SCOPED_TRACE(std::string(versioned ? "versioned / " : "plain / ") + state_name);
      const Note note = served.add_note("note " + std::to_string(++made));
      const Note other = served.add_note("other " + std::to_string(made));
      const auto file_of = [&](const Note& of) {
        return fs::path(served.ok<proxy::result::OptionalPath>(
                                  ops::FetchNotePath{.device_id = served.device(), .note_id = of.id})
                            .value_or(""));
      };
      const fs::path file = file_of(note);
      const fs::path other_file = file_of(other);
      const fs::path away = state == Left::Moved ? notes / "elsewhere" / file.filename() : notes / "renamed.md";
      fs::remove(notes / "renamed.md");
      ASSERT_TRUE(fs::exists(file)) << file;
      const std::string before = read_file(file);
      const std::string another = read_file(other_file);
      int editor = -1;
      switch (state) {
        case Left::InPlaceWriter:
          editor = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
          ASSERT_GE(editor, 0);
          break;
        case Left::AnotherNotes:
          fs::rename(file, away);
          fs::rename(other_file, file);
          break;
        case Left::Renamed:
        case Left::Moved:
          fs::create_directories(away.parent_path());
          fs::rename(file, away);
          break;
        case Left::ReadOnly:
          ::chmod(file.c_str(), 0444);
          break;
        case Left::Emptied:
          write_file(file, "");
          break;
      }
      const ProxyResponse answer =
          versioned ? served.handle(ops::UpdateNoteContentVersioned{
                          .note_id = note.id, .content = "client text\n", .expected_version = note.version_number})
                    : served.handle(ops::UpdateNoteContent{.note_id = note.id, .content = "client text\n"});
      const auto* refused = std::get_if<ProxyResponse::Err>(&answer.outcome);
      switch (state) {
        case Left::InPlaceWriter: {
          ASSERT_EQ(refused, nullptr) << refused->message;
          const std::string theirs = "EDITOR TEXT\n";
          ASSERT_EQ(::ftruncate(editor, 0), 0);
          ASSERT_EQ(::write(editor, theirs.data(), theirs.size()), static_cast<ssize_t>(theirs.size()));
          ::close(editor);
          expect_note_file(file, note.id, "client text\n");
          bool found = false;
          for (const auto& entry : fs::recursive_directory_iterator(served.dir())) {
            if (entry.is_regular_file() && read_file(entry.path()) == theirs) found = true;
          }
          EXPECT_TRUE(found) << "the editor's text is in no file";
          break;
        }
        case Left::AnotherNotes:
          ASSERT_NE(refused, nullptr);
          EXPECT_EQ(refused->message, "Resource not found");
          EXPECT_EQ(read_file(file), another);
          EXPECT_EQ(read_file(away), before);
          break;
        case Left::Renamed:
        case Left::Moved:
          // Found where the user put it, and written there; never a second file.
          EXPECT_FALSE(fs::exists(file)) << "a second file with the note's id";
          ASSERT_EQ(refused, nullptr) << refused->message;
          expect_note_file(away, note.id, "client text\n");
          EXPECT_EQ(served.ok<proxy::result::OptionalPath>(
                        ops::FetchNotePath{.device_id = served.device(), .note_id = note.id}),
                    std::optional(away.string()));
          break;
        case Left::ReadOnly:
          ASSERT_NE(refused, nullptr);
          EXPECT_EQ(refused->message, "File write failed: file write failed: " + file.string() +
                                          ": the file is read-only, not written over");
          EXPECT_EQ(read_file(file), before);
          ::chmod(file.c_str(), 0644);
          break;
        case Left::Emptied:
          ASSERT_EQ(refused, nullptr) << refused->message;
          expect_note_file(file, note.id, "client text\n");
          break;
      }
    }
  }
}

void note_path_field(std::string_view method, std::string_view field, std::set<std::string>& named) {
  if (field.find("path") != std::string_view::npos) named.insert(std::string(method) + "." + std::string(field));
}

template <class Record>
void note_path_fields(std::string_view method, std::set<std::string>& named) {
  if constexpr (json::Record<Record>) {
    std::apply([&](const auto&... field) { (note_path_field(method, field.name, named), ...); },
               describe_record(json::Tag<Record>{}).fields);
  }
}

template <std::size_t... I>
std::set<std::string> path_fields(std::index_sequence<I...>) {
  std::set<std::string> named;
  (note_path_fields<std::variant_alternative_t<I, ProxyRequest::Variant>>(ProxyRequest::method_names[I], named), ...);
  return named;
}

// Of every field of every request that travels, only SetNotePath's
// `local_path` names a file here; a request that comes to name one must be
// checked as that one is.
TEST(ServedNotebook, SetNotePathIsTheOnlyRequestThatNamesAPath) {
  EXPECT_EQ(path_fields(std::make_index_sequence<ProxyRequest::variant_count>{}),
            (std::set<std::string>{"SetNotePath.local_path"}));
}

}  // namespace
}  // namespace mw::server
