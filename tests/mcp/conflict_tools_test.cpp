// The conflict and device tools on a real notebook whose conflicts come from
// versioned writes with a stale expected version: listing and reading them,
// settling them by each resolution, the refusals, and the device list.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/metadata/frontmatter_injector.hpp"
#include "tests/mcp/support/tool_notebook.hpp"
#include "tests/support/files.hpp"

namespace mw::mcp::tools {
namespace {

namespace fs = std::filesystem;

using test::keys_of;
using test::read_file;

// Well-formed, so it passes the UUID check and gets as far as the lookup, where no conflict has
// it. It also serves as the id of a device that has no part in a conflict.
constexpr const char* unknown_id = "0190a1b2-c3d4-7e5f-8a6b-000000000999";

// In sorted order, the order in which a nlohmann object yields its keys. A listing has no content
// fields, and `local_lost` and `warning` appear only when the local text is gone.
const std::vector<std::string> summary_keys = {
    "base_version",     "created_at",     "id",         "local_device_id", "local_version", "note_id",
    "remote_device_id", "remote_version", "resolution", "resolved"};

// Makes conflicts through the notebook's own versioned writes instead of planting rows or files,
// so the tools meet the state that a real stale write leaves behind.
class ConflictTools : public test::ToolNotebook {
 protected:
  struct Made {
    std::string note_id;
    std::string conflict_id;
  };

  // A note whose file held `base`, was moved to `remote` by one versioned
  // write, and then got a write of `local` that still expected the first
  // version: a conflict with base version 1, local 1 and remote 2.
  Made make_conflict(const std::string& file_name, const std::string& base, const std::string& local,
                     const std::string& remote) {
    const std::string id = make_note(file_name, base).id;
    // Given without an expected version, this write goes through and moves the note from version 1
    // to 2.
    write_versioned(id, remote);
    // Expects version 1 while the note stands at 2, so the text is set aside as a conflict and the
    // note keeps `remote`.
    UpdateResult stale = write_versioned(id, local, 1);
    const auto* conflict = std::get_if<UpdateResult::Conflict>(&stale.outcome);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one. The empty id below then avoids reading through a null pointer.
    EXPECT_NE(conflict, nullptr) << "the stale write made no conflict";
    return {id, conflict ? conflict->conflict.id : std::string()};
  }

  Made make_conflict() { return make_conflict("plan.md", "base\n", "local\n", "remote\n"); }

  // Only the resolution goes through the JSON writer, which quotes and escapes it. The id is
  // pasted in as it is, so it must hold no quote or backslash.
  static std::string resolve_args(const std::string& conflict_id, const std::string& resolution) {
    return "{\"conflict_id\":\"" + conflict_id + "\",\"resolution\":" + nlohmann::json(resolution).dump() + "}";
  }
  static std::string conflict_args(const std::string& conflict_id) {
    return "{\"conflict_id\":\"" + conflict_id + "\"}";
  }
  static std::string note_args(const std::string& note_id) { return "{\"note_id\":\"" + note_id + "\"}"; }

