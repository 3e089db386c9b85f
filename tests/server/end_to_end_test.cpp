// The real proxy client drives the real `marblewick server` (a single-file
// store behind a token) through every operation the protocol carries. A
// forwarding wrapper notes which operations ran, and the test names any
// carried one it never called. Notes added over the wire, on the stores
// that keep files, and the git store's sync follow.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/metadata/frontmatter.hpp"
#include "core/proxy/proxy_client.hpp"
#include "core/sync/sync_runner.hpp"
#include "tests/server/server_process.hpp"
#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/file_writer_loop.hpp"
#include "tests/support/operation_calls.hpp"

namespace mw::test {
namespace {

// A note's file as the server writes it: the note's block, then `body`.
std::string note_file(const std::string& id, const std::string& body) {
  // The tests compare whole files with this text byte for byte, so the spacing, the quotes round
  // the id and the newline after the closing dashes all count. For id "a" and body "x\n" the last
  // lines are the quoted id, the three dashes, then x.
  return "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\n" + body;
}

// The list is built on the first call and kept for the rest of the run. Its views point at string
// literals made by the macro below, so they stay valid as long as the program runs.
const std::vector<std::string_view>& carried_operations() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> all;
// Each row of the definitions file becomes one if statement inside the lambda. A row whose Proxy
// column spells Carried adds its name, and a row with another word there adds nothing, so a newly
// carried operation joins the list without an edit here.
#define MW_OPERATION(Request, name, Group, Proxy, Body) \
  if (std::string_view(#Proxy) == "Carried") all.push_back(#name);
#include "core/backend/operations.def"
    return all;
  }();
  return names;
}

// A failure is recorded but does not stop the test: the caller gets a default-made T and goes on,
// so one refused operation can bring further failures after it. T must therefore be default
// constructible. The text in what tells which call failed, since the reported line is the one in
// here.
template <class T>
T ok(Result<T> result, const char* what) {
  EXPECT_TRUE(result.has_value()) << what << ": " << (result ? std::string() : result.error().display());
  if (!result) return T{};
  return std::move(*result);
}

// Operations with nothing to return land here, because a plain function is preferred over the
// template when both match equally well.
void ok(Result<void> result, const char* what) {
  EXPECT_TRUE(result.has_value()) << what << ": " << (result ? std::string() : result.error().display());
}

// A server's environment with its token and, for a git store, git's
// identity without any system configuration.
std::map<std::string, std::string> server_env(const std::string& token) {
  return {{"MARBLEWICK_SERVER_TOKEN", token}, {"GIT_CONFIG_NOSYSTEM", "1"},  {"GIT_AUTHOR_NAME", "T"},
          {"GIT_AUTHOR_EMAIL", "t@example.com"}, {"GIT_COMMITTER_NAME", "T"}, {"GIT_COMMITTER_EMAIL", "t@example.com"}};
}

// Gives null after recording the failure, so each caller checks the pointer with ASSERT_NE before
// using it. The streamed error text is evaluated only when the check fails, so error() is not read
// on a good connection.
std::unique_ptr<proxy::ProxyClient> connect_to(ServerProcess& server, const std::string& token) {
  auto connected =
      proxy::ProxyClient::connect("http://127.0.0.1:" + std::to_string(server.port()) + "/", SecretString(token));
  EXPECT_TRUE(connected.has_value()) << connected.error().display();
  return connected ? std::move(*connected) : nullptr;
}

// Member order matters here. The server's options use dir, so dir comes first, and destruction
// runs backwards: the recorder goes before the client it was built on, the client before the
// server, and the server before its directory.
class EndToEnd : public ::testing::Test {
 protected:
  // A failed ASSERT returns from SetUp at once. GoogleTest then skips the test body but still runs
  // TearDown, which may find the recorder unset.
  void SetUp() override {
    ASSERT_TRUE(server.serving()) << server.out() << server.err();
    client = connect_to(server, "e2e-token");
    ASSERT_NE(client, nullptr);
    recorder = std::make_unique<ForwardingBackend>(*client);
  }

