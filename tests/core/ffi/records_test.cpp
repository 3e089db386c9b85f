/*
 * Checks how FFI records are turned into bytes and read back. Sample values go through
 * write_whole, whose output is compared with fixed hex or searched for a byte pattern, and then
 * through read_whole, whose result must equal the value that went in. The expected bytes show the
 * format: big-endian integers, a four-byte length before a string, a presence byte before an
 * optional, and a four-byte case number before an enumeration's payload.
 */
#include "core/ffi/records.hpp"

#include <gtest/gtest.h>

#include "tests/core/ffi/bytes.hpp"

#include <fmt/format.h>

#include <string>

namespace mw::ffi {
namespace {

using test::hex_of;

// Optionals and flags stay unset here, so a test can add just what it needs. The -1 in sort_order
// makes the sign visible in the bytes.
FfiNote bare_note() {
  return FfiNote{.id = "n",
                 .directory_id = "d",
                 .name = "a",
                 .created_at = "",
                 .updated_at = "",
                 .version_number = 2,
                 .origin = FfiNoteOrigin::Discovered,
                 .sort_order = -1};
}

TEST(FfiRecords, ANoteWithEveryOptionalAbsentWritesItsFieldsInOrder) {
  const auto bytes = write_whole(bare_note());
  ASSERT_TRUE(bytes);
  // For example, "n" becomes the length 00 00 00 01 and then 6E, an empty string is four zero
  // bytes, and -1 is eight FF bytes.
  EXPECT_EQ(hex_of(*bytes),
            "00 00 00 01 6E "                 // id
            "00 00 00 01 64 "                 // directory_id
            "00 00 00 01 61 "                 // name
            "00 00 00 00 00 00 00 00 "        // created_at, updated_at
            "00 00 00 00 00 00 00 02 "        // version_number
            "00 "                             // alias absent
            "00 00 00 02 "                    // origin: Discovered
            "00 "                             // is_pinned
            "FF FF FF FF FF FF FF FF "        // sort_order
            "00 00 00 "                       // is_encrypted, encryption_version and last_device_id absent
            "00 00");                         // sync_enabled, content_hash absent
}

TEST(FfiRecords, ANoteWithEveryOptionalPresentReadsBackEqual) {
  FfiNote note = bare_note();
  note.alias = "al";
  note.is_pinned = true;
  note.is_encrypted = true;
  note.encryption_version = 5;
  note.last_device_id = "dev";
  note.sync_enabled = true;
  note.content_hash = "h";
  const auto bytes = write_whole(note);
  ASSERT_TRUE(bytes);
  // The length 9 must be given: the literal holds zero bytes, and without it the string would end
  // after the presence byte 01.
  EXPECT_NE(bytes->find(std::string("\x01\0\0\0\0\0\0\0\x05", 9)), std::string::npos) << "optional int64 5";
  const auto read = read_whole<FfiNote>(*bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, note);
}

TEST(FfiRecords, EnumerationsWithPayloadsTravelByCase) {
  const FfiTreeItem item{FfiTreeItem::Directory{FfiDirectory{.id = "r", .parent_id = "r", .name = "Notes"}}};
  const auto bytes = write_whole(item);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, 4), std::string("\0\0\0\x02", 4));
  EXPECT_EQ(*read_whole<FfiTreeItem>(*bytes), item);

  const FfiUpdateCheckResult up_to_date{FfiUpdateCheckResult::UpToDate{}};
  // A case without a payload is its number alone.
  EXPECT_EQ(hex_of(*write_whole(up_to_date)), "00 00 00 01");
  FfiAppRelease release{.id = "1", .version = "2.0.0", .platform = FfiAppPlatform::Linux, .arch = FfiAppArch::X8664};
  const FfiUpdateCheckResult yanked{FfiUpdateCheckResult::VersionYanked{release}};
  EXPECT_EQ(*read_whole<FfiUpdateCheckResult>(*write_whole(yanked)), yanked);
}

TEST(FfiRecords, AWholeValueMustFillItsBuffer) {
  auto bytes = *write_whole(bare_note());
  EXPECT_EQ(read_whole<FfiNote>(bytes + "x").error(), "junk data left in buffer after lifting (count: 1)");
  // The last byte is the absence mark of content_hash, so without it the record ends one field
  // early.
  bytes.pop_back();
  EXPECT_FALSE(read_whole<FfiNote>(bytes));
  EXPECT_EQ(read_whole<FfiNoteOrigin>(std::string("\0\0\0\x04", 4)).error(), "invalid enum value: 4");
}

}  // namespace
}  // namespace mw::ffi
