// The application's reading of the core's bytes: what it accepts that the
// core would refuse, what it refuses and as which binding error.

#include "desktop/bridge/values.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "desktop/bridge/converters.hpp"
#include "tests/core/ffi/bytes.hpp"

namespace mw::bridge {
namespace {

using test::from_hex;

// Feeds hand-written hex to the converters and checks what comes back: a value, or a refusal
// reduced to its BindingFault. This helper lets one table mix types, since every instantiation has
// the same signature, and an empty optional from it means the lift succeeded. Other tests give the
// same bytes to ffi::read_whole to show where the two readers part, or lower a lifted value again
// to see which bytes it is written as. The last test leaves the bytes aside and pins the texts of
// the errors themselves.
template <class T>
std::optional<BindingFault> fault_lifting(std::string_view hex) {
  auto lifted = Converter<T>::lift(from_hex(hex));
  if (lifted) return std::nullopt;
  return lifted.error().fault();
}

// A tag with the id "a": an empty name, an empty description and colour, no icon.
const std::string tag_hex = "00 00 00 01 61 00 00 00 00 01 00 00 00 00 01 00 00 00 00 00";

TEST(BridgeValues, RefusalsComeOutAsTheirBindingErrors) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, because the lifted type appears only in the template
    // argument and not in the signature.
    std::optional<BindingFault> (*lift)(std::string_view);
    std::string hex;
    std::optional<BindingFault> fault;
  };
  // The tag is 20 bytes, so an added 00 is left over after a complete read, while cutting the last
  // three characters removes a space and the byte saying there is no icon. FF FF FF FF is -1 as a
  // signed length, and 7F FF FF FF announces 2147483647 elements with one byte behind it. Enum
  // indices start at 1, so 0 is refused as well as n + 1. In the cut payload, index 2 is accepted
  // first and its payload then runs out after two bytes, hence an overflow and not an enum fault.
  const std::vector<Case> cases = {
      {"a whole tag", fault_lifting<ffi::FfiTag>, tag_hex, std::nullopt},
      {"one byte extra", fault_lifting<ffi::FfiTag>, tag_hex + " 00", BindingFault::incompleteData},
      {"one byte short", fault_lifting<ffi::FfiTag>, tag_hex.substr(0, tag_hex.size() - 3),
       BindingFault::bufferOverflow},
      {"a text running past the end", fault_lifting<std::string>, "00 00 00 05 61 62", BindingFault::bufferOverflow},
      {"a negative text length", fault_lifting<std::string>, "FF FF FF FF", BindingFault::bufferOverflow},
      {"a count larger than the bytes", fault_lifting<std::vector<std::string>>, "7F FF FF FF 00",
       BindingFault::bufferOverflow},
      {"optional tag 2", fault_lifting<std::optional<std::string>>, "02 00 00 00 00",
       BindingFault::unexpectedOptionalTag},
      {"enum index 0", fault_lifting<ffi::FfiNoteOrigin>, "00 00 00 00", BindingFault::unexpectedEnumCase},
      {"enum index n + 1", fault_lifting<ffi::FfiNoteOrigin>, "00 00 00 04", BindingFault::unexpectedEnumCase},
      {"a negative enum index", fault_lifting<ffi::FfiNoteOrigin>, "FF FF FF FF", BindingFault::unexpectedEnumCase},
      {"a payload enum index n + 1", fault_lifting<ffi::FfiMirrorPathStatus>, "00 00 00 04",
       BindingFault::unexpectedEnumCase},
      {"a payload cut short", fault_lifting<ffi::FfiMirrorPathStatus>, "00 00 00 02 00 00",
       BindingFault::bufferOverflow},
      {"five cases: index 6", fault_lifting<ffi::FfiAppPlatform>, "00 00 00 06", BindingFault::unexpectedEnumCase},
  };
  // Comparing optionals covers both outcomes: a lift that wrongly succeeds gives nullopt, which
  // equals no fault.
  for (const Case& c : cases) EXPECT_EQ(c.lift(c.hex), c.fault) << c.what;
}

TEST(BridgeValues, TheFiveCaseEnumerationReadsEachCase) {
  // The order here is the wire order: MacOs is 1 and Tui is 5.
  const ffi::FfiAppPlatform expected[] = {ffi::FfiAppPlatform::MacOs, ffi::FfiAppPlatform::Ios,
                                          ffi::FfiAppPlatform::Linux, ffi::FfiAppPlatform::Windows,
                                          ffi::FfiAppPlatform::Tui};
  for (int index = 1; index <= 5; ++index) {
    // Appending the number works for one digit only: 3 gives "00 00 00 03", but 10 would give
    // three digits in the last byte.
    const std::string bytes = from_hex("00 00 00 0" + std::to_string(index));
    auto lifted = Converter<ffi::FfiAppPlatform>::lift(bytes);
    ASSERT_TRUE(lifted) << index;
    EXPECT_EQ(*lifted, expected[index - 1]);
    EXPECT_EQ(*Converter<ffi::FfiAppPlatform>::lower(*lifted), bytes);
  }
}