  // The check is made for each test of this fixture, with a recorder of its own, so a second
  // TEST_F here would have to call every carried operation too.
  void TearDown() override {
    // Without a recorder SetUp has already failed, and listing every operation as missed would
    // only bury the real cause.
    if (!recorder) return;
    // Repeated calls fold into one entry. What counts is that an operation was called, not that it
    // succeeded; the test body judges the answers.
    const std::set<std::string_view> called(recorder->calls.begin(), recorder->calls.end());
    std::vector<std::string_view> missed;
    for (const auto name : carried_operations()) {
      if (!called.contains(name)) missed.push_back(name);
    }
    std::string list;
    for (const auto name : missed) list += std::string(name) + " ";
    EXPECT_TRUE(missed.empty()) << "carried operations never called: " << list;
  }

  TempDir dir;
  ServerProcess server{{.storage = {"single-file", (dir / "notes.redb").string()},
                        .env = {{"MARBLEWICK_SERVER_TOKEN", "e2e-token"}}}};
  std::unique_ptr<proxy::ProxyClient> client;
  std::unique_ptr<ForwardingBackend> recorder;
};

// The steps build on each other: later counts and versions depend on what earlier lines added,
// moved or removed, so a new step has to be placed with the expectations after it in mind.
TEST_F(EndToEnd, EveryCarriedOperationAnswersOverTheWire) {
  // Everything goes through the recorder. A call made on client directly would reach the server
  // but would still be reported as missed.
  CoreBackend& b = *recorder;
  const std::string root = b.root_id();

  // Directories and notes.
  const Directory folder = ok(b.add_directory({.parent_id = root, .name = "Projects"}), "add_directory");
  EXPECT_EQ(folder.name, "Projects");
  EXPECT_EQ(ok(b.fetch_directory({.directory_id = folder.id}), "fetch_directory").id, folder.id);
  // Made beside Projects, then renamed, moved into it and given order 3, so that the single
  // listing below proves all three changes: one child, called Old, with sort order 3.
  const Directory other = ok(b.add_directory({.parent_id = root, .name = "Archive"}), "add_directory");
  ok(b.rename_directory({.directory_id = other.id, .name = "Old"}), "rename_directory");
  ok(b.move_directory({.directory_id = other.id, .parent_id = folder.id}), "move_directory");
  ok(b.reorder_directory({.directory_id = other.id, .sort_order = 3}), "reorder_directory");
  const auto children = ok(b.fetch_directories({.parent_id = folder.id}), "fetch_directories");
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].name, "Old");
  EXPECT_EQ(children[0].sort_order, 3);

