// The mirror tools on a real notebook: setting mirrors up with the path
// checks made before and inside the core, changing, removing and copying
// them, and the shape of every answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/mcp/support/tool_notebook.hpp"
#include "tests/support/files.hpp"

namespace mw::mcp::tools {
namespace {

namespace fs = std::filesystem;

using test::keys_of;
using test::read_file;
using test::write_file;

// The first line is the metadata comment with the note's id. A mirror's copy leaves that line out,
// so the tests expect the text from "# Plan" onwards.
constexpr const char* note_text =
    "<!-- marblewick: {\"id\":\"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b\"} -->\n# Plan\n\nbody\n";

// Gives the path as a quoted and escaped JSON string, ready to be joined into argument text
// without further quoting.
std::string json_text(const fs::path& path) { return nlohmann::json(path.string()).dump(); }

// Each test starts with a source note in src and an empty out folder for targets, both apart from
// the notebook's own data in config. The tools are driven by name with raw JSON text, so decoding
// is tested along with the work itself.
class MirrorTools : public test::ToolNotebook {
 protected:
  void SetUp() override {
    // The base set-up runs first, since everything below is created under the folder it provides.
    ToolNotebook::SetUp();
    fs::create_directories(dir_ / "src");
    fs::create_directories(dir_ / "out");
    write_file(source_, note_text);
  }

  std::string setup_args(const fs::path& source, const fs::path& target) {
    return "{\"source_path\":" + json_text(source) + ",\"target_path\":" + json_text(target) + "}";
  }

  // Sets up a mirror that must be accepted and answers its id.
  std::string setup(const fs::path& source, const fs::path& target) {
    // An answer that is not an object gives an empty id, where indexing it by key would throw and
    // hide the real failure.
    nlohmann::json mirror = call_ok("setup_mirror", setup_args(source, target));
    return mirror.is_object() ? mirror["id"].get<std::string>() : std::string();
  }

  // The extra text goes in just before the closing brace, so it must start with its own comma: id
  // "x" with ,"enabled":false gives {"mirror_id":"x","enabled":false}. The id is not escaped,
  // which suits the plain ids used here.
  static std::string id_args(const std::string& id, const std::string& more = "") {
    return "{\"mirror_id\":\"" + id + "\"" + more + "}";
  }

