// One row change into at most one event.

#include "core/supabase/realtime/changes.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/core/supabase/realtime/sample_rows.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase::realtime {
namespace {

using test_support::kept;
using test_support::sample_row;

// The log line up to its fields. The captured line begins with its level, and the table, event and
// error fields follow, so the tests append those to get the whole line.
constexpr std::string_view warning_prefix =
    "warning Failed to deserialize realtime event payload \u2014 event will be dropped";

// Builds a change as it looks after the frame has been read. `std::nullopt` leaves an image out
// altogether, while an empty object is an image that is there with no columns; the parser treats
// the two differently. Note the order: new image first, then old.
PostgresChangePayload change(std::string table, std::string type, std::optional<nlohmann::json> new_image,
                             std::optional<nlohmann::json> old_image) {
  PostgresChangePayload out{.schema = "public", .table = std::move(table), .eventType = std::move(type)};
  if (new_image) out.new_ = kept(*new_image);
  if (old_image) out.old = kept(*old_image);
  return out;
}

// The variant's name, "none" without an event.
std::string name_of(const std::optional<RealtimeEvent>& event) {
  if (!event) return "none";
  // The text of an event starts with its variant name and a space, so `NoteTagDelete { old: ...`
  // gives `NoteTagDelete`. Without a space `find` returns npos and the whole text is kept.
  const std::string text = debug_text(*event);
  return text.substr(0, text.find(' '));
}

TEST(RealtimeChanges, PickTheVariantByTableAndEventType) {
  // The variants by table, for INSERT, UPDATE and DELETE.
  const std::map<std::string, std::array<const char*, 3>> variants = {
      {"notes", {"NoteInsert", "NoteUpdate", "NoteDelete"}},
      {"note_versions", {"NoteVersionInsert", "Unknown", "Unknown"}},
      {"conflicts", {"ConflictInsert", "ConflictUpdate", "Unknown"}},
      {"directories", {"DirectoryInsert", "DirectoryUpdate", "DirectoryDelete"}},
      {"devices", {"DeviceInsert", "DeviceUpdate", "DeviceDelete"}},
      {"device_note_mappings", {"DeviceNoteMappingInsert", "DeviceNoteMappingUpdate", "DeviceNoteMappingDelete"}},
      {"tags", {"TagInsert", "TagUpdate", "TagDelete"}},
      {"note_tags", {"NoteTagInsert", "Unknown", "NoteTagDelete"}},
      {"workspaces", {"WorkspaceInsert", "WorkspaceUpdate", "WorkspaceDelete"}},
      {"note_workspaces", {"NoteWorkspaceInsert", "Unknown", "NoteWorkspaceDelete"}},
      {"teams", {"TeamInsert", "TeamUpdate", "TeamDelete"}},
      {"team_members", {"TeamMemberInsert", "TeamMemberUpdate", "TeamMemberDelete"}},
      {"team_invitations", {"TeamInvitationInsert", "TeamInvitationUpdate", "TeamInvitationDelete"}},
      {"shared_workspaces", {"SharedWorkspaceInsert", "SharedWorkspaceUpdate", "SharedWorkspaceDelete"}},
      {"shared_workspace_notes", {"SharedWorkspaceNoteInsert", "Unknown", "SharedWorkspaceNoteDelete"}},
      {"file_mirrors", {"FileMirrorInsert", "FileMirrorUpdate", "FileMirrorDelete"}},
  };
  // A map drops a repeated key without a word, so the count catches a table listed twice.
  ASSERT_EQ(variants.size(), 16u);
  mw::test::LogCapture log;
  const char* types[] = {"INSERT", "UPDATE", "DELETE"};
  for (const auto& [table, names] : variants) {
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(table + " " + types[i]);
      // Both images are passed for every event type, so none of the 48 changes can be dropped for
      // want of one; the table and type alone decide the result.
      auto event = parse_postgres_change(change(table, types[i], sample_row(table), sample_row(table)));
      EXPECT_EQ(name_of(event), names[i]);
    }
  }
  // A pair with no variant of its own, such as an UPDATE of `note_tags`, becomes `Unknown` and is
  // not logged as a failure.
  EXPECT_EQ(log.text(), "");