  // A note added over the wire has its file in the served notes folder.
  const Note note = ok(b.add_note({.directory_id = folder.id, .name = "plan"}), "add_note");
  EXPECT_EQ(note.directory_id, folder.id);
  const Note kept = ok(b.add_note_with_id({.note_id = "0b7a7e5e-1111-4000-8000-000000000001",
                                           .directory_id = folder.id,
                                           .name = "kept"}),
                       "add_note_with_id");
  EXPECT_EQ(kept.id, "0b7a7e5e-1111-4000-8000-000000000001");
  // No device has been registered by the test yet, so the one entry is the server's own. The count
  // becomes two once the laptop is registered further down.
  const auto devices = ok(b.fetch_devices({}), "fetch_devices");
  ASSERT_EQ(devices.size(), 1u);
  const std::string served_device = devices[0].id;
  // The note lies in the directory Projects, yet its path is notes/plan.md: the directory does not
  // show up in the file's path.
  EXPECT_EQ(ok(b.fetch_note_path({.device_id = served_device, .note_id = note.id}), "fetch_note_path"),
            std::optional((dir / "notes" / "plan.md").string()));
  // A path in the notes folder may be given; one elsewhere may not.
  ok(b.set_note_path(
         {.device_id = served_device, .note_id = kept.id, .local_path = (dir / "notes" / "kept.md").string()}),
     "set_note_path");
  // This path is one level too high, beside the notes folder instead of inside it. The exact
  // message is compared because the client is told no more than that the input was invalid.
  const auto refused = b.set_note_path(
      {.device_id = served_device, .note_id = kept.id, .local_path = (dir / "kept.md").string()});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "proxy: Invalid input");
  // The text goes out without a block, and both the file and the fetched content come back with
  // the block carrying the note's id in front of it.
  ok(b.update_note_content({.note_id = note.id, .content = "# Plan\n"}), "update_note_content");
  EXPECT_EQ(read_file(dir / "notes" / "plan.md"), note_file(note.id, "# Plan\n"));
  EXPECT_EQ(ok(b.fetch_note_content({.note_id = note.id}), "fetch_note_content"), note_file(note.id, "# Plan\n"));
  ok(b.rename_note({.note_id = note.id, .name = "roadmap"}), "rename_note");
  ok(b.update_note_alias({.note_id = note.id, .alias = "rm"}), "update_note_alias");
  // The call returns the state after the toggle, so true also shows that a new note starts
  // unpinned.
  EXPECT_TRUE(ok(b.toggle_note_pin({.note_id = note.id}), "toggle_note_pin"));
  ok(b.set_note_sync({.note_id = note.id, .sync = true}), "set_note_sync");
  EXPECT_TRUE(ok(b.get_note_sync({.note_id = note.id}), "get_note_sync"));
  ok(b.reorder_note({.note_id = note.id, .sort_order = 7}), "reorder_note");
  // Takes the kept note out of Projects, which leaves the single renamed note that the next
  // listing expects.
  ok(b.move_note({.note_id = kept.id, .directory_id = other.id}), "move_note");
  const auto notes = ok(b.fetch_notes({.directory_id = folder.id}), "fetch_notes");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].name, "roadmap");
  ok(b.log({.category = "e2e", .message = "hello"}), "log");

  // Tags and workspaces.
  const TagData tag = ok(b.add_tag({.name = "urgent"}), "add_tag");
  EXPECT_EQ(ok(b.fetch_tag({.tag_id = tag.id}), "fetch_tag").name, "urgent");
  ok(b.add_note_tag({.note_id = note.id, .tag_id = tag.id}), "add_note_tag");
  EXPECT_EQ(ok(b.fetch_note_tags({.note_id = note.id}), "fetch_note_tags").size(), 1u);
  // The answer is a map keyed by note id. If the note were missing, at() would throw, which
  // GoogleTest reports as a failure of this test.
  EXPECT_EQ(ok(b.fetch_all_note_tags({}), "fetch_all_note_tags").at(note.id).at(0).id, tag.id);
  EXPECT_EQ(ok(b.fetch_notes_by_tag({.tag_id = tag.id}), "fetch_notes_by_tag").at(0).id, note.id);
  ok(b.remove_note_tag({.note_id = note.id, .tag_id = tag.id}), "remove_note_tag");
  EXPECT_TRUE(ok(b.fetch_note_tags({.note_id = note.id}), "fetch_note_tags").empty());
  const WorkspaceData space = ok(b.add_workspace({.name = "Work"}), "add_workspace");
  EXPECT_EQ(ok(b.fetch_workspace({.workspace_id = space.id}), "fetch_workspace").name, "Work");
  ok(b.add_note_workspace({.note_id = note.id, .workspace_id = space.id}), "add_note_workspace");
  EXPECT_EQ(ok(b.fetch_note_workspaces({.note_id = note.id}), "fetch_note_workspaces").size(), 1u);
  EXPECT_EQ(ok(b.fetch_all_note_workspaces({}), "fetch_all_note_workspaces").at(note.id).size(), 1u);
  EXPECT_EQ(ok(b.fetch_notes_by_workspace({.workspace_id = space.id}), "fetch_notes_by_workspace").size(), 1u);
  ok(b.remove_note_workspace({.note_id = note.id, .workspace_id = space.id}), "remove_note_workspace");
  EXPECT_EQ(ok(b.fetch_workspaces({}), "fetch_workspaces").size(), 1u);
  ok(b.remove_workspace({.workspace_id = space.id}), "remove_workspace");
  ok(b.remove_tag({.tag_id = tag.id}), "remove_tag");
  EXPECT_TRUE(ok(b.fetch_tags({}), "fetch_tags").empty());

  // Versions and conflicts.
  const std::int64_t version = ok(b.fetch_note_version_number({.note_id = note.id}), "fetch_note_version_number");
  const UpdateResult updated = ok(
      b.update_note_content_versioned({.note_id = note.id, .content = "# Plan\nmore\n", .expected_version = version}),
      "update_note_content_versioned");
  // std::get on the wrong alternative throws, so the outcome is asserted first. The new version
  // only has to be greater than the old one; the size of the step is left open.
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Success>(updated.outcome));
  const std::int64_t next = std::get<UpdateResult::Success>(updated.outcome).new_version;
  EXPECT_GT(next, version);
  const NoteVersion made =
      ok(b.create_note_version({.note_id = note.id, .content = "# Plan\nmore\n"}), "create_note_version");
  EXPECT_EQ(made.note_id, note.id);
  const auto versions = ok(b.fetch_note_versions({.note_id = note.id}), "fetch_note_versions");
  ASSERT_FALSE(versions.empty());
  // Taken from the list itself, so no numbering scheme is assumed. The ASSERT before it matters,
  // since back() on an empty vector is undefined.
  const std::int64_t first = versions.back().version_number;
  EXPECT_EQ(ok(b.fetch_note_version({.note_id = note.id, .version_number = first}), "fetch_note_version").note_id,
            note.id);
  const VersionDiff diff = ok(
      b.diff_note_versions({.note_id = note.id, .from_version = first, .to_version = made.version_number}),
      "diff_note_versions");
  EXPECT_EQ(diff.to_version, made.version_number);
  EXPECT_EQ(ok(b.restore_note_version({.note_id = note.id, .version_number = first}), "restore_note_version").note_id,
            note.id);
  // A write against an old version is a conflict, kept and then settled.
  const UpdateResult stale = ok(
      b.update_note_content_versioned({.note_id = note.id, .content = "theirs\n", .expected_version = version}),
      "update_note_content_versioned");
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Conflict>(stale.outcome));
  const std::string conflict = std::get<UpdateResult::Conflict>(stale.outcome).conflict.id;
  EXPECT_TRUE(ok(b.has_unresolved_conflicts({.note_id = note.id}), "has_unresolved_conflicts"));
  EXPECT_EQ(ok(b.fetch_unresolved_conflicts({}), "fetch_unresolved_conflicts").size(), 1u);
  EXPECT_EQ(ok(b.fetch_note_conflicts({.note_id = note.id}), "fetch_note_conflicts").size(), 1u);
  EXPECT_EQ(ok(b.fetch_conflict({.conflict_id = conflict}), "fetch_conflict").note_id, note.id);
  ok(b.resolve_conflict({.conflict_id = conflict, .resolution = ConflictResolution::KeepLocal}), "resolve_conflict");
  EXPECT_FALSE(ok(b.has_unresolved_conflicts({.note_id = note.id}), "has_unresolved_conflicts"));

  // Devices and their note paths.
  const DeviceData device = ok(b.register_device({.name = "laptop", .platform = "linux"}), "register_device");
  EXPECT_EQ(ok(b.fetch_device({.device_id = device.id}), "fetch_device").name, "laptop");
  ok(b.touch_device({.device_id = device.id}), "touch_device");
  const std::string on_laptop = (dir / "notes" / "roadmap.md").string();
  ok(b.set_note_path({.device_id = device.id, .note_id = note.id, .local_path = on_laptop}), "set_note_path");
  EXPECT_EQ(ok(b.fetch_note_path({.device_id = device.id, .note_id = note.id}), "fetch_note_path"),
            std::optional<std::string>(on_laptop));
  EXPECT_EQ(ok(b.fetch_device_mappings({.device_id = device.id}), "fetch_device_mappings").size(), 1u);
  EXPECT_EQ(ok(b.fetch_notes_on_device({.device_id = device.id}), "fetch_notes_on_device").size(), 1u);
  ok(b.remove_note_path({.device_id = device.id, .note_id = note.id}), "remove_note_path");
  // A path that was removed is answered with an empty optional and not with an error; ok would
  // record an error as a failure.
  EXPECT_EQ(ok(b.fetch_note_path({.device_id = device.id, .note_id = note.id}), "fetch_note_path"), std::nullopt);
  EXPECT_EQ(ok(b.fetch_devices({}), "fetch_devices").size(), 2u);
  ok(b.remove_device({.device_id = device.id}), "remove_device");

  // Settings are local and empty; the cloud's families answer the server's
  // short refusal.
  EXPECT_EQ(ok(b.fetch_user_settings({}), "fetch_user_settings"), std::nullopt);
  ok(b.save_user_settings({}), "save_user_settings");
  // Operations are picked by group, so one added to these groups is exercised without a new line
  // here. The calls run through the recorder and therefore count in TearDown.
  for (const OperationCall& op : every_operation()) {
    if (op.group != "Teams" && op.group != "SharedWorkspaces" && op.group != "Releases" && op.name != "sync_since") {
      continue;
    }
    SCOPED_TRACE(op.name);
    // The outcome is the error text, or nothing when the operation was answered. Fetching the
    // user's shared workspaces is the one call in this loop expected to be answered; the others
    // must be refused with text starting with the proxy prefix.
    const auto outcome = op.call(b);
    if (op.name == "fetch_user_shared_workspaces") {
      EXPECT_EQ(outcome, std::nullopt);
    } else {
      ASSERT_TRUE(outcome.has_value());
      EXPECT_TRUE(outcome->starts_with("proxy: ")) << *outcome;
    }
  }

  // Removal last: the note, then its folder.
  ok(b.remove_note({.note_id = kept.id}), "remove_note");
  ok(b.remove_directory({.directory_id = other.id}), "remove_directory");
  EXPECT_EQ(ok(b.fetch_directories({.parent_id = folder.id}), "fetch_directories").size(), 0u);
}

