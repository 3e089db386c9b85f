// Resolving hosted conflicts, and two devices editing one note from end to
// end, on the emulator.

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "core/security/uuid.hpp"
#include "core/supabase/conflict_resolution.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase {
namespace {

using testing::SignedInCloud;

// Each test starts with two fresh device ids. By default A wrote the remote side and B holds the
// local one, so B is the device that resolves unless a test changes the client's current device.
class CloudResolution : public SignedInCloud {
 public:
  // Id of the note seeded last. It is empty until `conflict_of` runs and replaced by each further
  // call, so inside a loop it names the current case's note.
  std::string note;
  std::string device_a = security::generate_uuid_v7();
  std::string device_b = security::generate_uuid_v7();

  // A note at `remote_version` holding `remote`, and device B's conflict
  // against it (B's text `local` written over version 1, whose snapshot
  // `base` is).
  ConflictInfo conflict_of(std::string base, std::string local, std::string remote, std::int64_t remote_version = 3) {
    // A fresh id per call lets a looping test seed one note per case without touching the rows of
    // the cases before it.
    note = security::generate_uuid_v7();
    // The row is seeded in the emulator instead of being written through the client, so the note
    // can stand at a version that would take many writes to reach, such as the largest 64-bit one.
    emulator.seed("notes", nlohmann::json::array({{{"id", note},
                                                   {"user_id", user_id()},
                                                   {"directory_id", root()},
                                                   {"name", "n"},
                                                   {"content", remote},
                                                   {"version_number", remote_version},
                                                   {"last_device_id", device_a}}}));
    // This is the one snapshot the note has. The expectation on `base_content` below checks that
    // the conflict picks up this text from base version 1, and the next snapshot a resolution adds
    // is therefore number 2.
    emulator.seed("note_versions", nlohmann::json::array({{{"note_id", note},
                                                           {"user_id", user_id()},
                                                           {"version_number", 1},
                                                           {"note_version", 1},
                                                           {"content", base}}}));
    // The device has to be set before the conflict is created, as the call below is handed only
    // the remote device's id. It stays set afterwards, so a later `resolve` also runs as device B.
    client->set_current_device_id(device_b);
    auto conflict = client->create_conflict(note, 1, remote_version, local, remote, device_a);
    EXPECT_TRUE(conflict) << conflict.error().display();
    EXPECT_EQ(conflict->base_content, base);
    return conflict.value_or(ConflictInfo{});
  }
  // Only the conflict's id and the choice are passed on. Changes a test makes to the local
  // `ConflictInfo` therefore cannot reach the call, while changes to the stored row can.
  Result<void> resolve(const ConflictInfo& conflict, ConflictResolution resolution) {
    return client->resolve_conflict({.conflict_id = conflict.id, .resolution = resolution});
  }
  // A missing row reads as JSON null. Indexing that temporary by key gives null again, so
  // comparing it with a real value fails the expectation instead of throwing.
  nlohmann::json stored(std::string_view table, std::string_view id) { return row_of(table, id).value_or(nullptr); }
};

// The rule compares the client's current device with the two devices on the conflict. Having no
// device counts as a match only where the conflict has an unknown device too: the fourth case
// passes and the fifth, with both known, is refused.
TEST_F(CloudResolution, OnlyTheConflictsDevicesMayResolveIt) {
  struct Case {
    std::string label;
    std::optional<std::string> local_device;
    std::optional<std::string> remote_device;
    std::optional<std::string> resolver;
    bool allowed;
  };
  // These ids differ from the fixture's `device_a` and `device_b`, so a case is allowed only
  // through the ids patched into the conflict row below.
  const std::string a = security::generate_uuid_v7();
  const std::string b = security::generate_uuid_v7();
  const std::vector<Case> cases{
      {"the local device", a, b, a, true},
      {"the remote device", a, b, b, true},
      {"another device", a, b, security::generate_uuid_v7(), false},
      {"no device, an absent remote device", a, std::nullopt, std::nullopt, true},
      {"no device, both devices known", a, b, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ConflictInfo conflict = conflict_of("base\n", "local\n", "remote\n");
    // Overwrites the devices recorded when the conflict was created. An empty optional has to be
    // written as an explicit null, since a key left out of a PATCH body would keep the old id.
    ASSERT_TRUE(client->patch("conflicts", {{"id", "eq." + conflict.id}},
                              nlohmann::json({{"local_device_id", c.local_device ? nlohmann::json(*c.local_device) : nullptr},
                                              {"remote_device_id",
                                               c.remote_device ? nlohmann::json(*c.remote_device) : nullptr}})
                                  .dump()));
    // Must come after `conflict_of`, which sets the current device to B on every call. An empty
    // resolver leaves the client with no device at all.
    client->set_current_device_id(c.resolver);
    // Created after the setup so that the comparison below sees only the lines `resolve` writes.
    test::LogCapture log;
    auto resolved = resolve(conflict, ConflictResolution::KeepLocal);
    // An allowed resolution moves the note from the seeded version 3 to 4 and closes the conflict
    // with the choice recorded on it.
    if (c.allowed) {
      ASSERT_TRUE(resolved) << resolved.error().display();
      EXPECT_EQ(stored("notes", note)["content"], "local\n");
      EXPECT_EQ(stored("notes", note)["version_number"], 4);
      EXPECT_EQ(stored("conflicts", conflict.id)["resolution"], "KeepLocal");
      EXPECT_EQ(stored("conflicts", conflict.id)["resolved"], true);
    } else {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().display(), "permission denied: Device not authorized to resolve conflict");
      // The whole list is compared, so a refusal must log this one line and no other.
      EXPECT_EQ(log.lines(), std::vector<std::string>{"error Device not authorized to resolve conflict "
                                                      "error_type=conflict_resolution_unauthorized conflict_id=" +
                                                      conflict.id});
      // The refusal has to come before the note is written: the remote text is still in place.
      EXPECT_EQ(stored("notes", note)["content"], "remote\n");
    }
  }
}

TEST_F(CloudResolution, EachResolutionWritesItsTextAsTheNextVersion) {
  struct Case {
    ConflictResolution resolution;
    std::string base, local, remote, written;
  };
  const std::vector<Case> cases{
      {ConflictResolution::KeepLocal, "b\n", "l\r\nx\r", "r\n", "l\r\nx\r"},
      {ConflictResolution::KeepRemote, "b\n", "l\n", "r\r\n", "r\r\n"},
      {ConflictResolution::AutoMerge, "1\n2\n3\n4\n5\n", "ONE\r\n2\r\n3\r\n4\r\n5\r\n", "1\n2\n3\n4\nFIVE\n",
       "ONE\n2\n3\n4\nFIVE\n"},
      // Only the remote body changed: the local front matter stays in front.
      {ConflictResolution::AutoMerge, "---\ntitle: t\n---\nbody\n", "---\ntitle: mine\n---\r\nbody\r\n",
       "---\ntitle: theirs\n---\nnew body\n", "---\ntitle: mine\n---\nnew body\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    ConflictInfo conflict = conflict_of(c.base, c.local, c.remote);
    ASSERT_TRUE(resolve(conflict, c.resolution));
    const auto row = stored("notes", note);
    EXPECT_EQ(row["content"], c.written);
    EXPECT_EQ(row["version_number"], 4);
    // The resolving device becomes the note's last writer in place of device A, even when the
    // remote text is the one kept.
    EXPECT_EQ(row["last_device_id"], device_b);
    // `to_string` gives the value as JSON text with its quotes, so it is parsed back before being
    // compared with the stored string.
    EXPECT_EQ(stored("conflicts", conflict.id)["resolution"], nlohmann::json::parse(json::to_string(c.resolution)));
    // The replaced text survives as the next snapshot, unless it is the text written.
    auto snapshot = client->fetch_note_version({.note_id = note, .version_number = 2});
    // Keeping the remote text replaces nothing, so there is no snapshot 2 to find. In the other
    // cases the remote text is about to be lost and must be readable there.
    if (c.written == c.remote) {
      EXPECT_EQ(snapshot.error().kind(), ErrorKind::VersionNotFound);
    } else {
      ASSERT_TRUE(snapshot) << snapshot.error().display();
      EXPECT_EQ(snapshot->content, c.remote);
    }
  }
}

// Builds a note's metadata in its comment form. Only the alias differs between two results, so the
// texts of a case disagree in their metadata by that one field.
std::string comment(std::string_view alias) {
  return R"(<!-- marblewick: {"enabled":true,"id":"0190c0de-0000-7000-8000-000000000002","alias":")" + std::string(alias) +
         R"("} -->)";
}