  // Both texts are compared exactly.
  for (auto [table, type] : {std::pair{"notes", "insert"}, {"Notes", "INSERT"}, {"logs", "INSERT"}}) {
    auto event = parse_postgres_change(change(table, type, sample_row("notes"), std::nullopt));
    ASSERT_TRUE(event);
    const auto* unknown = std::get_if<events::Unknown>(&event->variant());
    ASSERT_NE(unknown, nullptr) << table << " " << type;
    EXPECT_EQ(unknown->table, table);
    EXPECT_EQ(unknown->event_type, type);
    // `Unknown` keeps the whole change as JSON. What the change lacked is present as null, here
    // the old image, the timestamp and the errors, so a consumer finds the same seven keys in all
    // three cases.
    EXPECT_EQ(unknown->payload, (nlohmann::json{{"schema", "public"},
                                                {"table", table},
                                                {"commit_timestamp", nullptr},
                                                {"eventType", type},
                                                {"new", sample_row("notes")},
                                                {"old", nullptr},
                                                {"errors", nullptr}}));
  }
}

TEST(RealtimeChanges, CarryTheDecodedRows) {
  nlohmann::json before = sample_row("tags");
  nlohmann::json after = before;
  after["name"] = "renamed";
  auto update = parse_postgres_change(change("tags", "UPDATE", after, before));
  ASSERT_TRUE(update);
  const auto* tags = std::get_if<events::TagUpdate>(&update->variant());
  ASSERT_NE(tags, nullptr);
  EXPECT_FALSE(tags->old.partial);
  EXPECT_EQ(tags->old.row.name, "work");
  EXPECT_EQ(tags->new_.name, "renamed");

  // The same rows the other way round: the old row follows from its position and not from its
  // content.
  auto swapped = parse_postgres_change(change("tags", "UPDATE", before, after));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(std::get<events::TagUpdate>(swapped->variant()).old.row.name, "renamed");

  // Errors sent along with a change do not stop it: the delete still arrives with its full old
  // row.
  PostgresChangePayload with_errors = change("directories", "DELETE", std::nullopt, sample_row("directories"));
  with_errors.errors = std::vector<std::string>{"Error 413: Payload too large"};
  auto removed = parse_postgres_change(std::move(with_errors));
  ASSERT_TRUE(removed);
  const auto& directory = std::get<events::DirectoryDelete>(removed->variant()).old;
  EXPECT_FALSE(directory.partial);
  EXPECT_EQ(directory.row.parent_id, "root");
  EXPECT_EQ(directory.row.name, "Inbox");
}

TEST(RealtimeChanges, DropAChangeWithoutTheImageItNeedsSilently) {
  mw::test::LogCapture log;
  // An INSERT needs the new image, a DELETE the old one and an UPDATE both. An image on the other
  // side does not stand in for the missing one, and the absence is not logged.
  EXPECT_FALSE(parse_postgres_change(change("notes", "INSERT", std::nullopt, sample_row("notes"))));
  EXPECT_FALSE(parse_postgres_change(change("notes", "DELETE", sample_row("notes"), std::nullopt)));
  EXPECT_FALSE(parse_postgres_change(change("notes", "UPDATE", std::nullopt, sample_row("notes"))));
  EXPECT_FALSE(parse_postgres_change(change("notes", "UPDATE", sample_row("notes"), std::nullopt)));
  EXPECT_EQ(log.text(), "");
}

TEST(RealtimeChanges, DropARowThatDoesNotDecodeWithOneWarning) {
  mw::test::LogCapture log;
  nlohmann::json secret = sample_row("notes");
  // The fault lies in `version_number`, a string where an integer is due. The body sits beside it
  // so that the last check can show the warning quotes the faulty value and not the row.
  secret["content"] = "the body nobody may read";
  secret["version_number"] = "3";
  EXPECT_FALSE(parse_postgres_change(change("notes", "INSERT", secret, std::nullopt)));
  EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(warning_prefix) +
                                                  R"( table=notes event=INSERT error=invalid type: string "3", expected i64)"});
  EXPECT_EQ(log.text().find("nobody"), std::string::npos);
}

