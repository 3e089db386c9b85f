#pragma once

// The byte form of every value that crosses the desktop application's
// boundary as a buffer: big-endian integers, no alignment, no tags or
// lengths beyond those below. A text is an int32 byte length and its UTF-8
// bytes; an optional a tag byte (0 absent, 1 present) and the value; a
// sequence an int32 count and its elements; a record its fields in order; an
// enumeration an int32 case index counted from 1 and that case's fields.
//
// The writer appends. The core's reader is strict, since what it reads comes
// from the other side of the boundary: a flag or a tag other than 0 and 1, a
// length past the end, a negative length, text that is not UTF-8 or bytes
// left after the value are all refused with the reason the boundary reports.
// The application reads the core's answers under its own rules: any flag
// byte but 0 is true, and ill-formed UTF-8 becomes U+FFFD; everything else
// is refused alike, and the reader names which kind of refusal it was.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mw::ffi {

// The most bytes a text, and the most elements a sequence, may have: their
// length crosses as an int32.
inline constexpr std::size_t wire_length_limit = 2'147'483'647;

// Why an argument's bytes do not read; the boundary puts it after
// "Failed to convert arg '<name>': ".
using WireResult = std::expected<void, std::string>;
template <class T>
using WireRead = std::expected<T, std::string>;

class WireWriter {
 public:
  void flag(bool value);
  void u8(std::uint8_t value);
  void u16(std::uint16_t value);
  void i32(std::int32_t value);
  void u32(std::uint32_t value);
  void i64(std::int64_t value);
  void u64(std::uint64_t value);
  void f64(double value);  // its bit pattern, NaN and infinities included
  // A text or sequence too long for its int32 length is refused rather than
  // written with a wrong one; the value being written is then dropped whole.
  [[nodiscard]] WireResult text(std::string_view value);
  [[nodiscard]] WireResult count(std::size_t elements);
  void case_index(std::int32_t index) { i32(index); }

  // The bytes a whole-value text argument or result is: no length prefix.
  void raw(std::string_view bytes) { bytes_.append(bytes); }

  [[nodiscard]] const std::string& bytes() const noexcept { return bytes_; }
  [[nodiscard]] std::string take() noexcept { return std::move(bytes_); }

 private:
  void big_endian(std::uint64_t value, int width);

  std::string bytes_;
};

enum class WireRules : std::uint8_t { core, application };

// What a refused read ran into.
enum class WireFault : std::uint8_t {
  none,
  short_buffer,  // fewer bytes than the value needs, or a negative length
  bad_flag,      // core rules only
  bad_tag,       // an optional's tag other than 0 and 1
  bad_case,      // a case index out of range
  bad_text,      // core rules only: not UTF-8
  left_over,     // bytes after a whole value
};

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> bytes, WireRules rules = WireRules::core) noexcept
      : bytes_(bytes), rules_(rules) {}
  explicit WireReader(std::string_view bytes, WireRules rules = WireRules::core) noexcept
      : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), rules_(rules) {}

  [[nodiscard]] WireRead<bool> flag();
  [[nodiscard]] WireRead<std::uint8_t> u8();
  [[nodiscard]] WireRead<std::uint16_t> u16();
  [[nodiscard]] WireRead<std::int32_t> i32();
  [[nodiscard]] WireRead<std::uint32_t> u32();
  [[nodiscard]] WireRead<std::int64_t> i64();
  [[nodiscard]] WireRead<std::uint64_t> u64();
  [[nodiscard]] WireRead<double> f64();
  [[nodiscard]] WireRead<std::string> text();
  // An optional's tag: whether a value follows.
  [[nodiscard]] WireRead<bool> present();
  // A sequence's element count, checked against the bytes that remain (each
  // element takes at least one), so a forged count reserves nothing.
  [[nodiscard]] WireRead<std::size_t> count();
  // An enumeration's case index, 1 to `cases`.
  [[nodiscard]] WireRead<std::int32_t> case_index(std::int32_t cases);
  // As above, an index out of range refused as "Invalid <type_name> enum
  // value: <n>" (empty: "invalid enum value: <n>").
  [[nodiscard]] WireRead<std::int32_t> case_index(std::int32_t cases, std::string_view type_name);

  // Every byte was read.
  [[nodiscard]] WireResult finish() const;

  [[nodiscard]] std::size_t remaining() const noexcept { return bytes_.size() - offset_; }
  // The kind of the last refusal; none while every read succeeded.
  [[nodiscard]] WireFault fault() const noexcept { return fault_; }

 private:
  [[nodiscard]] WireRead<std::uint64_t> big_endian(int width);
  [[nodiscard]] std::unexpected<std::string> refuse(WireFault fault, std::string reason) const;

  std::span<const std::uint8_t> bytes_;
  std::size_t offset_ = 0;
  WireRules rules_;
  mutable WireFault fault_ = WireFault::none;
};

// An optional and a sequence of anything with a reader and a writer.
template <class T, class Read>
WireRead<std::optional<T>> read_optional(WireReader& reader, Read read) {
  auto present = reader.present();
  if (!present) return std::unexpected(std::move(present.error()));
  if (!*present) return std::optional<T>();
  auto value = read(reader);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::optional<T>(std::move(*value));
}

template <class T, class Read>
WireRead<std::vector<T>> read_sequence(WireReader& reader, Read read) {
  auto count = reader.count();
  if (!count) return std::unexpected(std::move(count.error()));
  std::vector<T> values;
  values.reserve(*count);
  for (std::size_t i = 0; i < *count; ++i) {
    auto value = read(reader);
    if (!value) return std::unexpected(std::move(value.error()));
    values.push_back(std::move(*value));
  }
  return values;
}

template <class T, class Write>
WireResult write_optional(WireWriter& writer, const std::optional<T>& value, Write write) {
  writer.flag(value.has_value());
  if (!value) return {};
  return write(writer, *value);
}

template <class T, class Write>
WireResult write_sequence(WireWriter& writer, const std::vector<T>& values, Write write) {
  if (auto counted = writer.count(values.size()); !counted) return counted;
  for (const T& value : values) {
    if (auto written = write(writer, value); !written) return written;
  }
  return {};
}

}  // namespace mw::ffi