  // This initializer runs during construction, before SetUp, so dir_ must already be set when the
  // base constructor returns.
  fs::path source_ = dir_ / "src" / "plan.md";
};

// A well-formed UUID that no mirror has, so it passes the format check and reaches the lookup.
constexpr const char* unknown_id = "0190a1b2-c3d4-7e5f-8a6b-000000000999";

TEST_F(MirrorTools, SetupAnswersTheStoredMirrorWithCanonicalPathsAndListShowsIt) {
  // Both paths carry "." or ".." parts on purpose: out/../out/plan.md must be stored as
  // out/plan.md.
  nlohmann::json mirror =
      call_ok("setup_mirror", setup_args(dir_ / "src" / "." / "plan.md", dir_ / "out" / ".." / "out" / "plan.md"));
  ASSERT_TRUE(mirror.is_object());
  EXPECT_EQ(keys_of(mirror), (std::vector<std::string>{"enabled", "id", "source_path", "target_path"}));
  EXPECT_EQ(mirror["enabled"], true);
  EXPECT_EQ(mirror["source_path"], fs::canonical(source_).string());
  // fs::canonical needs an existing path and the target file is not there yet, so the folder is
  // resolved and the name added afterwards.
  EXPECT_EQ(mirror["target_path"], (fs::canonical(dir_ / "out") / "plan.md").string());
  EXPECT_FALSE(fs::exists(dir_ / "out" / "plan.md")) << "setting up copies nothing";

  nlohmann::json listed = call_ok("list_mirrors");
  ASSERT_EQ(listed.size(), 1u);
  // The listing adds last_error and last_synced, which the set-up answer lacks. Both are null
  // until a first sync.
  EXPECT_EQ(keys_of(listed[0]),
            (std::vector<std::string>{"enabled", "id", "last_error", "last_synced", "source_path", "target_path"}));
  EXPECT_EQ(listed[0]["id"], mirror["id"]);
  EXPECT_TRUE(listed[0]["last_error"].is_null());
  EXPECT_TRUE(listed[0]["last_synced"].is_null());
}

TEST_F(MirrorTools, ListIsEmptyAndIgnoresItsArguments) {
  // Absent, null, an array and an object with an unknown key are all accepted, because this tool
  // takes no input.
  for (std::optional<std::string_view> arguments :
       {std::optional<std::string_view>(), std::optional<std::string_view>("null"),
        std::optional<std::string_view>("[1,2]"), std::optional<std::string_view>("{\"x\":1}")}) {
    test::ToolOutcome outcome = call("list_mirrors", arguments);
    EXPECT_FALSE(outcome.is_error);
    EXPECT_EQ(outcome.text, "[]");
  }
}

TEST_F(MirrorTools, SetupRefusesBadPathsBeforeStoringAnything) {
  fs::create_symlink(source_, dir_ / "src" / "link.md");
  // This link dangles, since real.md does not exist. Writing through it would create real.md,
  // which the last check of the test rules out.
  fs::create_symlink(dir_ / "out" / "real.md", dir_ / "out" / "link.md");
  fs::create_directories(dir_ / "src" / "sub");
  struct Case {
    std::string source;
    std::string target;
    const char* error;
  };
  // The first row has two relative paths and names only source_path, so the source is checked
  // first. An empty path counts as not absolute. A missing source is "Resource not found", but a
  // missing target folder is "Security check failed". The src/./plan.md row is the source itself
  // once the "." is resolved, and src/sub lies below the source's own folder.
  const Case cases[] = {
      {"src/plan.md", "out/plan.md", "Invalid parameters: source_path must be absolute"},
      {"", (dir_ / "out" / "plan.md").string(), "Invalid parameters: source_path must be absolute"},
      {source_.string(), "out/plan.md", "Invalid parameters: target_path must be absolute"},
      {source_.string(), "", "Invalid parameters: target_path must be absolute"},
      {(dir_ / "src" / "link.md").string(), (dir_ / "out" / "plan.md").string(), "Security check failed"},
      {source_.string(), (dir_ / "out" / "link.md").string(), "Security check failed"},
      {(dir_ / "src" / "missing.md").string(), (dir_ / "out" / "plan.md").string(), "Resource not found"},
      {source_.string(), (dir_ / "nowhere" / "plan.md").string(), "Security check failed"},
      {source_.string(), (dir_ / "src" / "." / "plan.md").string(), "Invalid input"},
      {source_.string(), (dir_ / "src" / "sub" / "plan.md").string(), "Invalid input"},
      {source_.string(), (dir_ / "notes" / "plan.md").string(), "Invalid input"},
      {source_.string(), (dir_ / "config" / "plan.md").string(), "Invalid input"},
  };
  // The table holds only path strings, so the files and folders they rely on may still be made
  // here, before the first call.
  make_note("tracked.md", "tracked\n");
  fs::create_directories(dir_ / "config");
  for (const Case& c : cases) {
    const std::string arguments = "{\"source_path\":" + nlohmann::json(c.source).dump() +
                                  ",\"target_path\":" + nlohmann::json(c.target).dump() + "}";
    EXPECT_EQ(call_error("setup_mirror", arguments), c.error) << c.source << " -> " << c.target;
  }
  EXPECT_EQ(call("list_mirrors").text, "[]");
  EXPECT_FALSE(fs::exists(dir_ / "out" / "real.md"));
}

TEST_F(MirrorTools, SetupDecodingFailuresAreSerializationErrors) {
  // The three ways decoding can fail: no arguments, a missing field and a field of the wrong type.
  // Only the prefix is compared, as the rest is the decoder's own wording.
  for (std::optional<std::string_view> arguments :
       {std::optional<std::string_view>(), std::optional<std::string_view>("{\"source_path\":\"/a\"}"),
        std::optional<std::string_view>("{\"source_path\":1,\"target_path\":\"/b\"}")}) {
    EXPECT_TRUE(call_error("setup_mirror", arguments).starts_with("Serialization error: "));
  }
}

TEST_F(MirrorTools, ReverseMirrorDuplicateTargetAndTheLimitPerSourceAreRefused) {
  const std::string first = setup(source_, dir_ / "out" / "t0.md");
  // The copy has to exist before it can serve as a source. Without this sync the reversed mirror
  // would fail with "Resource not found" and never reach the check meant here.
  call_ok("sync_mirrors", "{}");
  EXPECT_EQ(call_error("setup_mirror", setup_args(dir_ / "out" / "t0.md", source_)), "Invalid input");

  write_file(dir_ / "src" / "other.md", "other\n");
  // Another source with the same target is still a duplicate, so the target alone must be unique.
  EXPECT_EQ(call_error("setup_mirror", setup_args(dir_ / "src" / "other.md", dir_ / "out" / "t0.md")),
            "Duplicate mirror target");

  // Nineteen more mirrors join the first one and make 20 for this source, so t20.md would be the
  // 21st. The refused attempts above do not count.
  for (int i = 1; i < 20; ++i) setup(source_, dir_ / "out" / ("t" + std::to_string(i) + ".md"));
  EXPECT_EQ(call_error("setup_mirror", setup_args(source_, dir_ / "out" / "t20.md")), "Mirror limit exceeded");
  // Deleting one frees its place: 20 - 1 + 1 leaves 20 in the list.
  call_ok("delete_mirror", id_args(first));
  setup(source_, dir_ / "out" / "t20.md");
  EXPECT_EQ(call_ok("list_mirrors").size(), 20u);
}

TEST_F(MirrorTools, SyncWritesTheSourceWithoutMetadataIntoMissingParentsAndCountsItsBytes) {
  // The target's folder must exist at set-up, though not later when copying.
  fs::create_directories(dir_ / "out" / "copy");
  const std::string id = setup(source_, dir_ / "out" / "copy" / "plan.md");
  // fs::remove only takes an empty folder, which holds here because set-up has copied nothing.
  fs::remove(dir_ / "out" / "copy");  // the copy makes missing parents again
  nlohmann::json results = call_ok("sync_mirrors", id_args(id));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(keys_of(results[0]), (std::vector<std::string>{"bytes_written", "error", "mirror_id", "success"}));
  EXPECT_EQ(results[0]["mirror_id"], id);
  EXPECT_EQ(results[0]["success"], true);
  EXPECT_TRUE(results[0]["error"].is_null());
  const std::string copy = read_file(dir_ / "out" / "copy" / "plan.md");
  EXPECT_EQ(copy.find("marblewick"), std::string::npos) << copy;
  EXPECT_NE(copy.find("# Plan"), std::string::npos) << copy;
  // The count is of the bytes in the copy, not in the source. With only the metadata line gone, "#
  // Plan", a blank line and "body" make 7 + 1 + 5 = 13 bytes.
  EXPECT_EQ(results[0]["bytes_written"], copy.size());
}

// Editing a mirrored note refreshes its mirrors at once, with no sync call.
TEST_F(MirrorTools, EditingTheSourceNoteRefreshesItsMirrors) {
  const std::string note_id = make_note("plan.md", note_text).id;
  const fs::path source = note_file("plan.md");
  // Nothing is synced after this, so the target's text below can only come from the edit.
  setup(source, dir_ / "out" / "plan.md");
  const std::string edited = "<!-- marblewick: {\"id\":\"0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b\"} -->\n# Plan\n\nedited\n";
  // Building the arguments as a JSON object escapes the quotes and line breaks in the edited text.
  call_ok("edit_note", nlohmann::json{{"note_id", note_id}, {"content", edited}}.dump());
  EXPECT_EQ(read_file(dir_ / "out" / "plan.md"), "# Plan\n\nedited\n");
}

TEST_F(MirrorTools, AFailedCopyIsAResultKeptAsLastErrorUntilTheNextSuccess) {
  const std::string id = setup(source_, dir_ / "out" / "plan.md");
  fs::remove(source_);
  // The call itself succeeds although the copy fails: the failure is reported in the mirror's own
  // result, so one bad mirror need not turn the whole answer into an error.
  nlohmann::json failed = call_ok("sync_mirrors", "{}");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["success"], false);
  EXPECT_TRUE(failed[0]["bytes_written"].is_null());
  const std::string error = failed[0]["error"].get<std::string>();
  EXPECT_TRUE(error.starts_with("failed to read source file: ")) << error;
  // The listing repeats the same text, so the reason can still be read after the sync's answer is
  // gone.
  EXPECT_EQ(call_ok("list_mirrors")[0]["last_error"], error);