// The merge works on the three texts alone, so these cases need neither the emulator nor a
// signed-in client.
TEST(CloudAutoMerge, RebuildsTheLocalMetadataTheHostedWay) {
  struct Case {
    std::string label;
    std::string base, local, remote;
    std::string merged;  // or the error's display text
  };
  // Metadata is set aside and only bodies are merged, after which the local metadata goes back in
  // front: with aliases a, b and c the result carries b above the remote body. Line ends are
  // ignored when asking whether the local text changed, and an empty base counts as having no
  // ancestor. Front matter that never closes is ordinary text, so `A` from one side and `C` from
  // the other merge as plain lines.
  const std::vector<Case> cases{
      {"an unchanged local text gives the remote one", "---\n---\nold\n", "---\r\n---\r\nold\r\n",
       "---\n---\nnew\n", "---\n---\nnew\n"},
      {"only the remote body changed, the metadata in a comment", comment("a") + "\nold\n", comment("b") + "\nold\n",
       comment("c") + "\nnew\n", comment("b") + "\nnew\n"},
      {"no common ancestor", "", "a\n", "b\n", "auto-merge failed: cannot auto-merge: no common ancestor"},
      {"an unclosed front matter merges the whole texts", "---\na\nb\nc\n", "---\nA\nb\nc\n", "---\na\nb\nC\n",
       "---\nA\nb\nC\n"},
      {"overlapping changes", "a\n", "b\n", "c\n",
       "auto-merge failed: auto-merge failed: overlapping changes require manual resolution"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ConflictInfo conflict;
    conflict.base_content = c.base;
    conflict.local_content = c.local;
    conflict.remote_content = c.remote;
    auto merged = attempt_auto_merge(conflict);
    // One column serves both outcomes, so a merge that wrongly succeeds shows up as a mismatch
    // against the error text.
    EXPECT_EQ(merged ? *merged : merged.error().display(), c.merged);
  }
}

// The version is guarded twice, once by reading the note before the write and once by the write
// itself. Each half of the test trips one of the guards.
TEST_F(CloudResolution, TheNoteMustStillBeAtTheConflictsRemoteVersion) {
  ConflictInfo conflict = conflict_of("b\n", "l\n", "r\n");
  ASSERT_TRUE(client->patch("notes", {{"id", "eq." + note}}, R"({"version_number":5})"));
  test::LogCapture log;
  EXPECT_EQ(resolve(conflict, ConflictResolution::KeepLocal).error().display(),
            "auto-merge failed: note " + note + " modified since conflict detected (expected 3, found 5)");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning Note modified since conflict detected note_id=" + note +
                                                  " conflict_id=" + conflict.id + " expected=3 actual=5"});

  // A write that lands between the check and the update: the race.
  ASSERT_TRUE(client->patch("notes", {{"id", "eq." + note}}, R"({"version_number":3})"));
  // Putting the version back to 3 lets the first check pass. The update is then answered with
  // success and an empty list of rows, which is how a conditional update that matched no row
  // looks. The canned reply is set last because restoring the version is itself a PATCH on `notes`
  // and would use it up.
  answer_next("PATCH", "notes", 200, "[]");
  EXPECT_EQ(resolve(conflict, ConflictResolution::KeepLocal).error().display(),
            "auto-merge failed: note " + note + " modified during conflict resolution (version race)");
  // Neither failure may close the conflict, or the user could no longer settle it.
  EXPECT_EQ(stored("conflicts", conflict.id)["resolved"], false);
}

