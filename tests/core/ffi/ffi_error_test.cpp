/*
 * Checks how core errors become the error type that crosses the foreign-function boundary, and how
 * that type is printed and serialized. The first test runs a list of core errors against a map of
 * expected kinds, the second compares the enum with the case table for the other side. The last
 * two pin the display and debug texts and the exact wire bytes, which are then read back into an
 * equal error. The tests share nothing but constant data, so their order does not matter.
 */
#include "core/ffi/ffi_error.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/ffi/records.hpp"
#include "tests/core/error/every_error_kind.hpp"
#include "tests/core/ffi/bytes.hpp"

namespace mw::ffi {
namespace {

using test::hex_of;

// What the application is promised for each core kind it may meet; every
// kind not named here reaches it as a database error.
const std::map<std::string_view, FfiErrorKind> mapped = {
    {"NotFound", FfiErrorKind::NotFound},
    {"FileRead", FfiErrorKind::IoError},
    {"FileWrite", FfiErrorKind::IoError},
    {"Io", FfiErrorKind::IoError},
    {"DatabaseLocked", FfiErrorKind::DatabaseLocked},
    {"Encryption", FfiErrorKind::EncryptionError},
    {"DecryptionWrongKey", FfiErrorKind::EncryptionError},
    {"DecryptionCorrupted", FfiErrorKind::EncryptionError},
    {"Network", FfiErrorKind::NetworkError},
    {"Proxy", FfiErrorKind::NetworkError},
    {"Supabase", FfiErrorKind::NetworkError},
    {"InvalidState", FfiErrorKind::InvalidInput},
    {"Validation", FfiErrorKind::InvalidInput},
    {"InvalidPath", FfiErrorKind::InvalidInput},
    {"PermissionDenied", FfiErrorKind::PermissionDenied},
    {"VaultLocked", FfiErrorKind::VaultLocked},
    {"Daemon", FfiErrorKind::DaemonError},
    {"DaemonAlreadyRunning", FfiErrorKind::DaemonAlreadyRunning},
};

TEST(FfiError, EveryCoreKindBecomesItsVariantWithTheWholeDisplayText) {
  for (const test::KindCase& row : test::all_kinds()) {
    SCOPED_TRACE(std::string(row.name));
    const auto found = mapped.find(row.name);
    // A kind added to the core without an entry in the map passes here only while the conversion
    // also falls back to DatabaseError.
    const FfiErrorKind expected = found == mapped.end() ? FfiErrorKind::DatabaseError : found->second;
    const FfiError converted = FfiError::from(row.error);
    EXPECT_EQ(converted.kind, expected);
    EXPECT_EQ(converted.message, carries_message(expected) ? std::string(row.display) : std::string());
  }
}

// The table the other side of the boundary is generated from lists the
// error too; both must name the same cases in the same order.
TEST(FfiError, TheVariantsAreTheTablesCasesInOrder) {
  // Asserted rather than expected, because the loop indexes the table by kind and would run past
  // its end if it were shorter.
  ASSERT_EQ(ffi_error_cases.size(), static_cast<std::size_t>(ffi_error_kind_count));
  for (std::int32_t i = 0; i < ffi_error_kind_count; ++i) {
    // The cast relies on the kinds being numbered from 0 without gaps, so that a kind's value is
    // also its row in the table.
    const auto kind = static_cast<FfiErrorKind>(i);
    EXPECT_EQ(variant_name(kind), ffi_error_cases[i].first);
    EXPECT_EQ(carries_message(kind), ffi_error_cases[i].second) << ffi_error_cases[i].first;
  }
}

TEST(FfiError, DisplayAndDebugForms) {
  struct Case {
    FfiError error;
    const char* display;
    const char* debug;
  };
  // The boundary's prefix goes in front of the core's own text, so "empty name" gains two:
  // "validation error: " and then "Invalid input: ". With an empty message the display drops the
  // colon too, while debug still shows the empty field. Quotes and backslashes are escaped in
  // debug alone.
  const Case cases[] = {
      {FfiError::from(Error::validation("empty name")), "Invalid input: validation error: empty name",
       R"(InvalidInput { message: "validation error: empty name" })"},
      {FfiError::from(Error::not_found("note 7")), "Resource not found: not found: note 7",
       R"(NotFound { message: "not found: note 7" })"},
      {{FfiErrorKind::NotFound, {}}, "Resource not found", R"(NotFound { message: "" })"},
      {FfiError::from(Error::device_not_found("d-1")), "Database error: device not found: d-1",
       R"(DatabaseError { message: "device not found: d-1" })"},
      {FfiError::not_initialized(), "Backend not initialized", "NotInitialized"},
      {{FfiErrorKind::IoError, R"(say "hi" \ there)"},
       R"(I/O error: say "hi" \ there)",
       R"(IoError { message: "say \"hi\" \\ there" })"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.display(), c.display);
    EXPECT_EQ(c.error.debug(), c.debug);
  }
}

TEST(FfiError, WireBytesAndBack) {
  struct Case {
    FfiError error;
    const char* bytes;
  };
  // A variant number of four bytes, high byte first, is followed by the message's length in the
  // same form and its text. "not found: gone" has 15 bytes, hence 0F. An empty message still
  // writes a zero length, while a kind without a message ends after its number.
  const Case cases[] = {
      {FfiError::not_initialized(), "00 00 00 08"},
      {{FfiErrorKind::NotFound, {}}, "00 00 00 01 00 00 00 00"},
      {FfiError::from(Error::not_found("gone")),
       "00 00 00 01 00 00 00 0F 6E 6F 74 20 66 6F 75 6E 64 3A 20 67 6F 6E 65"},
      {{FfiErrorKind::IoError, "io error: x"}, "00 00 00 02 00 00 00 0B 69 6F 20 65 72 72 6F 72 3A 20 78"},
      {{FfiErrorKind::DaemonAlreadyRunning, {}}, "00 00 00 0C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.debug());
    WireWriter writer;
    ASSERT_TRUE(c.error.write(writer));
    EXPECT_EQ(hex_of(writer.bytes()), c.bytes);
    WireReader reader(writer.bytes());
    auto read = FfiError::read(reader);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, c.error);
    EXPECT_TRUE(reader.finish());
  }
  // The numbers 0 and 13 lie just outside the valid range, whose last is 12. The length 4 is given
  // explicitly because these strings begin with a NUL and would otherwise count as empty.
  for (const char* unknown : {"\0\0\0\0", "\0\0\0\x0D"}) {
    WireReader reader(std::string_view(unknown, 4));
    EXPECT_FALSE(FfiError::read(reader));
  }
}

}  // namespace
}  // namespace mw::ffi