  // The new source has no metadata line, so it is copied unchanged. This success clears last_error
  // and sets last_synced.
  write_file(source_, "back\n");
  EXPECT_EQ(call_ok("sync_mirrors", id_args(id))[0]["success"], true);
  nlohmann::json listed = call_ok("list_mirrors")[0];
  EXPECT_TRUE(listed["last_error"].is_null());
  EXPECT_TRUE(listed["last_synced"].is_string());
  EXPECT_EQ(read_file(dir_ / "out" / "plan.md"), "back\n");
}

TEST_F(MirrorTools, ADisabledMirrorKeepsItsTargetAndIsLeftOutOfSyncingAll) {
  const std::string id = setup(source_, dir_ / "out" / "plan.md");
  // Only enabled is sent, and the target must keep its value: a field left out means no change.
  nlohmann::json updated = call_ok("update_mirror", id_args(id, ",\"enabled\":false"));
  EXPECT_EQ(keys_of(updated), (std::vector<std::string>{"enabled", "id", "source_path", "target_path"}));
  EXPECT_EQ(updated["enabled"], false);
  EXPECT_EQ(updated["target_path"], (fs::canonical(dir_ / "out") / "plan.md").string());

  // Naming a disabled mirror gives a result that says why nothing was copied, while syncing all
  // leaves it out and answers an empty list.
  nlohmann::json one = call_ok("sync_mirrors", id_args(id));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["success"], false);
  EXPECT_EQ(one[0]["error"], "mirror is disabled");
  EXPECT_TRUE(one[0]["bytes_written"].is_null());
  // A null mirror_id means the same as none, so this asks for all mirrors.
  EXPECT_EQ(call("sync_mirrors", "{\"mirror_id\":null}").text, "[]");
  EXPECT_FALSE(fs::exists(dir_ / "out" / "plan.md"));
}

