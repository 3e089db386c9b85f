// The models' JSON forms: keys in field order, optional keys left out when
// absent, strict reading with its path, the one-key rule of the
// enumerations with payloads, and the same text from both writers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/mirror.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/models/versions.hpp"
#include "tests/desktop/models/samples.hpp"

namespace mw::models {
namespace {

using test::at;
using test::key_case;
using test::KeyCase;

// A conflict with its seven optional fields absent, the common start for tests that fill in what
// they need. The values are given by position, so a change in the order of ConflictInfo's fields
// has to be followed here.
ConflictInfo bare_conflict() {
  return ConflictInfo{"c1",  "n1",         std::nullopt, 1,     2,    3,           std::nullopt, "local",
                      "remote", std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, at(9), std::nullopt};
}

// The full conflict fills the seven optionals that the bare one lacks, so its key list grows from
// nine to sixteen. The added keys have to land among the required ones, as noteName does between
// noteId and baseVersion, and not at the end. The flag resolved is no optional and is written when
// false too.
TEST(Models, JsonKeysFollowFieldOrderAndAbsentOptionalsAreLeftOut) {
  ConflictInfo full = bare_conflict();
  full.note_name = "Plans";
  full.base_content = "base";
  full.local_device_id = "a";
  full.remote_device_id = "b";
  full.conflict_path = "/c";
  full.resolved = true;
  full.resolution = ConflictResolution::autoMerge;
  full.resolved_at = at(10, 1);

  // Each case gives a label, a value and the keys expected in their order. Absent is not the same
  // as empty: the association without tags still writes its "tags" key. The rows and the path
  // status show a single outer key, the name of their kind, with the payload below it.
  const std::vector<KeyCase> cases = {
      key_case("full note", test::full_note(),
               {"id", "directoryId", "name", "createdAt", "updatedAt", "versionNumber", "alias", "origin", "deletedAt",
                "isPinned", "sortOrder", "isEncrypted", "encryptionVersion", "lastDeviceId", "sync"}),
      key_case("bare note", test::bare_note(),
               {"id", "directoryId", "name", "createdAt", "updatedAt", "versionNumber", "origin", "isPinned",
                "sortOrder", "isEncrypted", "sync"}),
      key_case("directory", test::directory("d1", "root"),
               {"id", "parentId", "name", "createdAt", "updatedAt", "sortOrder"}),
      key_case("display content", DisplayContent{"text", true, std::nullopt, false},
               {"display", "wasHidden", "htmlCommentHidden"}),
      key_case("tag with id and name only", Tag{"t1", "red", std::nullopt, std::nullopt, std::nullopt},
               {"id", "name"}),
      key_case("workspace", test::workspace(), {"id", "name", "description", "color", "icon"}),
      key_case("tag association without tags", NoteTagAssociation{"n1", {}}, {"noteId", "tags"}),
      key_case("workspace association", NoteWorkspaceAssociation{"n1", {test::workspace()}},
               {"noteId", "workspaces"}),
      key_case("version", NoteVersion{"v1", "n1", 2, "text", "dev", at(3)},
               {"id", "noteId", "versionNumber", "content", "deviceId", "createdAt"}),
      key_case("version info", NoteVersionInfo{"v1", "n1", 2, std::nullopt, at(3), 18446744073709551615ULL},
               {"id", "noteId", "versionNumber", "createdAt", "contentSize"}),
      key_case("diff", VersionDiff{1, 2, "+a", 1, 0}, {"fromVersion", "toVersion", "diff", "additions", "deletions"}),
      key_case("bare conflict", bare_conflict(),
               {"id", "noteId", "baseVersion", "localVersion", "remoteVersion", "localContent", "remoteContent",
                "resolved", "createdAt"}),
      key_case("full conflict", full,
               {"id", "noteId", "noteName", "baseVersion", "localVersion", "remoteVersion", "baseContent",
                "localContent", "remoteContent", "localDeviceId", "remoteDeviceId", "conflictPath", "resolved",
                "resolution", "createdAt", "resolvedAt"}),
      key_case("device", Device{"dev", "Laptop", "linux", at(4), at(5)},
               {"id", "name", "platform", "lastSeen", "createdAt"}),
      key_case("device of unknown times", Device{"dev", "Laptop", "linux", std::nullopt, std::nullopt},
               {"id", "name", "platform"}),
      key_case("note mapping", NoteMapping{"dev", "n1", "/notes/a.md", at(6)},
               {"deviceId", "noteId", "localPath", "lastSynced"}),
      key_case("failed mirror copy", MirrorSyncResult{"m1", false, "disk full", std::nullopt},
               {"mirrorId", "success", "error"}),
      key_case("error log entry", ErrorLogEntry{"2024-03-05 10:00:00", "sync", "failed", std::nullopt},
               {"timestamp", "errorType", "message"}),
      key_case("note row", TreeItem::note(test::bare_note()), {"note"}),
      key_case("workspace row", TreeItem::workspace(test::workspace(), true), {"workspace"}),
      key_case("source path", MirrorPathStatus{MirrorPathStatus::IsSource{2}}, {"isSource"}),
  };
  test::expect_keys_in_order(cases);
}

TEST(Models, FileMirrorThatNeverSyncedWritesNeitherLastSyncedNorLastError) {
  // The second argument of at() counts microseconds: 250000 of them come out as ".250Z" in
  // createdAt, while updatedAt, on a whole second, is written without a fraction.
  const FileMirror mirror{"m1",         "u1",         "/notes/plan.md", "/backup/plan.md",
                          true,         std::nullopt, std::nullopt,     at(0, 250000),
                          at(1)};
  const std::string text = json::to_compact(mirror);
  // The whole text is compared, so a key out of order, an optional written as null or a changed
  // date form would all fail here.
  EXPECT_EQ(text,
            R"({"id":"m1","userId":"u1","sourcePath":"/notes/plan.md","targetPath":"/backup/plan.md",)"
            R"("enabled":true,"createdAt":"2024-03-05T10:00:00.250Z","updatedAt":"2024-03-05T10:00:01Z"})");
  EXPECT_EQ(json::read<FileMirror>(text).value(), mirror);
  // A null reads as absent; keys that name no field are passed over.
  auto with_null = json::read<FileMirror>(
      R"({"id":"m1","userId":"u1","sourcePath":"/notes/plan.md","targetPath":"/backup/plan.md","enabled":true,)"
      R"("lastSynced":null,"user":"x","createdAt":"2024-03-05T10:00:00.25Z","updatedAt":"2024-03-05T10:00:01Z"})");
  ASSERT_TRUE(with_null.has_value()) << with_null.error().to_string();
  // The text read here has ".25Z" where the writer puts ".250Z"; both must give the same instant,
  // or the two mirrors would differ.
  EXPECT_EQ(*with_null, mirror);
}

// The payload without a label goes under "_0", and labelled ones such as "opened" stand beside it
// under their own names. A kind whose payloads all have labels, like the section header, has no
// "_0" at all.
TEST(Models, TreeItemPayloadsSitUnderTheirKindAndUnlabelledOnesUnderUnderscoreZero) {
  const auto workspace_row = TreeItem::workspace(test::workspace(), false);
  EXPECT_EQ(json::to_compact(workspace_row),
            R"({"workspace":{"_0":{"id":"w1","name":"Work","description":"desc","color":"#ff0000","icon":"star"},)"
            R"("opened":false}})");
  EXPECT_EQ(json::to_compact(TreeItem::section_header("h", "Pinned", true)),
            R"({"sectionHeader":{"id":"h","name":"Pinned","collapsed":true}})");
  EXPECT_EQ(json::to_compact(TreeItem::action_button("b", "New note")),
            R"({"actionButton":{"id":"b","label":"New note"}})");
  const std::string directory_row = json::to_compact(TreeItem::directory(test::directory("d2", "d1")));
  // Only the start is compared: it settles the kind, the "_0" level and the first two keys, and
  // leaves the directory's other fields to the test of key order.
  EXPECT_TRUE(directory_row.starts_with(R"({"directory":{"_0":{"id":"d2","parentId":"d1",)")) << directory_row;
}

// The reader counts the keys that name a kind and ignores the others, before or after it. Exactly
// one must remain: none and two fail with the same message. Names match by exact case, so "Note"
// and "notes" count as stray.
TEST(Models, OneCaseKeyDecidesTheRowAndAnyOtherCountFails) {
  // The payloads come from the writer itself, so they are complete and a refused case can be put
  // down to its number of keys.
  const std::string note = json::to_compact(test::bare_note());
  const std::string directory = json::to_compact(test::directory("d2", "d1"));
  struct Case {
    std::string name;
    std::string text;
    bool reads;
  };
  const std::vector<Case> cases = {
      {"one kind and a stray key", R"({"note":{"_0":)" + note + R"(},"stray":[1,{"a":2}]})", true},
      {"stray key first", R"({"stray":1,"directory":{"_0":)" + directory + "}}", true},
      {"empty object", "{}", false},
      {"two kinds", R"({"note":{"_0":)" + note + R"(},"directory":{"_0":)" + directory + "}}", false},
      {"stray keys only", R"({"notes":{},"Note":{}})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = json::read<TreeItem>(c.text);
    EXPECT_EQ(row.has_value(), c.reads);
    // The failed EXPECT_EQ above does not stop the test, so the row is checked again here: error()
    // may be asked for only when there is no value.
    if (!c.reads && !row) {
      EXPECT_EQ(row.error().message, "Invalid number of keys found, expected one.");
    }
  }
  // The cases above check merely that a row was read; this one also checks that its kind and
  // payload survive a stray key in front.
  EXPECT_EQ(json::read<TreeItem>(R"({"stray":1,"note":{"_0":)" + note + "}}").value(), TreeItem::note(test::bare_note()));

  // A workspace row needs its "opened".
  auto without_opened = json::read<TreeItem>(R"({"workspace":{"_0":{"id":"w","name":"W"}}})");
  ASSERT_FALSE(without_opened.has_value());
  EXPECT_EQ(without_opened.error().message, "missing field `opened`");
  // A missing key is reported at the object that lacks it, so the path ends at "workspace" and the
  // message names "opened".
  EXPECT_EQ(without_opened.error().path_text(), "workspace");
}

// An expected value means the text must read as that status; without one the reading must fail
// with a message that starts as given. The count goes into an unsigned field, so -1 is refused as
// a value and not as a type.
TEST(Models, MirrorPathStatusReadsOneCaseKey) {
  struct Case {
    std::string text;
    std::optional<MirrorPathStatus> expected;
    std::string failure;  // the start of the message when it fails
  };
  const std::vector<Case> cases = {
      {R"({"notMirrored":{},"other":1})", MirrorPathStatus{MirrorPathStatus::NotMirrored{}}, ""},
      {R"({"isSource":{"mirrorCount":3}})", MirrorPathStatus{MirrorPathStatus::IsSource{3}}, ""},
      {R"({"isTarget":{"sourcePath":"/a"}})", MirrorPathStatus{MirrorPathStatus::IsTarget{"/a"}}, ""},
      {"{}", std::nullopt, "Invalid number of keys found, expected one."},
      {R"({"isSource":{"mirrorCount":1},"isTarget":{"sourcePath":"/a"}})", std::nullopt,
       "Invalid number of keys found, expected one."},
      {R"({"isSource":{}})", std::nullopt, "missing field `mirrorCount`"},
      {R"({"isSource":{"mirrorCount":-1}})", std::nullopt, "invalid value: integer `-1`"},
      {R"({"notMirrored":null})", std::nullopt, "invalid type: null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto status = json::read<MirrorPathStatus>(c.text);
    if (c.expected) {
      ASSERT_TRUE(status.has_value()) << status.error().to_string();
      EXPECT_EQ(*status, *c.expected);
      // What was read is also written and read again, so writer and reader have to agree on the
      // form of each kind.
      EXPECT_EQ(json::read<MirrorPathStatus>(json::to_compact(*status)).value(), *status);
    } else {
      ASSERT_FALSE(status.has_value());
      EXPECT_TRUE(status.error().message.starts_with(c.failure)) << status.error().message;
    }
  }
  // A default status is the not mirrored one. Its empty payload is written as {} and must not
  // become null, which the reader refuses in the last case above.
  EXPECT_EQ(json::to_compact(MirrorPathStatus{}), R"({"notMirrored":{}})");
}

TEST(Models, TextEnumerationsReadOnlyTheirExactForms) {
  std::string note = json::to_compact(test::bare_note());
  // Each call works on its own copy of the note. The nine characters replaced are the word created
  // and its two quotes; with the closing quote in the search, the key "createdAt" is not matched.
  // The sample's origin must stay "created", or find() gives npos and replace() throws.
  const auto with_origin = [&](std::string_view origin) {
    std::string text = note;
    text.replace(text.find("\"created\""), 9, "\"" + std::string(origin) + "\"");
    return json::read<Note>(text);
  };
  EXPECT_EQ(with_origin("tomlConfig").value().origin, NoteOrigin::tomlConfig);
  EXPECT_FALSE(with_origin("toml_config").has_value());
  EXPECT_FALSE(with_origin("TomlConfig").has_value());

  std::string conflict = json::to_compact(bare_conflict());
  // The position size() - 1 is just before the closing brace. The bare conflict wrote no
  // resolution, so the key added here is not a duplicate.
  conflict.insert(conflict.size() - 1, R"(,"resolution":null)");
  EXPECT_EQ(json::read<ConflictInfo>(conflict).value().resolution, std::nullopt);
  // Absent optionals are left out of the text, so the first null found is the one just inserted.
  // Its four characters give way to a name that is no resolution.
  conflict.replace(conflict.find("null"), 4, R"("manual")");
  auto manual = json::read<ConflictInfo>(conflict);
  ASSERT_FALSE(manual.has_value());
  EXPECT_EQ(manual.error().path_text(), "resolution");

  // The JSON form is exact; the text reader takes the core's stored forms too.
  conflict.replace(conflict.find(R"("manual")"), 8, R"("KeepLocal")");
  EXPECT_FALSE(json::read<ConflictInfo>(conflict).has_value());
  struct Case {
    std::string text;
    std::optional<ConflictResolution> resolution;
  };
  // The text reader ignores upper and lower case and nothing else: an underscore, a leading space
  // or an empty text gives no resolution, since the text is neither trimmed nor split into words.
  for (const auto& c : std::vector<Case>{{"keepRemote", ConflictResolution::keepRemote},
                                         {"KeepRemote", ConflictResolution::keepRemote},
                                         {"keepremote", ConflictResolution::keepRemote},
                                         {"KeepLocal", ConflictResolution::keepLocal},
                                         {"AUTOMERGE", ConflictResolution::autoMerge},
                                         {"keep_remote", std::nullopt},
                                         {" keepRemote", std::nullopt},
                                         {"", std::nullopt}}) {
    EXPECT_EQ(conflict_resolution_from_text(c.text), c.resolution) << '"' << c.text << '"';
  }
}

// The writer has to go by whether the optional holds a value, not by whether its text is empty.
// Otherwise an empty base would be left out and come back as absent.
TEST(Models, AnEmptyBaseContentStaysPresent) {
  ConflictInfo conflict = bare_conflict();
  conflict.base_content = "";
  const std::string text = json::to_compact(conflict);
  EXPECT_NE(text.find(R"("baseContent":"")"), std::string::npos) << text;
  EXPECT_EQ(json::read<ConflictInfo>(text).value().base_content, std::optional<std::string>(""));
}

// The path shows where the fault lies: a missing or repeated key is reported at the object around
// it, a bad value at its own key. So the second "id" of the first tag gives "tags[0]", and a key
// missing at the top gives an empty path.
TEST(Models, StrictReadingFailsWithThePath) {
  struct Case {
    std::string name;
    // The cases read different types, so each one wraps its own call and they all share a single
    // result type.
    std::function<std::optional<json::ReadError>()> read;
    std::string path;
    std::string message;
  };
  // Turns any read result into its error alone. A reading that succeeds gives nullopt, which the
  // loop below counts as a failure of the test.
  const auto failure_of = [](auto result) -> std::optional<json::ReadError> {
    if (result) return std::nullopt;
    return result.error();
  };
  const std::vector<Case> cases = {
      {"repeated key inside a list",
       [&] {
         return failure_of(json::read<NoteTagAssociation>(R"({"noteId":"n","tags":[{"id":"a","id":"b","name":"x"}]})"));
       },
       "tags[0]", "duplicate field `id`"},
      {"missing key",
       [&] { return failure_of(json::read<NoteMapping>(R"({"deviceId":"d","noteId":"n","localPath":"/a.md","user_id":"u"})")); },
       "", "missing field `lastSynced`"},
      {"wrong type",
       [&] { return failure_of(json::read<ErrorLogEntry>(R"({"timestamp":5,"errorType":"e","message":"m"})")); },
       "timestamp", "invalid type: integer `5`, expected a string"},
      {"integer out of range",
       [&] { return failure_of(json::read<VersionDiff>(R"({"fromVersion":1,"toVersion":2,"diff":"","additions":-1,"deletions":0})")); },
       "additions", "invalid value: integer `-1`, expected u64"},
      {"date without a zone",
       [&] { return failure_of(json::read<Device>(R"({"id":"d","name":"n","platform":"p","lastSeen":"2024-03-05T10:00:00","createdAt":"2024-03-05T10:00:00Z"})")); },
       "lastSeen", "invalid value: string \"2024-03-05T10:00:00\""},
      {"tag without a name",
       [&] { return failure_of(json::read<Tag>(R"({"id":"t"})")); },
       "", "missing field `name`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto failure = c.read();
    // This has to stop the test, because the lines below dereference the error. The cases after it
    // are then not run.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->path_text(), c.path);
    // The message is compared by its start, so a case may leave out the tail, as the one for the
    // date without a zone does.
    EXPECT_TRUE(failure->message.starts_with(c.message)) << failure->message;
  }
}

}  // namespace
}  // namespace mw::models
