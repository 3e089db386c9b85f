#pragma once

// The one UTF-8 decoder: code points, character boundaries and
// well-formedness of byte texts. Every room that reads UTF-8 below the
// level of whole-text ICU calls goes through here; it depends on nothing
// but ICU, so the error room can use it too.
//
// Decoding follows ICU's U8_NEXT: an ill-formed sequence is one code point
// of negative value covering its maximal subpart (the bytes one U+FFFD
// replaces; 1 to 3 of them), a well-formed one covers 1 to 4 bytes. Only
// the at most four bytes at the position are read, so texts of any length
// are safe. Boundaries are byte tests: a position is a boundary when the
// byte there is no continuation byte (10xxxxxx).
//
// Pure functions over the caller's bytes: nothing allocates, any thread may
// call them at once.

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace mw::utf8 {

// The byte order mark a UTF-8 text may begin with.
inline constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// One decoded code point of a text.
struct CodePoint {
  std::int32_t value = 0;  // the code point, or negative for an ill-formed sequence
  std::size_t offset = 0;  // its first byte in the text
  std::size_t size = 0;    // its bytes, at least 1

  [[nodiscard]] bool well_formed() const noexcept { return value >= 0; }
  [[nodiscard]] std::size_t end() const noexcept { return offset + size; }
};

// The code point that starts at byte `at`; `at` < text.size(). Inline:
// the JSON writer and the checks of whole note texts call it per character.
[[nodiscard]] inline CodePoint decode(std::string_view text, std::size_t at) noexcept {
  // ICU indexes with 32 bits; a window of at most four bytes (the longest
  // sequence) keeps that safe whatever the text's length.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at);
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - at));
  std::int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  return {c, at, static_cast<std::size_t>(i)};
}

// The UTF-8 bytes of one code point; none for a surrogate or a value above
// U+10FFFF.
struct Encoded {
  std::array<char, 4> bytes{};
  std::size_t size = 0;

  [[nodiscard]] std::string_view view() const noexcept { return {bytes.data(), size}; }
};

[[nodiscard]] inline Encoded encode(char32_t c) noexcept {
  Encoded encoded;
  std::int32_t length = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<std::uint8_t*>(encoded.bytes.data()), length, 4, static_cast<UChar32>(c), error);
  if (!error) encoded.size = static_cast<std::size_t>(length);
  return encoded;
}

// `c`'s bytes after `out`; nothing for a value that is no scalar value.
inline void append(std::string& out, char32_t c) { out += encode(c).view(); }

// The code point that ends at byte `end`, read backwards (ICU's U8_PREV);
// 0 < `end` <= text.size().
[[nodiscard]] CodePoint decode_before(std::string_view text, std::size_t end) noexcept;

// Whether `text` is well-formed UTF-8: no stray, overlong or truncated
// sequences, no encoded surrogates, nothing above U+10FFFF.
[[nodiscard]] bool is_well_formed(std::string_view text) noexcept;

[[nodiscard]] constexpr bool is_continuation(char byte) noexcept {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Whether cutting `text` at `at` splits no sequence: `at` is its end, or
// the byte there is no continuation byte. False past the end.
[[nodiscard]] constexpr bool is_boundary(std::string_view text, std::size_t at) noexcept {
  return at <= text.size() && (at == text.size() || !is_continuation(text[at]));
}

// The nearest boundary at or before `at` (<= text.size()): back over
// continuation bytes, stopping at 0.
[[nodiscard]] std::size_t boundary_at_or_before(std::string_view text, std::size_t at) noexcept;

// The nearest boundary at or after `at` (<= text.size()): on over
// continuation bytes, stopping at the end.
[[nodiscard]] std::size_t boundary_at_or_after(std::string_view text, std::size_t at) noexcept;

// The first `count` characters (Unicode scalar values; an ill-formed
// sequence counts as the one character that replaces it) of `text`, or all
// of it when it holds fewer: for previews of texts in messages.
[[nodiscard]] std::string_view first_characters(std::string_view text, std::size_t count) noexcept;

// How much of `text`, read so far from a stream, can be checked now: all of
// it, or up to the lead byte of a last sequence that its lead byte says is
// longer than the bytes that follow it (the rest comes with the next read).
[[nodiscard]] std::size_t complete_prefix(std::string_view text) noexcept;

// `text` with each ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string replace_ill_formed(std::string_view text);

// Full Unicode lower-casing of `text` (root locale: "Ä" to "ä", "İ" to "i̇"),
// an ill-formed sequence becoming U+FFFD; none only when ICU fails.
[[nodiscard]] std::optional<std::string> to_lower(std::string_view text);
// As to_lower, with ASCII letters lower-cased alone when ICU fails.
[[nodiscard]] std::string lower_case(std::string_view text);

// The code points of a text in order, for range-for:
//   for (const utf8::CodePoint c : utf8::code_points(text)) ...
class CodePoints {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = CodePoint;
    using difference_type = std::ptrdiff_t;

    Iterator() = default;
    Iterator(std::string_view text, std::size_t at) noexcept : text_(text) { step_to(at); }

    [[nodiscard]] const CodePoint& operator*() const noexcept { return current_; }
    [[nodiscard]] const CodePoint* operator->() const noexcept { return &current_; }
    Iterator& operator++() noexcept {
      step_to(current_.end());
      return *this;
    }
    Iterator operator++(int) noexcept {
      Iterator before = *this;
      ++*this;
      return before;
    }
    [[nodiscard]] bool operator==(const Iterator& other) const noexcept {
      return current_.offset == other.current_.offset;
    }

   private:
    void step_to(std::size_t at) noexcept {
      current_ = at < text_.size() ? decode(text_, at) : CodePoint{.offset = at};
    }

    std::string_view text_;
    CodePoint current_;
  };

  explicit CodePoints(std::string_view text) noexcept : text_(text) {}
  [[nodiscard]] Iterator begin() const noexcept { return {text_, 0}; }
  [[nodiscard]] Iterator end() const noexcept { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

[[nodiscard]] inline CodePoints code_points(std::string_view text) noexcept { return CodePoints(text); }

}  // namespace mw::utf8