TEST_F(MirrorTools, UpdateChecksTheNewTarget) {
  const std::string id = setup(source_, dir_ / "out" / "a.md");
  setup(source_, dir_ / "out" / "b.md");
  fs::create_symlink(dir_ / "out" / "c.md", dir_ / "out" / "link.md");

  // A mirror may be given the target it already has. The duplicate check must not count the mirror
  // against itself.
  const std::string same =
      call_ok("update_mirror", id_args(id, ",\"target_path\":" + json_text(dir_ / "out" / "a.md")))["target_path"];
  EXPECT_EQ(same, (fs::canonical(dir_ / "out") / "a.md").string());
  struct Case {
    std::string more;
    const char* error;
  };
  // A null error marks the row that fails in decoding, where only the prefix is compared. The
  // source row shows that an update cannot point a mirror at its own source.
  const Case cases[] = {
      {",\"target_path\":" + json_text(dir_ / "out" / "b.md"), "Duplicate mirror target"},
      {",\"target_path\":\"out/c.md\"", "Invalid parameters: target_path must be absolute"},
      {",\"target_path\":" + json_text(dir_ / "out" / "link.md"), "Security check failed"},
      {",\"target_path\":" + json_text(source_), "Invalid input"},
      {",\"enabled\":\"yes\"", nullptr},
  };
  for (const Case& c : cases) {
    const std::string text = call_error("update_mirror", id_args(id, c.more));
    if (c.error) {
      EXPECT_EQ(text, c.error) << c.more;
    } else {
      EXPECT_TRUE(text.starts_with("Serialization error: ")) << text;
    }
  }
  // None of the refused updates may leave a partial change. This relies on the mirror set up first
  // being listed first, since the second one points at b.md.
  EXPECT_EQ(call_ok("list_mirrors")[0]["target_path"], same);
}

TEST_F(MirrorTools, DeleteRemovesTheTargetOnlyWhenAsked) {
  const std::string kept = setup(source_, dir_ / "out" / "kept.md");
  const std::string gone = setup(source_, dir_ / "out" / "gone.md");
  // Both targets must exist on disk first, or the checks for kept and removed files would prove
  // nothing.
  call_ok("sync_mirrors", "{}");

  nlohmann::json deleted = call_ok("delete_mirror", id_args(kept));
  EXPECT_EQ(deleted, (nlohmann::json{{"deleted", true}, {"id", kept}}));
  EXPECT_TRUE(fs::exists(dir_ / "out" / "kept.md"));

  // The flag removes the target only, and the source note must survive.
  call_ok("delete_mirror", id_args(gone, ",\"delete_target\":true"));
  EXPECT_FALSE(fs::exists(dir_ / "out" / "gone.md"));
  EXPECT_TRUE(fs::exists(source_));
  EXPECT_EQ(call("list_mirrors").text, "[]");

  // This mirror was never synced, so there is no target file to remove. Deleting it must succeed
  // all the same.
  const std::string again = setup(source_, dir_ / "out" / "never.md");
  EXPECT_EQ(call_ok("delete_mirror", id_args(again, ",\"delete_target\":true"))["deleted"], true);
}