// On either store that keeps files, a note added over the wire takes text
// at once: its file lands in the served notes folder under its name, with
// its id, and every write and read goes to that file.
class NotesOverTheWire : public ::testing::TestWithParam<std::string> {};

TEST_P(NotesOverTheWire, ANoteAddedOverTheWireIsWrittenAndReadAtOnce) {
  GitSandbox sandbox;
  std::vector<std::string> storage = {"single-file", (sandbox / "nb" / "data.redb").string()};
  if (GetParam() == "git") {
    const auto repo = sandbox / "repo";
    std::filesystem::create_directories(repo);
    sandbox.git(repo, {"init", "-q", "-b", "main"});
    // The empty commit makes the branch main exist before the server opens the repository; after
    // init alone it would have no commit to point at.
    sandbox.git(repo, {"commit", "-q", "--allow-empty", "-m", "start"});
    // The store is given a remote name, but no such remote is set up in this repository. That is
    // enough here because the test does not sync.
    storage = {"git", repo.string(), "origin", "main"};
  }
  ServerProcess server({.storage = storage, .env = server_env("notes-token")});
  ASSERT_TRUE(server.serving()) << server.out() << server.err();
  const auto client = connect_to(server, "notes-token");
  ASSERT_NE(client, nullptr);
  CoreBackend& b = *client;
  // A git store keeps its files in the data directory of the server's home,
  // in a folder of its own, apart from the notes the sync daemon syncs.
  const std::filesystem::path notes = GetParam() == "git"
                                          ? server.home() / "home" / ".marblewick" / "served" / b.root_id() / "notes"
                                          : sandbox / "nb" / "notes";

  const Note note = ok(b.add_note({.directory_id = b.root_id(), .name = "Weekly plan"}), "add_note");
  const auto file = notes / "Weekly plan.md";
  auto document = ParsedDocument::parse(read_file(file));
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->marblewick_id(), std::optional(note.id));

  // A text sent alone is written under the note's own id.
  ok(b.update_note_content({.note_id = note.id, .content = "# Plan\n"}), "update_note_content");
  EXPECT_EQ(read_file(file), note_file(note.id, "# Plan\n"));
  EXPECT_EQ(ok(b.fetch_note_content({.note_id = note.id}), "fetch_note_content"), note_file(note.id, "# Plan\n"));

  // Read after the plain write above, so that the versioned write starts from the current number
  // and must succeed, not conflict.
  const std::int64_t version = ok(b.fetch_note_version_number({.note_id = note.id}), "fetch_note_version_number");
  const UpdateResult updated = ok(
      b.update_note_content_versioned({.note_id = note.id, .content = "# Plan\nmore\n", .expected_version = version}),
      "update_note_content_versioned");
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Success>(updated.outcome));
  EXPECT_EQ(read_file(file), note_file(note.id, "# Plan\nmore\n"));
  EXPECT_EQ(ok(b.fetch_note_content({.note_id = note.id}), "fetch_note_content"), note_file(note.id, "# Plan\nmore\n"));
}

