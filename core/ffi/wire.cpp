/*
 * Turns values into big-endian bytes and back. Numbers are written by one shift loop that appends
 * to the writer's string, and read by one bounds-checked loop that moves a shared offset forward,
 * so fields must be read in the order they were written. Lengths, counts and case indexes are
 * int32 reads themselves, checked before anything is built from them. A failure travels as the
 * error of the returned expected; the reader also keeps its kind in fault_, which a later
 * successful read does not clear.
 */
#include "core/ffi/wire.hpp"

#include <bit>

#include <fmt/format.h>

#include "core/security/validation.hpp"
#include "core/text/utf8.hpp"

namespace mw::ffi {
namespace {

// The read bits as `T` (libstdc++ 12's expected has no transform).
template <class T, class Convert>
WireRead<T> as(WireRead<std::uint64_t> bits, Convert convert) {
  // An error passes through without a call to `convert`, and the fault kind big_endian recorded
  // stands.
  if (!bits) return std::unexpected(std::move(bits.error()));
  return convert(*bits);
}

}  // namespace

// Const, with fault_ mutable, because finish() is const and has a fault to record too. The offset
// is left wherever the failing read had brought it.
std::unexpected<std::string> WireReader::refuse(WireFault fault, std::string reason) const {
  fault_ = fault;
  return std::unexpected(std::move(reason));
}

// Highest byte first: for width 2 the shifts are 8 and then 0, so 0x0102 is appended as 01 02.
// Bits above `width` bytes are dropped.
void WireWriter::big_endian(std::uint64_t value, int width) {
  for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
    bytes_.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

void WireWriter::flag(bool value) { bytes_.push_back(value ? '\1' : '\0'); }
void WireWriter::u8(std::uint8_t value) { big_endian(value, 1); }
void WireWriter::u16(std::uint16_t value) { big_endian(value, 2); }
// The cast keeps the two's complement pattern: -1 becomes 0xFFFFFFFF and goes out as four FF
// bytes.
void WireWriter::i32(std::int32_t value) { big_endian(static_cast<std::uint32_t>(value), 4); }
void WireWriter::u32(std::uint32_t value) { big_endian(value, 4); }
void WireWriter::i64(std::int64_t value) { big_endian(static_cast<std::uint64_t>(value), 8); }
void WireWriter::u64(std::uint64_t value) { big_endian(value, 8); }
void WireWriter::f64(double value) { big_endian(std::bit_cast<std::uint64_t>(value), 8); }

WireResult WireWriter::count(std::size_t elements) {
  // Checked before the narrowing cast and before any append, so a refused count leaves bytes_ as
  // it was.
  if (elements > wire_length_limit) return std::unexpected(fmt::format("{} elements do not fit an int32 count", elements));
  i32(static_cast<std::int32_t>(elements));
  return {};
}

WireResult WireWriter::text(std::string_view value) {
  if (value.size() > wire_length_limit) {
    return std::unexpected(fmt::format("a text of {} bytes does not fit an int32 length", value.size()));
  }
  i32(static_cast<std::int32_t>(value.size()));
  bytes_.append(value);
  return {};
}

WireRead<std::uint64_t> WireReader::big_endian(int width) {
  const auto needed = static_cast<std::size_t>(width);
  // Tested before a byte is taken, so a short number leaves offset_ where it was.
  if (remaining() < needed) {
    return refuse(WireFault::short_buffer,
                  fmt::format("not enough bytes in buffer (need {}, {} left)", needed, remaining()));
  }
  std::uint64_t value = 0;
  // Earlier bytes move up by eight bits at each step: 01 02 gives 1, then 0x100 | 2 = 258.
  for (std::size_t i = 0; i < needed; ++i) value = (value << 8) | bytes_[offset_ + i];
  offset_ += needed;
  return value;
}

WireRead<bool> WireReader::flag() {
  auto byte = big_endian(1);
  if (!byte) return std::unexpected(std::move(byte.error()));
  if (rules_ == WireRules::application) return *byte != 0;
  if (*byte > 1) return refuse(WireFault::bad_flag, "unexpected byte for Boolean");
  return *byte == 1;
}

// Unlike flag(), this does not look at rules_: a tag of 2 is refused under both, since the tag
// decides whether the next bytes are a value at all.
WireRead<bool> WireReader::present() {
  auto byte = big_endian(1);
  if (!byte) return std::unexpected(std::move(byte.error()));
  if (*byte > 1) return refuse(WireFault::bad_tag, "unexpected tag byte for Option");
  return *byte == 1;
}

WireRead<std::uint8_t> WireReader::u8() {
  return as<std::uint8_t>(big_endian(1), [](std::uint64_t v) { return static_cast<std::uint8_t>(v); });
}
WireRead<std::uint16_t> WireReader::u16() {
  return as<std::uint16_t>(big_endian(2), [](std::uint64_t v) { return static_cast<std::uint16_t>(v); });
}
WireRead<std::int32_t> WireReader::i32() {
  return as<std::int32_t>(big_endian(4), [](std::uint64_t v) { return std::bit_cast<std::int32_t>(static_cast<std::uint32_t>(v)); });
}
WireRead<std::uint32_t> WireReader::u32() {
  return as<std::uint32_t>(big_endian(4), [](std::uint64_t v) { return static_cast<std::uint32_t>(v); });
}
WireRead<std::int64_t> WireReader::i64() {
  return as<std::int64_t>(big_endian(8), [](std::uint64_t v) { return std::bit_cast<std::int64_t>(v); });
}
WireRead<std::uint64_t> WireReader::u64() { return big_endian(8); }
WireRead<double> WireReader::f64() {
  return as<double>(big_endian(8), [](std::uint64_t v) { return std::bit_cast<double>(v); });
}

WireRead<std::string> WireReader::text() {
  auto length = i32();
  if (!length) return std::unexpected(std::move(length.error()));
  // Has to precede the cast to size_t, where -1 would turn into the largest size.
  if (*length < 0) return refuse(WireFault::short_buffer, fmt::format("negative string length {}", *length));
  const auto size = static_cast<std::size_t>(*length);
  if (remaining() < size) {
    return refuse(WireFault::short_buffer, fmt::format("not enough bytes in buffer (need {}, {} left)", size, remaining()));
  }
  std::string value(reinterpret_cast<const char*>(bytes_.data() + offset_), size);
  if (!security::is_well_formed_utf8(value)) {
    if (rules_ == WireRules::core) return refuse(WireFault::bad_text, "string is not valid UTF-8");
    value = utf8::replace_ill_formed(value);
  }
  // Moves by the length on the wire, not by value.size(), which a replacement can change: a lone
  // FF byte becomes the three bytes of U+FFFD.
  offset_ += size;
  return value;
}

WireRead<std::size_t> WireReader::count() {
  auto elements = i32();
  if (!elements) return std::unexpected(std::move(elements.error()));
  if (*elements < 0) return refuse(WireFault::short_buffer, fmt::format("negative sequence length {}", *elements));
  const auto size = static_cast<std::size_t>(*elements);
  // With 3 bytes left a count of 4 is refused, while 3 passes even if the elements prove longer;
  // their own reads then run short.
  if (size > remaining()) {
    return refuse(WireFault::short_buffer, fmt::format("sequence of {} elements in {} bytes", size, remaining()));
  }
  return size;
}

WireRead<std::int32_t> WireReader::case_index(std::int32_t cases) { return case_index(cases, {}); }

WireRead<std::int32_t> WireReader::case_index(std::int32_t cases, std::string_view type_name) {
  auto index = i32();
  if (!index) return std::unexpected(std::move(index.error()));
  // Indexes start at 1, so 0 is refused along with negatives: for 3 cases only 1, 2 and 3 pass.
  if (*index < 1 || *index > cases) {
    if (type_name.empty()) return refuse(WireFault::bad_case, fmt::format("invalid enum value: {}", *index));
    return refuse(WireFault::bad_case, fmt::format("Invalid {} enum value: {}", type_name, *index));
  }
  return *index;
}

// Meant as the last call on a reader: after 5 of 6 bytes are read it refuses with a count of 1.
WireResult WireReader::finish() const {
  if (remaining() != 0) {
    return refuse(WireFault::left_over, fmt::format("junk data left in buffer after lifting (count: {})", remaining()));
  }
  return {};
}

}  // namespace mw::ffi
