// What the core's realtime processing is handed for a change from another
// device: a note's row as the feed received it, with its own flags (a
// sealed note stays sealed), read back by the core's own reader; a folder,
// a label or a link written with the core's records; a deletion as its id
// alone.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "core/data/json/json.hpp"
#include "core/ffi/payloads.hpp"
#include "core/platform/clock.hpp"
#include "desktop/services/realtime/realtime_records.hpp"
#include "desktop/state/live/payloads.hpp"

namespace mw::test {
namespace {

using Json = nlohmann::json;

// A sealed note's row as the notes feed receives it.
Json sealed_row() {
  return Json{{"id", "0190a0a0-0000-7000-8000-000000000001"},
              {"directory_id", "0190a0a0-0000-7000-8000-000000000002"},
              {"name", "Plan"},
              {"alias", "The plan"},
              {"content", "MWENC1:sealed"},
              {"created_at", "2026-03-01T00:00:00Z"},
              {"updated_at", "2026-03-04T05:06:07.008Z"},
              {"version_number", 7},
              {"is_encrypted", true},
              {"is_pinned", true},
              {"sync", true},
              {"last_device_id", "0190A0A0-0000-7000-8000-0000000000AA"},
              {"deleted_at", "2026-03-04T05:06:07.008Z"}};
}

// The row the core is handed: the feed's, as received.
ffi::RealtimeNotePayload handed_over(const Json& row) {
  const platform::Clock& clock = platform::boot_time_clock();
  auto change = services::realtime::note_row_change(row, clock);
  EXPECT_TRUE(change) << row.dump();
  auto read = mw::json::read<ffi::RealtimeNotePayload>(change ? change->row : std::string());
  EXPECT_TRUE(read) << (change ? change->row : std::string());
  return read ? *read : ffi::RealtimeNotePayload{};
}

TEST(RealtimePayloads, ANoteCarriesTheRowsFlagsAndItsSealedTextAsTheCloudKeepsThem) {
  const ffi::RealtimeNotePayload read = handed_over(sealed_row());
  EXPECT_EQ(read.id, "0190a0a0-0000-7000-8000-000000000001");
  EXPECT_EQ(read.name, "Plan");
  EXPECT_EQ(read.alias.value, "The plan");
  EXPECT_EQ(read.directory_id, "0190a0a0-0000-7000-8000-000000000002");
  EXPECT_EQ(read.version_number, 7);
  EXPECT_EQ(read.content, "MWENC1:sealed");
  EXPECT_TRUE(read.is_encrypted) << "a sealed note is never sent as plain text";
  EXPECT_EQ(read.is_pinned, true);
  EXPECT_TRUE(read.sync);
  EXPECT_EQ(read.last_device_id, "0190A0A0-0000-7000-8000-0000000000AA");
  EXPECT_EQ(read.deleted_at, "2026-03-04T05:06:07.008Z");
}

TEST(RealtimePayloads, ANoteWhoseTextCouldNotBeReadCarriesNone) {
  Json row = sealed_row();
  row.erase("content");
  row["alias"] = nullptr;
  row["deleted_at"] = nullptr;
  row["sync"] = false;
  const ffi::RealtimeNotePayload read = handed_over(row);
  EXPECT_EQ(read.content, std::nullopt) << "the core then asks the cloud for it";
  EXPECT_EQ(read.deleted_at, std::nullopt);
  EXPECT_FALSE(read.sync);
  // No alias in the cloud's row clears the local one: the key is there.
  EXPECT_TRUE(read.alias.sent && !read.alias.value);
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