TEST_F(MirrorTools, IdsAreCheckedBeforeTheDatabaseAndUnknownOnesAreNotFound) {
  // The unknown id in upper case. It must pass as a valid UUID and fail only at the lookup, with
  // "Mirror not found".
  const std::string upper = "0190A1B2-C3D4-7E5F-8A6B-000000000999";
  const ErrorCase cases[] = {
      {"update_mirror", id_args("nope"), "Invalid parameters: mirror_id is not a valid UUID: 'nope'"},
      {"delete_mirror", id_args("nope"), "Invalid parameters: mirror_id is not a valid UUID: 'nope'"},
      {"sync_mirrors", id_args("nope"), "Invalid parameters: mirror_id is not a valid UUID: 'nope'"},
      {"update_mirror", id_args(unknown_id), "Mirror not found"},
      {"delete_mirror", id_args(upper), "Mirror not found"},
      {"sync_mirrors", id_args(unknown_id), "Mirror not found"},
  };
  expect_errors(cases);
  // With no arguments at all, these tools stop at decoding. For sync_mirrors this differs from
  // "{}", which syncs all mirrors.
  for (const char* tool : {"update_mirror", "delete_mirror", "sync_mirrors"}) {
    EXPECT_TRUE(call_error(tool).starts_with("Serialization error: ")) << tool;
  }
  // Here null is not the same as leaving the flag out. The id is unknown too, yet the answer is
  // the decoding error, so decoding comes before the lookup.
  EXPECT_TRUE(
      call_error("delete_mirror", id_args(unknown_id, ",\"delete_target\":null")).starts_with("Serialization error: "));
}

// MARBLEWICK_CONFIG_DIR points away from the home (dir_/config); the
// notebook the server has open lives there, and that is what is guarded.
TEST_F(MirrorTools, TheOpenNotebooksFilesAreNeverWrittenNorDeletedThroughAMirror) {
  const fs::path data = dir_ / "config";
  const fs::path database = data / "data.redb";
  const std::string before = read_file(database);
  // An empty file would make the later comparison of its bytes meaningless, so the test stops
  // here.
  ASSERT_FALSE(before.empty());

  // The direct way in: the database named as the target is refused at set-up.
  EXPECT_EQ(call_error("setup_mirror", setup_args(source_, database)), "Invalid input");

  // A directory of the target swapped for a link into the data directory
  // after set-up: neither the copy nor the removal goes through it.
  fs::create_directories(dir_ / "out" / "sub");
  // At this point sub is a real folder, so the target is acceptable. The same stored path leads to
  // the open database once sub is replaced by the link, which is why set-up checks alone are not
  // enough.
  const std::string id = setup(source_, dir_ / "out" / "sub" / "data.redb");
  fs::remove(dir_ / "out" / "sub");
  fs::create_directory_symlink(data, dir_ / "out" / "sub");
  const nlohmann::json synced = call_ok("sync_mirrors", "{}");
  ASSERT_EQ(synced.size(), 1u);
  // The sync reports the refusal in the mirror's result, while the delete below is refused as a
  // whole call.
  EXPECT_EQ(synced[0]["success"], false) << synced.dump();
  EXPECT_EQ(call_error("delete_mirror", id_args(id, ",\"delete_target\":true")), "Invalid input");
  EXPECT_EQ(read_file(database), before);
  const nlohmann::json listed = nlohmann::json::parse(call("list_mirrors").text);
  // The refused delete also leaves the mirror in the list, so its record does not vanish while the
  // target stays.
  EXPECT_EQ(listed.size(), 1u);
}

TEST_F(MirrorTools, ACreatedNoteIsMirroredLikeAnyOther) {
  const nlohmann::json created = call_ok("create_note", R"({"name":"Mirrored","content":"# Mirrored\n"})");
  const fs::path note = dir_ / "config" / "notes" / "Mirrored.md";
  // Set-up refuses a source that does not exist, so the test ends here if the note's file is not
  // where it is expected.
  ASSERT_TRUE(fs::exists(note));
  // The source lies inside the data folder, where a target would be refused. The guard is against
  // writing there, not against reading a note from it.
  setup(note, dir_ / "out" / "Mirrored.md");
  const nlohmann::json synced = call_ok("sync_mirrors", "{}");
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0]["success"], true) << synced.dump();
  // The whole file is compared, so a metadata line in the copy would fail the test.
  EXPECT_EQ(read_file(dir_ / "out" / "Mirrored.md"), "# Mirrored\n");
}

}  // namespace
}  // namespace mw::mcp::tools