// The names are spelled out because GoogleTest allows only letters, digits and underscores in a
// parameter's name, and single-file has a hyphen.
INSTANTIATE_TEST_SUITE_P(Stores, NotesOverTheWire, ::testing::Values("single-file", "git"),
                         [](const auto& info) { return info.param == "git" ? "Git" : "SingleFile"; });

// The server writes a note over the wire while another program writes its
// file in a loop: the server lives through every lease break, and nothing
// the other program wrote is lost.
TEST(EndToEndFileWriters, EveryLineAnotherProgramWritesIsKeptAndTheServerLives) {
  struct Case {
    Way way;
    const char* name;
    bool every_line;  // an append never takes a line back; the others replace their own
  };
  // Each way of writing gets its own directory, server and note, so the search for kept lines at
  // the end sees only files from its own case.
  for (const Case& c : {Case{Way::Appending, "appending", true}, Case{Way::InPlace, "in place", false},
                        Case{Way::ByRename, "by rename", false},
                        Case{Way::OpensForWriting, "opening it for writing", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ServerProcess server({.storage = {"single-file", (dir / "nb" / "data.redb").string()},
                          .env = server_env("writers-token")});
    ASSERT_TRUE(server.serving()) << server.out() << server.err();
    const auto client = connect_to(server, "writers-token");
    ASSERT_NE(client, nullptr);
    CoreBackend& b = *client;
    const Note note = ok(b.add_note({.directory_id = b.root_id(), .name = "Plan"}), "add_note");
    const std::filesystem::path file = dir / "nb" / "notes" / "Plan.md";
    ASSERT_TRUE(std::filesystem::exists(file));

    FileWriterLoop writer(c.way, file, file, dir.path());
    ASSERT_TRUE(writer.started());
    // The version is read anew before each of the 45 edits, so the race is with the other program
    // and not with this client's own earlier edit.
    for (int i = 0; i < 45; ++i) {
      const std::int64_t version = ok(b.fetch_note_version_number({.note_id = note.id}), "fetch_note_version_number");
      auto updated = b.update_note_content_versioned(
          {.note_id = note.id, .content = "server edit " + std::to_string(i) + "\n", .expected_version = version});
      // Refused where the other program's text came first (a served note's
      // file that no longer carries its id is not the note's): said, and the
      // other program's text stays.
      if (!updated) {
        const std::string said = updated.error().display();
        EXPECT_TRUE(said.find("meanwhile") != std::string::npos || said.find("not found") != std::string::npos)
            << said;
      }
    }
    // The writer stops before anything is checked, so its log is complete. The server is then
    // checked while it should still run, which tells a crash during the edits from the ordered end
    // below.
    writer.stop();
    ASSERT_TRUE(server.serving()) << "the server ended: " << server.err();
    // Stopped as a service manager stops it: the notebook closes, and what
    // its writes kept aside is settled first.
    ::kill(server.pid(), SIGTERM);
    // Waiting for the exit also makes the search below valid: the files are read only after the
    // server has closed its notebook.
    ASSERT_EQ(server.wait_exit(20s), 0) << server.err();

    // A line counts as kept in whichever regular file below nb it turns up, the note's own or one
    // set aside. The writer's log has to stay outside that folder, or each line would be found in
    // the log itself.
    std::set<std::string> kept;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path() / "nb")) {
      if (!entry.is_regular_file()) continue;
      std::istringstream in(read_file(entry.path()));
      for (std::string line; std::getline(in, line);) kept.insert(line);
    }
    std::vector<std::string> written;
    {
      std::istringstream in(read_file(writer.log()));
      for (std::string line; std::getline(in, line);) written.push_back(line);
    }
    // For this way only the server's survival, its answers and its clean exit are tested, not the
    // text.
    if (c.way == Way::OpensForWriting) continue;
    // Without this check an idle writer would pass the loop below with nothing compared, and
    // back() would be called on an empty vector.
    ASSERT_FALSE(written.empty()) << "the other program wrote nothing";
    if (c.every_line) {
      for (const std::string& line : written) EXPECT_TRUE(kept.contains(line)) << line << " is in no file";
    } else {
      EXPECT_TRUE(kept.contains(written.back())) << written.back() << " is in no file";
    }
  }
}

