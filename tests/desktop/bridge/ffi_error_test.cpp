// The core's error as the application reads it from a failed call's error
// buffer.

#include "desktop/bridge/ffi_error.hpp"

#include <gtest/gtest.h>

#include "tests/core/ffi/bytes.hpp"

namespace mw::bridge {
namespace {

using ffi::FfiError;
using ffi::FfiErrorKind;
using test::from_hex;

// The buffer starts with a four-byte big-endian case number, followed for some cases by a message
// written as a four-byte length and its bytes.
TEST(BridgeFfiError, ReadsEachCaseWithItsMessageWhereItHasOne) {
  // 0x0C is 12, a case without a message, so these four bytes are the whole buffer and the
  // description ends at the case's name.
  auto locked = FfiConverterTypeFFIError::lift(from_hex("00 00 00 0C"));
  ASSERT_TRUE(locked);
  EXPECT_EQ(locked->kind, FfiErrorKind::DaemonAlreadyRunning);
  EXPECT_EQ(description(*locked), "FfiError.DaemonAlreadyRunning");

  // Case 4, then length 4, then 62 75 73 79, which spells "busy"; the description adds the message
  // in quotes.
  auto database = FfiConverterTypeFFIError::lift(from_hex("00 00 00 04 00 00 00 04 62 75 73 79"));
  ASSERT_TRUE(database);
  EXPECT_EQ(*database, (FfiError{FfiErrorKind::DatabaseLocked, "busy"}));
  EXPECT_EQ(description(*database), "FfiError.DatabaseLocked(message: \"busy\")");

  // An empty message is a message.
  auto empty = FfiConverterTypeFFIError::lift(from_hex("00 00 00 02 00 00 00 00"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, (FfiError{FfiErrorKind::IoError, ""}));

  // A NotFound with no text still has to be lowered with a zero length, because the bare bytes 00
  // 00 00 01 are refused on reading.
  for (const FfiError& error :
       {FfiError{FfiErrorKind::NotFound, {}}, FfiError{FfiErrorKind::NotFound, "not found: n"},
        FfiError{FfiErrorKind::VaultLocked, {}}, FfiError{FfiErrorKind::NetworkError, "offline"}}) {
    auto lowered = FfiConverterTypeFFIError::lower(error);
    ASSERT_TRUE(lowered);
    EXPECT_EQ(FfiConverterTypeFFIError::lift(*lowered), Lifted<FfiError>(error));
  }
}

// Case numbers start at 1, so 0 is refused just as 13 is. Case 8 is complete after four bytes, and
// the byte left over gives incompleteData rather than bufferOverflow.
TEST(BridgeFfiError, BrokenErrorBuffersAreBindingErrors) {
  const struct {
    const char* hex;
    BindingFault fault;
  } cases[] = {
      {"00 00 00 0D", BindingFault::unexpectedEnumCase},
      {"00 00 00 00", BindingFault::unexpectedEnumCase},
      {"FF FF FF FE", BindingFault::unexpectedEnumCase},
      {"00 00 00 02 00 00 00 05 61", BindingFault::bufferOverflow},  // cut inside the message
      {"00 00 00 02 00 00", BindingFault::bufferOverflow},           // cut inside its length
      {"00 00", BindingFault::bufferOverflow},
      {"00 00 00 01", BindingFault::bufferOverflow},  // NotFound without its message's length
      {"00 00 00 08 00", BindingFault::incompleteData},
  };
  for (const auto& c : cases) {
    auto lifted = FfiConverterTypeFFIError::lift(from_hex(c.hex));
    // Stops before error() is asked of a result that holds a value; the hex text names the failing
    // row.
    ASSERT_FALSE(lifted) << c.hex;
    EXPECT_EQ(lifted.error().fault(), c.fault) << c.hex;
  }
}

TEST(BridgeFfiError, EqualityAndHashingFollowTheCaseAndTheMessage) {
  const FfiError first{FfiErrorKind::IoError, "disk full"};
  const FfiError second{FfiErrorKind::IoError, "permission"};
  EXPECT_NE(first, second);
  EXPECT_NE(std::hash<FfiError>()(first), std::hash<FfiError>()(second));
  EXPECT_EQ((FfiError{FfiErrorKind::NotFound, {}}), (FfiError{FfiErrorKind::NotFound, {}}));
  // The same message under another case is another error.
  EXPECT_NE(first, (FfiError{FfiErrorKind::DatabaseError, "disk full"}));
  // A case without a message hashes as its number alone: 7 is fed and nothing stands in for the
  // missing text.
  Hasher expected;
  expected.number(7);
  EXPECT_EQ(hash_of(FfiError{FfiErrorKind::NotInitialized, {}}), expected.value());
  EXPECT_NE((FfiError{FfiErrorKind::NotFound, {}}), (FfiError{FfiErrorKind::NotFound, "not found: n"}));
}

}  // namespace
}  // namespace mw::bridge