  // The folder that holds the sides of one conflict as files, among them local.md and remote.md;
  // tests remove parts of it to imitate lost data.
  fs::path conflict_dir(const std::string& conflict_id) const {
    return dir_ / "config" / "conflicts" / conflict_id;
  }
};

TEST_F(ConflictTools, ListAndGetShowTheConflictWithoutItsPathOrSource) {
  const Made made = make_conflict();
  nlohmann::json listed = call_ok("list_conflicts", "{}");
  // Stops the test before listed[0] is read from an empty array.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(keys_of(listed[0]), summary_keys);
  EXPECT_EQ(listed[0]["id"], made.conflict_id);
  EXPECT_EQ(listed[0]["note_id"], made.note_id);
  EXPECT_EQ(listed[0]["base_version"], 1);
  // The local version is the one the stale writer expected, not a new number: its text never
  // became a version of the note.
  EXPECT_EQ(listed[0]["local_version"], 1);
  EXPECT_EQ(listed[0]["remote_version"], 2);
  // Both writes came from this device, so the two device ids are equal here.
  EXPECT_EQ(listed[0]["local_device_id"], device_id());
  EXPECT_EQ(listed[0]["remote_device_id"], device_id());
  // While the conflict is open the key is present and null, not left out.
  EXPECT_TRUE(listed[0]["resolution"].is_null());
  EXPECT_EQ(listed[0]["resolved"], false);

  nlohmann::json conflict = call_ok("get_conflict", conflict_args(made.conflict_id));
  EXPECT_EQ(keys_of(conflict),
            (std::vector<std::string>{"base_content", "base_version", "created_at", "id", "local_content",
                                      "local_device_id", "local_version", "note_id", "remote_content",
                                      "remote_device_id", "remote_version", "resolution", "resolved"}));
  EXPECT_EQ(conflict["base_content"], "base\n");
  EXPECT_EQ(conflict["local_content"], "local\n");
  EXPECT_EQ(conflict["remote_content"], "remote\n");
  EXPECT_EQ(conflict["created_at"], listed[0]["created_at"]);
  // Filtering by note gives the same record as the full listing as long as the conflict is open.
  EXPECT_EQ(call_ok("list_conflicts", note_args(made.note_id)), listed);
}

TEST_F(ConflictTools, KeepLocalMovesTheNoteOnWritesTheLocalTextAndOnlyOnce) {
  const Made made = make_conflict();
  // Taken before resolving, so that the count below shows exactly what the resolution added.
  const nlohmann::json history = call_ok("version_history", note_args(made.note_id));

  nlohmann::json resolved = call_ok("resolve_conflict", resolve_args(made.conflict_id, "keep_local"));
  EXPECT_EQ(resolved, (nlohmann::json{{"id", made.conflict_id}, {"resolution", "keep_local"}, {"resolved", true}}));
  EXPECT_EQ(note_body("plan.md"), "local\n");
  // Version 1 was the base and 2 the remote write; the resolution is a write of its own and makes
  // 3.
  EXPECT_EQ(note_version(made.note_id), 3);
  // The one snapshot the resolution adds holds the text it replaced.
  const nlohmann::json after = call_ok("version_history", note_args(made.note_id));
  ASSERT_EQ(after.size(), history.size() + 1);
  // Entry 0 is the latest snapshot: it holds the remote text that the resolution has just
  // replaced.
  const std::string replaced =
      call_ok("read_version",
              nlohmann::json{{"note_id", made.note_id}, {"version_number", after[0]["version_number"]}}.dump())["content"];
  // The snapshot may carry the Marblewick block in its frontmatter, so that is taken out before
  // comparing. When the call yields no value, the text is compared as it was read.
  EXPECT_EQ(frontmatter_injector::remove_marblewick_block(replaced).value_or(replaced), "remote\n");
  EXPECT_FALSE(fs::exists(conflict_dir(made.conflict_id)));

  // Without a note the listing holds open conflicts only. With a note_id it also returns settled
  // ones, which is how the record is found again below.
  EXPECT_EQ(call("list_conflicts", "{}").text, "[]");
  nlohmann::json of_note = call_ok("list_conflicts", note_args(made.note_id));
  ASSERT_EQ(of_note.size(), 1u);
  EXPECT_EQ(keys_of(of_note[0]), summary_keys);
  EXPECT_EQ(of_note[0]["resolved"], true);
  // The stored name is spelled differently from the argument: "keep_local" goes in and is echoed
  // by resolve_conflict, but the listing shows "KeepLocal".
  EXPECT_EQ(of_note[0]["resolution"], "KeepLocal");
  nlohmann::json conflict = call_ok("get_conflict", conflict_args(made.conflict_id));
  // The texts went with the folder. A settled conflict can still be read, with empty sides,
  // whereas an open one that has lost its local file gives an error.
  EXPECT_EQ(conflict["base_content"], "");
  EXPECT_EQ(conflict["local_content"], "");
  EXPECT_EQ(conflict["remote_content"], "");

  // A second resolution is refused even when it names the other side, and neither the text nor the
  // version moves.
  EXPECT_EQ(call_error("resolve_conflict", resolve_args(made.conflict_id, "keep_remote")), "Merge conflict detected");
  EXPECT_EQ(note_body("plan.md"), "local\n");
  EXPECT_EQ(note_version(made.note_id), 3);
}

TEST_F(ConflictTools, EachResolutionWritesItsTextAndStoresItsName) {
  struct Case {
    const char* resolution;
    const char* stored;
    std::string base;
    std::string local;
    std::string remote;
    std::string result;
  };
  const Case cases[] = {
      {"keep_local", "KeepLocal", "a\r\nb\r\n", "a\r\nL\r\n", "a\r\nR\r\n", "a\r\nL\r\n"},
      {"keep_remote", "KeepRemote", "a\nb\n", "a\nL\n", "a\nR\n", "a\nR\n"},
      {"auto_merge", "AutoMerge", "one\ntwo\nthree\nfour\nfive\n", "one\ntwo\nthree\nfour\nFIVE\n",
       "ONE\ntwo\nthree\nfour\nfive\n", "ONE\ntwo\nthree\nfour\nFIVE\n"},
      {"auto_merge", "AutoMerge", "---\ntitle: a\n---\nbody\n", "---\ntitle: b\n---\nbody\n",
       "---\ntitle: a\n---\nnew body\n", "---\ntitle: b\n---\nnew body\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh file for each case (note0.md, note1.md and so on), since all of them share one
    // notebook.
    const std::string file = "note" + std::to_string(n++) + ".md";
    const Made made = make_conflict(file, c.base, c.local, c.remote);
    nlohmann::json resolved = call_ok("resolve_conflict", resolve_args(made.conflict_id, c.resolution));
    EXPECT_EQ(resolved["resolution"], c.resolution);
    EXPECT_EQ(note_body(file), c.result) << c.resolution << " of " << file;
    // Looked up by note, because the conflict is settled by now and the plain listing would leave
    // it out.
    EXPECT_EQ(call_ok("list_conflicts", note_args(made.note_id))[0]["resolution"], c.stored);
  }
}

TEST_F(ConflictTools, AutoMergeWithoutACommonBaseIsRefused) {
  const std::string id = make_note("plan.md", "text\n").id;
  write_versioned(id, "remote\n");
  // Version 7 never existed, as the note stands at 2. The write still counts as stale, but there
  // is no text to use as the base.
  UpdateResult stale = write_versioned(id, "local\n", 7);
  const auto* conflict = std::get_if<UpdateResult::Conflict>(&stale.outcome);
  ASSERT_NE(conflict, nullptr);
  // The missing base reads as empty text, not as an error.
  EXPECT_EQ(call_ok("get_conflict", conflict_args(conflict->conflict.id))["base_content"], "");
  EXPECT_EQ(call_error("resolve_conflict", resolve_args(conflict->conflict.id, "auto_merge")),
            "Merge conflict detected");
  EXPECT_EQ(note_body("plan.md"), "remote\n");
  // The refusal leaves the conflict open, so it can still be settled by picking a side.
  EXPECT_EQ(call_ok("list_conflicts", "{}").size(), 1u);
}

TEST_F(ConflictTools, ArgumentsAreCheckedBeforeTheDatabase) {
  const Made made = make_conflict();
  // Begins with the quote that closes the rejected value, so each case below adds only the value
  // itself.
  const std::string use = "'. Use 'keep_local', 'keep_remote', or 'auto_merge'.";
  // Resolutions must match exactly: a capital, a hyphen or a trailing space is enough to be
  // refused. The case with both "nope" and "bad" shows that the id is checked before the
  // resolution. Well-formed ids that match nothing get past both checks and end in "Conflict not
  // found".
  const ErrorCase cases[] = {
      {"resolve_conflict", resolve_args(made.conflict_id, "Keep_local"),
       "Invalid parameters: Invalid resolution 'Keep_local" + use},
      {"resolve_conflict", resolve_args(made.conflict_id, "keep-local"),
       "Invalid parameters: Invalid resolution 'keep-local" + use},
      {"resolve_conflict", resolve_args(made.conflict_id, "keep_local "),
       "Invalid parameters: Invalid resolution 'keep_local " + use},
      {"resolve_conflict", resolve_args("nope", "bad"), "Invalid parameters: conflict_id is not a valid UUID: 'nope'"},
      {"get_conflict", conflict_args("nope"), "Invalid parameters: conflict_id is not a valid UUID: 'nope'"},
      {"list_conflicts", note_args("nope"), "Invalid parameters: note_id is not a valid UUID: 'nope'"},
      {"get_conflict", conflict_args(unknown_id), "Conflict not found"},
      {"resolve_conflict", resolve_args(unknown_id, "keep_local"), "Conflict not found"},
  };
  expect_errors(cases);
  // Called with no arguments at all. Even list_conflicts, whose note_id is optional, needs an
  // arguments object.
  for (const char* tool : {"list_conflicts", "get_conflict", "resolve_conflict"}) {
    EXPECT_TRUE(call_error(tool).starts_with("Serialization error: ")) << tool;
  }
  // A null note_id counts as no filter. The one conflict listed also shows that none of the
  // refused calls settled it.
  EXPECT_EQ(call_ok("list_conflicts", "{\"note_id\":null}").size(), 1u);
  EXPECT_EQ(note_body("plan.md"), "remote\n");
  EXPECT_EQ(note_version(made.note_id), 2);
}

TEST_F(ConflictTools, OnlyARegisteredDeviceOfTheConflictMayResolveIt) {
  const Made made = make_conflict();
  struct Case {
    std::optional<std::string> device;
    const char* error;
  };
  // No current device gives "Device not found"; an id that is not one of the conflict's devices
  // gives "Permission denied".
  const Case cases[] = {
      {std::nullopt, "Device not found"},
      {unknown_id, "Permission denied"},
  };
  // Saved first, because the loop overwrites the current device id and the last step needs the
  // real one back.
  const std::string own = device_id();
  for (const Case& c : cases) {
    // The lock is taken for this statement alone, so it is no longer held when the tool call on
    // the next line needs the notebook.
    state_->lock().backend().set_current_device_id(c.device);
    EXPECT_EQ(call_error("resolve_conflict", resolve_args(made.conflict_id, "keep_local")), c.error);
  }
  state_->lock().backend().set_current_device_id(own);
  EXPECT_EQ(note_body("plan.md"), "remote\n");
  // Succeeds with the same arguments as before, so only the device stood in the way and the
  // refusals did not use the conflict up.
  call_ok("resolve_conflict", resolve_args(made.conflict_id, "keep_local"));
}

TEST_F(ConflictTools, AConflictWithALostSideCannotBeRead) {
  const Made made = make_conflict();
  // Just one file is removed and the base and remote sides stay, yet the read fails as a whole
  // instead of returning the sides that are left.
  fs::remove(conflict_dir(made.conflict_id) / "local.md");
  EXPECT_EQ(call_error("get_conflict", conflict_args(made.conflict_id)), "Backend operation failed");
}

// A conflict whose folder is gone: the local text is lost for good, the
// listing says so, and keeping the remote side (the note's own text) settles
// it; the other resolutions need the lost text and are refused.
TEST_F(ConflictTools, AConflictWhoseFolderIsGoneIsListedAsLostAndSettledByKeepRemote) {
  const Made made = make_conflict();
  // A second, undamaged conflict shows that the warning is put on the damaged one alone, and that
  // settling one leaves the other open.
  const Made intact = make_conflict("other.md", "base\n", "local\n", "remote\n");
  fs::remove_all(conflict_dir(made.conflict_id));

  // Both forms of the listing have to carry the warning, the full one and the one for a single
  // note.
  for (const std::string& args : {std::string("{}"), note_args(made.note_id)}) {
    SCOPED_TRACE(args);
    const nlohmann::json listed = call_ok("list_conflicts", args);
    bool seen = false;
    for (const nlohmann::json& conflict : listed) {
      if (conflict["id"] == intact.conflict_id) {
        // Exactly the usual keys, so an intact conflict has no `local_lost` at all, not even as
        // false.
        EXPECT_EQ(keys_of(conflict), summary_keys);
        continue;
      }
      ASSERT_EQ(conflict["id"], made.conflict_id);
      seen = true;
      EXPECT_EQ(conflict["local_lost"], true);
      EXPECT_EQ(conflict["warning"], "The local text of this conflict is lost; only keep_remote can resolve it.");
    }
    EXPECT_TRUE(seen);
  }

  EXPECT_EQ(call_error("resolve_conflict", resolve_args(made.conflict_id, "keep_local")), "Backend operation failed");
  EXPECT_EQ(call_error("resolve_conflict", resolve_args(made.conflict_id, "auto_merge")), "Backend operation failed");
  // The two refused attempts wrote nothing: the note is still at the remote version.
  EXPECT_EQ(note_version(made.note_id), 2);

  call_ok("resolve_conflict", resolve_args(made.conflict_id, "keep_remote"));
  EXPECT_EQ(note_body("plan.md"), "remote\n");
  // The text stays as it was, but the version still rises from 2 to 3, as with any other
  // resolution.
  EXPECT_EQ(note_version(made.note_id), 3);
  const nlohmann::json open = call_ok("list_conflicts", "{}");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0]["id"], intact.conflict_id);
}

// A lost remote.md is no loss: the note holds the remote text while it
// stands at the remote version, so every resolution still works.
TEST_F(ConflictTools, ALostRemoteFileIsTakenFromTheNote) {
  const Made made = make_conflict("plan.md", "one\ntwo\nthree\n", "ONE\ntwo\nthree\n", "one\ntwo\nTHREE\n");
  fs::remove(conflict_dir(made.conflict_id) / "remote.md");
  const nlohmann::json listed = call_ok("list_conflicts", "{}");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_FALSE(listed[0].contains("local_lost"));
  call_ok("resolve_conflict", resolve_args(made.conflict_id, "auto_merge"));
  EXPECT_EQ(note_body("plan.md"), "ONE\ntwo\nTHREE\n");
}

// The file edited on disk after the conflict was made is never written
// over: the agent hears so, the edit becomes the conflict's remote side, and
// resolving again settles it against the file as it is.
TEST_F(ConflictTools, AFileEditedSinceTheConflictIsKeptAndTheAgentHearsSo) {
  const Made made = make_conflict();
  // Appends to the raw file, frontmatter included, so that only the added line differs from what
  // the notebook wrote.
  const std::string edited = read_file(note_file("plan.md")) + "typed in an editor\n";
  test::write_file(note_file("plan.md"), edited);
  EXPECT_EQ(call_error("resolve_conflict", resolve_args(made.conflict_id, "keep_local")),
            "Invalid application state: another program wrote the note's file since the conflict was "
            "made; it is kept, and it is the conflict's remote side now: resolve again to settle it");
  EXPECT_EQ(read_file(note_file("plan.md")), edited);
  EXPECT_EQ(note_version(made.note_id), 2);
  // The remote side is now the whole file as found on disk, not just the body, and the conflict is
  // still open.
  EXPECT_EQ(call_ok("get_conflict", conflict_args(made.conflict_id))["remote_content"], edited);

  // The same call works the second time because the recorded remote side now matches the file, and
  // the agent has had the chance to read the edit first.
  call_ok("resolve_conflict", resolve_args(made.conflict_id, "keep_local"));
  EXPECT_EQ(note_body("plan.md"), "local\n");
  EXPECT_EQ(note_version(made.note_id), 3);
}

TEST_F(ConflictTools, ListDevicesShowsThisDeviceAndIgnoresItsArguments) {
  // No arguments, an array where an object belongs, and an unknown key: all three are accepted,
  // unlike the conflict tools, which refuse a call without arguments.
  for (std::optional<std::string_view> arguments :
       {std::optional<std::string_view>(), std::optional<std::string_view>("[1]"),
        std::optional<std::string_view>("{\"extra\":true}")}) {
    nlohmann::json devices = call_ok("list_devices", arguments);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(keys_of(devices[0]), (std::vector<std::string>{"created_at", "id", "last_seen", "name", "platform"}));
    EXPECT_EQ(devices[0]["id"], device_id());
    // Fixed to Linux, so this expectation holds only where the device registers under that
    // platform name.
    EXPECT_EQ(devices[0]["platform"], "linux");
    EXPECT_TRUE(devices[0]["last_seen"].is_string());
  }
}

}  // namespace
}  // namespace mw::mcp::tools
