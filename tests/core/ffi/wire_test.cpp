/*
 * Pins the bytes that WireWriter produces and the input that WireReader turns down. Golden cases
 * compare written bytes with fixed hex, a round trip hands one writer's output to a reader, and
 * refusal cases feed malformed bytes and compare the reason word for word. Numbers are written
 * high byte first, and texts and sequences start with a four-byte length or count. The bytes carry
 * no field names or types, so values must be read in the order they were written, and finish then
 * confirms that none are left.
 */
#include "core/ffi/wire.hpp"

#include "tests/core/ffi/bytes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace mw::ffi {
namespace {

using test::from_hex;
using test::hex_of;

// Gives the member call the shape that write_sequence and write_optional expect of an element
// writer. Writing a text can fail, so its result is passed on.
WireResult write_text(WireWriter& w, const std::string& s) { return w.text(s); }
// Writing an integer yields no result to pass on, so success is reported here.
WireResult write_i64(WireWriter& w, const std::int64_t& v) {
  w.i64(v);
  return {};
}

struct Golden {
  const char* name;
  // Returns void because the cases use ASSERT_TRUE inside it, which needs a void function.
  std::function<void(WireWriter&)> write;
  const char* bytes;
};

TEST(Wire, ValuesWriteTheBoundarysBytes) {
  // An absent optional is the single byte 00; a present one is 01 followed by the value, nine
  // bytes for an int64. An empty text and an empty sequence look alike, four zero bytes, so only
  // the reader's expectation tells them apart.
  const std::vector<Golden> cases = {
      {"abc in a record", [](WireWriter& w) { ASSERT_TRUE(w.text("abc")); }, "00 00 00 03 61 62 63"},
      {"empty text", [](WireWriter& w) { ASSERT_TRUE(w.text("")); }, "00 00 00 00"},
      {"absent optional",
       [](WireWriter& w) { ASSERT_TRUE(write_optional(w, std::optional<std::int64_t>(), write_i64)); }, "00"},
      {"optional int64 5",
       [](WireWriter& w) { ASSERT_TRUE(write_optional(w, std::optional<std::int64_t>(5), write_i64)); },
       "01 00 00 00 00 00 00 00 05"},
      {"empty sequence",
       [](WireWriter& w) { ASSERT_TRUE(write_sequence(w, std::vector<std::string>(), write_text)); },
       "00 00 00 00"},
      {"float64 1.0", [](WireWriter& w) { w.f64(1.0); }, "3F F0 00 00 00 00 00 00"},
      {"uint64 2^63", [](WireWriter& w) { w.u64(std::uint64_t{1} << 63); }, "80 00 00 00 00 00 00 00"},
      {"int32 -2", [](WireWriter& w) { w.i32(-2); }, "FF FF FF FE"},
      {"uint16 and flags", [](WireWriter& w) {
         // Two bytes and two flags of one byte each, with no padding between them: 12 34 01 00.
         w.u16(0x1234);
         w.flag(true);
         w.flag(false);
       }, "12 34 01 00"},
      {"second case with a one-letter text",
       [](WireWriter& w) {
         w.case_index(3);
         ASSERT_TRUE(w.text("a"));
       },
       "00 00 00 03 00 00 00 01 61"},
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.name);
    WireWriter writer;
    c.write(writer);
    EXPECT_EQ(hex_of(writer.bytes()), c.bytes);
  }
}