TEST(BridgeValues, AnyFlagByteButZeroIsTrueWhereTheCoreRefusesIt) {
  const std::string two = from_hex("02");
  // Comparing with a Lifted checks success and value together, so a refused byte fails here
  // without being dereferenced.
  EXPECT_EQ(Converter<bool>::lift(two), Lifted<bool>(true));
  EXPECT_EQ(Converter<bool>::lift(from_hex("00")), Lifted<bool>(false));
  EXPECT_FALSE(ffi::read_whole<bool>(two));
  // And inside a record: the import options' three flags.
  auto options = Converter<ffi::FfiImportOptions>::lift(from_hex("02 FF 00 00 00 00 01"));
  // The seven bytes are three flags, 02, FF and 00, followed by the four-byte index 1 of the
  // tracking method.
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->convert_wiki_links);
  EXPECT_TRUE(options->preserve_structure);
  EXPECT_FALSE(options->in_place);
  // Written back, a flag is 0 or 1 again.
  EXPECT_EQ(test::hex_of(*Converter<ffi::FfiImportOptions>::lower(*options)), "01 01 00 00 00 00 01");
}

TEST(BridgeValues, IllFormedTextIsReplacedNotRefused) {
  // FF can't occur in UTF-8. It becomes U+FFFD, three bytes long, so the three bytes read come out
  // as five.
  auto lifted = Converter<std::string>::lift(from_hex("00 00 00 03 61 FF 62"));
  ASSERT_TRUE(lifted);
  // The literal is split because b is a hex digit: written together, it would be taken into the
  // \xBD escape.
  EXPECT_EQ(*lifted, "a\xEF\xBF\xBD" "b");
  EXPECT_FALSE(ffi::read_whole<std::string>(from_hex("00 00 00 03 61 FF 62")));
  // The same replacement holds for text without a length prefix, here with the bad byte at the
  // very end.
  EXPECT_EQ(lift_text("a\xFF"), "a\xEF\xBF\xBD");
}

TEST(BridgeValues, WholeTextsCrossWithoutALength) {
  EXPECT_EQ(lift_text(""), "");
  EXPECT_EQ(lift_text("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_TRUE(check_whole_text("abc"));
}

TEST(BridgeValues, UnsignedSixtyFourBitValuesStayUnsigned) {
  // 2^63 + 1 doesn't fit a signed 64-bit integer, and its lowest bit would be lost in a double, so
  // either detour would show in the bytes.
  const std::uint64_t big = (std::uint64_t{1} << 63) + 1;
  auto lowered = Converter<std::uint64_t>::lower(big);
  ASSERT_TRUE(lowered);
  EXPECT_EQ(test::hex_of(*lowered), "80 00 00 00 00 00 00 01");
  EXPECT_EQ(Converter<std::uint64_t>::lift(*lowered), Lifted<std::uint64_t>(big));
  // All 64 bits set, the value a signed reading would turn into -1.
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(Converter<std::uint64_t>::lift(*Converter<std::uint64_t>::lower(top)), Lifted<std::uint64_t>(top));
}

TEST(BridgeValues, BindingErrorsDescribeThemselvesWithFixedTexts) {
  EXPECT_EQ(BindingInternalError(BindingFault::bufferOverflow).description(),
            "Reading the requested value would read past the end of the buffer");
  EXPECT_EQ(BindingInternalError(BindingFault::incompleteData).description(),
            "The buffer still has data after lifting its containing value");
  EXPECT_EQ(BindingInternalError(BindingFault::unexpectedOptionalTag).description(),
            "Unexpected optional tag; should be 0 or 1");
  EXPECT_EQ(BindingInternalError(BindingFault::unexpectedEnumCase).description(),
            "Raw enum value doesn't match any cases");
  EXPECT_EQ(BindingInternalError(BindingFault::unexpectedNullPointer).description(), "Raw pointer value was null");
  EXPECT_EQ(BindingInternalError(BindingFault::unexpectedCallError).description(),
            "CALL_ERROR but no errorClass specified");
  EXPECT_EQ(BindingInternalError(BindingFault::unexpectedStaleHandle).description(),
            "The object in the handle map has been dropped already");
  // Only two words are looked for, so the rest of this text can change without failing the test.
  EXPECT_NE(BindingInternalError(BindingFault::unexpectedCallStatusCode).description().find("status code"),
            std::string::npos);
  // Only a panic passes the core's own text.
  EXPECT_EQ(BindingInternalError::core_panic("index out of range at notes.rs").description(),
            "index out of range at notes.rs");
  // message() is separate from description(): it stays empty even for a fault that describes
  // itself.
  EXPECT_EQ(BindingInternalError(BindingFault::bufferOverflow).message(), "");
}

}  // namespace
}  // namespace mw::bridge