// The note is written first and the conflict marked second, as two separate requests. A failure
// between them keeps the chosen text and leaves the conflict listed as open.
TEST_F(CloudResolution, AFailingMarkLeavesTheNoteWrittenAndTheConflictOpen) {
  ConflictInfo conflict = conflict_of("b\n", "l\n", "r\n");
  answer_next("PATCH", "conflicts", 500);
  EXPECT_EQ(resolve(conflict, ConflictResolution::KeepLocal).error().display(),
            "supabase: mark conflict resolved failed: 500 Internal Server Error");
  EXPECT_EQ(stored("notes", note)["content"], "l\n");
  EXPECT_EQ(stored("conflicts", conflict.id)["resolved"], false);
  // Trying again does not finish the job: the first call already took the note from version 3 to
  // 4, so the check against the conflict's remote version now fails.
  EXPECT_EQ(resolve(conflict, ConflictResolution::KeepLocal).error().kind(), ErrorKind::MergeConflict);
}

// A resolution writes the remote version plus one, which does not fit in 64 signed bits here. It
// must be refused before any arithmetic wraps to a negative version.
TEST_F(CloudResolution, TheLargestVersionCannotBeResolved) {
  constexpr auto top = std::numeric_limits<std::int64_t>::max();
  ConflictInfo conflict = conflict_of("b\n", "l\n", "r\n", top);
  test::LogCapture log;
  EXPECT_EQ(resolve(conflict, ConflictResolution::KeepLocal).error().display(),
            "backend: version overflow for note " + note);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error Version overflow during conflict resolution note_id=" + note +
                                                  " version=9223372036854775807"});
}

