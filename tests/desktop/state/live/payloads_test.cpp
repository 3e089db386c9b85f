// What the core's realtime processing is handed for a change from another
// device: the row's own flags (a sealed note stays sealed), read back by
// the core's own reader, and a deletion as its id alone.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "core/data/json/json.hpp"
#include "core/ffi/payloads.hpp"
#include "desktop/state/live/payloads.hpp"

namespace mw::test {
namespace {

using Json = nlohmann::json;

models::Note sealed_note() {
  models::Note note;
  note.id = "0190a0a0-0000-7000-8000-000000000001";
  note.directory_id = "0190a0a0-0000-7000-8000-000000000002";
  note.name = "Plan";
  note.alias = "The plan";
  note.version_number = 7;
  note.is_encrypted = true;
  note.is_pinned = true;
  note.sync = true;
  note.last_device_id = "0190A0A0-0000-7000-8000-0000000000AA";
  note.deleted_at = models::parse_date("2026-03-04T05:06:07.008Z");
  return note;
}

TEST(RealtimePayloads, ANoteCarriesTheRowsFlagsAndItsSealedTextAsTheCloudKeepsThem) {
  const std::string text = state::live::note_payload(sealed_note(), std::string("MWENC1:sealed"));
  auto read = mw::json::read<ffi::RealtimeNotePayload>(text);
  ASSERT_TRUE(read) << text;
  EXPECT_EQ(read->id, "0190a0a0-0000-7000-8000-000000000001");
  EXPECT_EQ(read->name, "Plan");
  EXPECT_EQ(read->alias.value, "The plan");
  EXPECT_EQ(read->directory_id, "0190a0a0-0000-7000-8000-000000000002");
  EXPECT_EQ(read->version_number, 7);
  EXPECT_EQ(read->content, "MWENC1:sealed");
  EXPECT_TRUE(read->is_encrypted) << "a sealed note is never sent as plain text";
  EXPECT_EQ(read->is_pinned, true);
  EXPECT_TRUE(read->sync);
  EXPECT_EQ(read->last_device_id, "0190A0A0-0000-7000-8000-0000000000AA");
  EXPECT_EQ(read->deleted_at, "2026-03-04T05:06:07.008Z");
}

TEST(RealtimePayloads, ANoteWhoseTextCouldNotBeReadCarriesNone) {
  models::Note note = sealed_note();
  note.alias.reset();
  note.deleted_at.reset();
  note.sync = false;
  const std::string text = state::live::note_payload(note, std::nullopt);
  auto read = mw::json::read<ffi::RealtimeNotePayload>(text);
  ASSERT_TRUE(read) << text;
  EXPECT_EQ(read->content, std::nullopt) << "the core then leaves the file's text alone";
  EXPECT_EQ(read->deleted_at, std::nullopt);
  EXPECT_FALSE(read->sync);
  // No alias in the cloud's row clears the local one: the key is there.
  EXPECT_TRUE(Json::parse(text).contains("alias")) << text;
  EXPECT_TRUE(read->alias.sent && !read->alias.value);
}

TEST(RealtimePayloads, FoldersLabelsLinksAndDeletions) {
  models::Directory folder;
  folder.id = "0190a0a0-0000-7000-8000-000000000003";
  folder.name = "Work";
  auto read_folder = mw::json::read<ffi::RealtimeDirectoryPayload>(state::live::directory_payload(folder));
  ASSERT_TRUE(read_folder);
  EXPECT_EQ(read_folder->name, "Work");
  EXPECT_EQ(read_folder->parent_id, "") << "an empty parent is sent as it is";

  const models::Tag tag{.id = "0190a0a0-0000-7000-8000-000000000004", .name = "urgent", .color = "#ff0000"};
  auto read_tag = mw::json::read<ffi::RealtimeTagPayload>(state::live::tag_payload(tag));
  ASSERT_TRUE(read_tag);
  EXPECT_EQ(read_tag->name, "urgent");
  EXPECT_EQ(read_tag->color, "#ff0000");
  EXPECT_EQ(read_tag->description, std::nullopt);

  const services::realtime::NoteTagChange link{.note_id = "n", .tag_id = "t"};
  auto read_link = mw::json::read<ffi::RealtimeNoteTagPayload>(state::live::note_tag_payload(link));
  ASSERT_TRUE(read_link);
  EXPECT_EQ(read_link->note_id, "n");
  EXPECT_EQ(read_link->tag_id, "t");

  EXPECT_EQ(Json::parse(state::live::deletion_payload("0190a0a0-0000-7000-8000-000000000005")),
            Json({{"id", "0190a0a0-0000-7000-8000-000000000005"}}));
}

}  // namespace
}  // namespace mw::test