TEST(RealtimeChanges, DropAnUpdateWhoseOldImageHasNoKeyWithoutReadingTheNewOne) {
  mw::test::LogCapture log;
  nlohmann::json old_image = sample_row("notes");
  old_image.erase("id");
  // The new image would not decode either. That the one warning speaks of `id` shows the old image
  // is read first and the change given up there.
  EXPECT_FALSE(parse_postgres_change(change("notes", "UPDATE", nlohmann::json("bad new image"), old_image)));
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{std::string(warning_prefix) + " table=notes event=UPDATE error=missing field `id`"});

  // A key of the wrong kind is no key; a wrong value beside the key fails the image.
  for (const nlohmann::json& image : {nlohmann::json{{"id", 5}}, nlohmann::json{{"id", "n1"}, {"is_encrypted", 1}},
                                      nlohmann::json::object()}) {
    // A fresh capture per image, so that each must log exactly one line by itself.
    mw::test::LogCapture again;
    EXPECT_FALSE(parse_postgres_change(change("notes", "DELETE", std::nullopt, image))) << image.dump();
    EXPECT_EQ(again.lines().size(), 1u) << image.dump();
  }
}

// The service sends only the key columns of an old row unless the table sends
// full old rows; reading such an image as a whole record dropped every update
// and delete it sent.
TEST(RealtimeChanges, DeliverUpdatesAndDeletesWhoseOldImageHoldsOnlyTheKey) {
  mw::test::LogCapture log;
  auto update = parse_postgres_change(change("notes", "UPDATE", sample_row("notes"), nlohmann::json{{"id", "n1"}}));
  ASSERT_TRUE(update);
  const auto& note = std::get<events::NoteUpdate>(update->variant());
  EXPECT_TRUE(note.old.partial);
  EXPECT_EQ(note.old.row.id, "n1");
  // Columns the partial image did not carry hold their default, so an empty name here means
  // unknown, not empty. `partial` is what tells the two apart.
  EXPECT_EQ(note.old.row.name, "");
  EXPECT_EQ(note.new_.name, "Plan");

  // The empty new image is ignored for a DELETE. The key of this table has two columns, and both
  // have to be there.
  auto removed = parse_postgres_change(
      change("note_tags", "DELETE", nlohmann::json::object(), nlohmann::json{{"note_id", "n1"}, {"tag_id", "t1"}}));
  ASSERT_TRUE(removed);
  const auto& link = std::get<events::NoteTagDelete>(removed->variant()).old;
  EXPECT_TRUE(link.partial);
  EXPECT_EQ(link.row.note_id, "n1");
  EXPECT_EQ(link.row.tag_id, "t1");
  EXPECT_EQ(debug_text(*removed), R"(NoteTagDelete { old: NoteTagRecord { note_id: "n1", tag_id: "t1", .. } })");

  auto member = parse_postgres_change(
      change("team_members", "DELETE", std::nullopt, nlohmann::json{{"team_id", "tm1"}, {"user_id", "u2"}}));
  ASSERT_TRUE(member);
  EXPECT_TRUE(std::get<events::TeamMemberDelete>(member->variant()).old.partial);
  // Checked before the next change, which is dropped with a warning.
  EXPECT_EQ(log.text(), "");

  // Half a composite key is no key.
  EXPECT_FALSE(parse_postgres_change(change("note_tags", "DELETE", std::nullopt, nlohmann::json{{"note_id", "n1"}})));
  EXPECT_NE(log.text().find("error=missing field `tag_id`"), std::string::npos);
}

TEST(RealtimeChanges, ReadTheServicesFieldNamesIntoTheSameEvents) {
  const std::string row = sample_row("notes").dump();
  // One update in two spellings: `eventType`, `new` and `old` here, `type`, `record` and
  // `old_record` below, with an extra `columns` that is passed over.
  auto ours = read_frame(R"({"topic":"t","event":"postgres_changes","payload":{"data":{"schema":"public",)"
                         R"("table":"notes","eventType":"UPDATE","new":)" + row + R"(,"old":{"id":"n1"}}}})");
  auto theirs = read_frame(R"({"topic":"t","event":"postgres_changes","payload":{"data":{"schema":"public",)"
                           R"("table":"notes","type":"UPDATE","record":)" + row + R"(,"old_record":{"id":"n1"},)"
                           R"("columns":[]}}})");
  ASSERT_TRUE(ours && theirs);
  auto a = read_change(ours->payload);
  auto b = read_change(theirs->payload);
  ASSERT_TRUE(a && b);
  auto first = parse_postgres_change(std::move(*a));
  auto second = parse_postgres_change(std::move(*b));
  ASSERT_TRUE(first && second);
  // Two `Unknown` events could also have equal texts, so the variant is checked first.
  EXPECT_EQ(name_of(first), "NoteUpdate");
  EXPECT_EQ(debug_text(*first), debug_text(*second));
}

}  // namespace
}  // namespace mw::supabase::realtime