// Forty writers over the wire read one version and write at once: one is
// stored, and each of the other thirty-nine is told "conflict" and finds its
// text in a conflict of its own, which it can resolve, one after the other.
TEST(EndToEndConflicts, EveryConcurrentStaleWriterKeepsItsTextInAConflict) {
  TempDir dir;
  ServerProcess server({.storage = {"single-file", (dir / "notes.redb").string()}, .env = server_env("stale-token")});
  ASSERT_TRUE(server.serving()) << server.out() << server.err();
  const auto first = connect_to(server, "stale-token");
  ASSERT_NE(first, nullptr);
  CoreBackend& b = *first;
  const Note note = ok(b.add_note({.directory_id = b.root_id(), .name = "shared"}), "add_note");
  // Read once and sent by all forty writers. The first write to be stored moves the note past it,
  // which makes the other thirty-nine stale.
  const std::int64_t version = ok(b.fetch_note_version_number({.note_id = note.id}), "fetch_note_version_number");

  constexpr int writers = 40;
  // One client for each thread, all connected before the race, so that neither a shared client nor
  // the time to connect puts the writes in order.
  std::vector<std::unique_ptr<proxy::ProxyClient>> clients;
  for (int w = 0; w < writers; ++w) {
    clients.push_back(connect_to(server, "stale-token"));
    ASSERT_NE(clients.back(), nullptr);
  }
  // Each writer sends the note's file as it would write it, block and all.
  const auto text_of = [&note](int w) { return note_file(note.id, "writer " + std::to_string(w) + "\n"); };
  // Sized before the threads start, so each thread writes its own element and no lock is needed.
  // An element left empty means that the writer's call failed.
  std::vector<std::optional<UpdateResult>> answers(writers);
  {
    // Declared before the threads on purpose: at the end of the block the jthreads are destroyed
    // first and join, so the latch outlives every wait on it and all answers are in.
    std::latch start(writers);
    std::vector<std::jthread> threads;
    for (int w = 0; w < writers; ++w) {
      // w is captured by value because the loop goes on changing it; the rest is shared by
      // reference and outlives the threads.
      threads.emplace_back([&, w] {
        start.arrive_and_wait();
        auto answer = clients[w]->update_note_content_versioned(
            {.note_id = note.id, .content = text_of(w), .expected_version = version});
        // Failures are left for the main thread to report, where an ASSERT can end the test.
        if (answer) answers[w] = std::move(*answer);
      });
    }
  }

  std::vector<std::string> told_conflict;
  std::string stored;
  for (int w = 0; w < writers; ++w) {
    ASSERT_TRUE(answers[w]) << "writer " << w << " got no answer";
    if (std::holds_alternative<UpdateResult::Conflict>(answers[w]->outcome)) {
      told_conflict.push_back(text_of(w));
    } else {
      stored = text_of(w);
    }
  }
  // Exactly 39 conflicts means exactly one write was stored: none stored would give 40, two would
  // give 38. It also means that stored was set once.
  ASSERT_EQ(told_conflict.size(), std::size_t(writers - 1));
  EXPECT_EQ(ok(b.fetch_note_content({.note_id = note.id}), "fetch_note_content"), stored);

  const auto open = ok(b.fetch_unresolved_conflicts({}), "fetch_unresolved_conflicts");
  // The conflicts may be listed in another order than the writers, so both sides are sorted.
  // Comparing whole vectors also catches a text kept twice or mixed up with another.
  std::vector<std::string> kept;
  for (const ConflictInfo& conflict : open) kept.push_back(conflict.local_content);
  std::sort(kept.begin(), kept.end());
  std::sort(told_conflict.begin(), told_conflict.end());
  EXPECT_EQ(kept, told_conflict);

  // Walks the list fetched before the first resolve. Each KeepLocal makes that conflict's text the
  // note's content, so the content changes at each step, and the conflicts still open must remain
  // resolvable after it.
  for (const ConflictInfo& conflict : open) {
    ok(b.resolve_conflict({.conflict_id = conflict.id, .resolution = ConflictResolution::KeepLocal}),
       "resolve_conflict");
    EXPECT_EQ(ok(b.fetch_note_content({.note_id = note.id}), "fetch_note_content"), conflict.local_content);
  }
  EXPECT_TRUE(ok(b.fetch_unresolved_conflicts({}), "fetch_unresolved_conflicts").empty());
}