TEST_F(CloudResolution, TwoDevicesEditOneNoteAndSettleTheConflict) {
  auto laptop = client->register_device({.name = "laptop", .platform = "linux"});
  ASSERT_TRUE(laptop) << laptop.error().display();
  // Registering the same name and platform again returns the existing device, which is why the
  // count below is two and not three.
  EXPECT_EQ(client->register_device({.name = "laptop", .platform = "linux"})->id, laptop->id);
  // A second client is needed because each one carries its own current device. The conflict below
  // tells the two apart by it.
  auto desktop_client = connect_again();
  auto desktop = desktop_client->register_device({.name = "desktop", .platform = "linux"});
  ASSERT_TRUE(desktop) << desktop.error().display();
  EXPECT_EQ(client->fetch_devices({})->size(), 2u);

  auto created = client->add_note({.directory_id = root(), .name = "shared"});
  ASSERT_TRUE(created) << created.error().display();
  const std::string id = created->id;
  // A lost race is not an error: the call succeeds and the variant in `outcome` says which way it
  // went. The expectation here therefore catches only real failures, and callers check the outcome
  // themselves.
  auto write = [&](SupabaseClient& on, std::string text, std::int64_t expected) {
    auto result = on.update_note_content_versioned({.note_id = id, .content = std::move(text), .expected_version = expected});
    EXPECT_TRUE(result) << result.error().display();
    return result.value_or(UpdateResult{});
  };
  // Versions are counted from the created note: the two writes take it to `v1 + 2`, which is
  // `base`. The laptop's edit makes `base + 1` and the merge `base + 2`.
  const std::int64_t v1 = created->version_number;
  write(*client, "1\n2\n3\n4\n5\n6\n7\n", v1);
  write(*client, "1\n2\n3\nFOUR\n5\n6\n7\n", v1 + 1);
  const std::int64_t base = desktop_client->fetch_note_version_number({.note_id = id}).value();

  // Both edit from the same version: one wins, the other meets a conflict.
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Success>(write(*client, "ONE\n2\n3\nFOUR\n5\n6\n7\n", base).outcome));
  // The desktop still names `base`, but the laptop has moved the note on by one. The text is kept
  // in the conflict and the note itself stays as the laptop left it.
  const UpdateResult lost = write(*desktop_client, "1\n2\n3\nFOUR\n5\n6\nSEVEN\n", base);
  ASSERT_TRUE(std::holds_alternative<UpdateResult::Conflict>(lost.outcome));
  const ConflictInfo conflict = std::get<UpdateResult::Conflict>(lost.outcome).conflict;
  // Local means the device whose write was turned away, remote the one whose text the note holds.
  EXPECT_EQ(conflict.local_device_id, desktop->id);
  EXPECT_EQ(conflict.remote_device_id, laptop->id);
  EXPECT_TRUE(client->has_unresolved_conflicts({.note_id = id}).value());

  ASSERT_TRUE(desktop_client->resolve_conflict({.conflict_id = conflict.id, .resolution = ConflictResolution::AutoMerge}));
  EXPECT_EQ(client->fetch_note_content({.note_id = id}).value(), "ONE\n2\n3\nFOUR\n5\n6\nSEVEN\n");
  EXPECT_FALSE(client->has_unresolved_conflicts({.note_id = id}).value());

  // History: every replaced text, newest first; a diff; a restore.
  auto history = client->fetch_note_versions({.note_id = id});
  ASSERT_TRUE(history) << history.error().display();
  // Four texts were replaced: the one the note was created with, the plain seven lines, the one
  // with `FOUR`, and the laptop's. The desktop's rejected write replaced nothing and has no entry.
  ASSERT_EQ(history->size(), 4u);
  EXPECT_EQ(history->front().version_number, 4);
  auto diff = client->diff_note_versions({.note_id = id, .from_version = 3, .to_version = 4});
  ASSERT_TRUE(diff) << diff.error().display();
  EXPECT_EQ(diff->diff, "-1\n+ONE\n 2\n 3\n FOUR\n 5\n 6\n 7\n");
  // A restore is a write like any other: the merged text it replaces becomes snapshot 5, and that
  // snapshot is what the call returns. The restored text has to be read from the note.
  auto restored = client->restore_note_version({.note_id = id, .version_number = 3});
  ASSERT_TRUE(restored) << restored.error().display();
  EXPECT_EQ(restored->version_number, 5);
  EXPECT_EQ(restored->content, "ONE\n2\n3\nFOUR\n5\n6\nSEVEN\n");
  EXPECT_EQ(client->fetch_note_content({.note_id = id}).value(), "1\n2\n3\nFOUR\n5\n6\n7\n");
  EXPECT_EQ(client->restore_note_version({.note_id = id, .version_number = 99}).error().kind(),
            ErrorKind::VersionNotFound);
}

}  // namespace
}  // namespace mw::supabase