TEST(Wire, WhatIsWrittenReadsBackBitForBit) {
  WireWriter writer;
  // A NaN never equals itself, so it is compared by its bits below. The low bits 1234 show that
  // this very pattern survives, not just some NaN.
  const double nan = std::bit_cast<double>(std::uint64_t{0x7FF8'0000'0000'1234});
  writer.f64(nan);
  writer.f64(-std::numeric_limits<double>::infinity());
  writer.u64(std::numeric_limits<std::uint64_t>::max());
  writer.i64(std::numeric_limits<std::int64_t>::min());
  ASSERT_TRUE(writer.text("zoë ✓"));
  ASSERT_TRUE(write_sequence(writer, std::vector<std::string>{"a", "", "b"}, write_text));
  ASSERT_TRUE(write_optional(writer, std::optional<std::int64_t>(-1), write_i64));

  WireReader reader(writer.bytes());
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*reader.f64()), std::uint64_t{0x7FF8'0000'0000'1234});
  EXPECT_EQ(*reader.f64(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(*reader.u64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(*reader.i64(), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(*reader.text(), "zoë ✓");
  EXPECT_EQ(*read_sequence<std::string>(reader, [](WireReader& r) { return r.text(); }),
            (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(*read_optional<std::int64_t>(reader, [](WireReader& r) { return r.i64(); }), std::optional<std::int64_t>(-1));
  EXPECT_TRUE(reader.finish());
}

struct Refusal {
  const char* name;
  const char* bytes;
  std::function<WireResult(WireReader&)> read;
  const char* reason;
};

// Drops the value and keeps the error, so reads of different types fit the one signature in
// Refusal.
template <class T>
WireResult as_result(const WireRead<T>& read) {
  if (read) return {};
  return std::unexpected(read.error());
}

TEST(Wire, TheReaderRefusesWhatTheBoundaryNeverSends) {
  // Lengths are signed, so FF FF FF FF is refused as -1. The count 7F FF FF FF is refused against
  // the one byte that follows, before any element is read. C3 opens a two-byte character that 28
  // cannot continue.
  const std::vector<Refusal> cases = {
      {"flag 2", "02", [](WireReader& r) { return as_result(r.flag()); }, "unexpected byte for Boolean"},
      {"tag 2", "02 00", [](WireReader& r) { return as_result(r.present()); }, "unexpected tag byte for Option"},
      {"one byte left over", "00 00 00 01 61 00",
       [](WireReader& r) {
         // The text takes five of the six bytes and succeeds; the refusal comes from finish alone.
         auto text = r.text();
         EXPECT_EQ(*text, "a");
         return r.finish();
       },
       "junk data left in buffer after lifting (count: 1)"},
      {"length past the end", "00 00 00 05 61 62", [](WireReader& r) { return as_result(r.text()); },
       "not enough bytes in buffer (need 5, 2 left)"},
      {"int64 short by a byte", "00 00 00 00 00 00 00", [](WireReader& r) { return as_result(r.i64()); },
       "not enough bytes in buffer (need 8, 7 left)"},
      {"negative length", "FF FF FF FF", [](WireReader& r) { return as_result(r.text()); },
       "negative string length -1"},
      {"text not UTF-8", "00 00 00 02 C3 28", [](WireReader& r) { return as_result(r.text()); },
       "string is not valid UTF-8"},
      {"count beyond the bytes", "7F FF FF FF 00",
       [](WireReader& r) { return as_result(read_sequence<std::string>(r, [](WireReader& x) { return x.text(); })); },
       "sequence of 2147483647 elements in 1 bytes"},
      {"case 0", "00 00 00 00", [](WireReader& r) { return as_result(r.case_index(3)); }, "invalid enum value: 0"},
      {"case past the last", "00 00 00 04", [](WireReader& r) { return as_result(r.case_index(3)); },
       "invalid enum value: 4"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = from_hex(c.bytes);
    WireReader reader(bytes);
    const WireResult read = c.read(reader);
    // Must stop the case here: asking a successful result for its error is undefined.
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), c.reason);
  }
}

TEST(Wire, ARefusedReadLeavesTheOffsetWhereItWas) {
  // The prefix asks for nine bytes where two follow.
  const std::string bytes = from_hex("00 00 00 09 61 02");
  WireReader reader(bytes);
  EXPECT_FALSE(reader.text());
  // The length prefix was read, the text was not.
  EXPECT_EQ(reader.remaining(), 2U);
}

}  // namespace
}  // namespace mw::ffi