// A git store: the client's sync job asks the server to pull and push, and
// what the client wrote reaches the bare remote.
TEST(EndToEndGit, TheClientsSyncJobPushesTheServedBranch) {
  TempDir dir;
  const auto bare = dir / "remote.git";
  const auto repo = dir / "notes";
  const std::string identity = "-c user.name=T -c user.email=t@example.com ";
  // The test's own git reads no configuration of the real home.
  const std::string env = "HOME='" + dir.path().string() + "' GIT_CONFIG_NOSYSTEM=1 ";
  // The lambda returns nothing because ASSERT needs a void function. Git's own output is dropped,
  // so the command line is added to the message to show which step failed.
  auto git = [&env](const std::string& line) {
    ASSERT_EQ(std::system((env + "git " + line + " >/dev/null 2>&1").c_str()), 0) << line;
  };
  git("init -q --bare -b main '" + bare.string() + "'");
  git("init -q -b main '" + repo.string() + "'");
  git("-C '" + repo.string() + "' " + identity + "commit -q --allow-empty -m start");
  git("-C '" + repo.string() + "' remote add origin '" + bare.string() + "'");
  // Gives the bare remote a main branch before the server starts, so the sync has something to
  // pull from.
  git("-C '" + repo.string() + "' push -q origin main");

  ServerProcess server({.storage = {"git", repo.string(), "origin", "main"}, .env = server_env("git-token")});
  ASSERT_TRUE(server.serving()) << server.out() << server.err();
  const auto client = connect_to(server, "git-token");
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(client->add_tag({.name = "pushed-tag"}).has_value());
  const auto job = client->sync_job();
  ASSERT_TRUE(job.has_value());
  // The job only describes the sync; nothing reaches the remote until it is run, so the tag has to
  // be added before this point.
  const auto synced = run(*job);
  ASSERT_TRUE(synced.has_value()) << synced.error().display() << "\n" << server.out();

  // Prints the patches of main in the bare repository, so the tag is looked for in what was pushed
  // and not in the served clone. Git's errors are sent into the same text and show up if the check
  // fails.
  const std::string pushed = env + "git --git-dir='" + bare.string() + "' log -p main 2>&1";
  std::string log;
  // If the pipe cannot be opened the log stays empty, and the search for the tag below fails.
  if (FILE* pipe = ::popen(pushed.c_str(), "r")) {
    char buffer[4096];
    // fread adds no terminating zero, so exactly n bytes are appended each time; a count of zero
    // ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) log.append(buffer, n);
    ::pclose(pipe);
  }
  EXPECT_NE(log.find("pushed-tag"), std::string::npos) << log;
}

}  // namespace
}  // namespace mw::test
