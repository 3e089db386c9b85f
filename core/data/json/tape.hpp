#pragma once

// A JSON text turned into a flat list of tokens in document order.
//
// Object keys stay in the order of the text and repeated keys are kept, so a
// reader sees every key; numbers keep their kind apart (non-negative integer,
// negative integer, other number). When the text is malformed the tape holds
// every token before the fault and records the fault, so a reader that walks
// the tape meets the data failures that come first in the text before the
// syntax failure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::json {

enum class TokenKind : std::uint8_t {
  Null,
  False,
  True,
  Unsigned,  // an integer from 0 to 2^64-1
  Signed,    // a negative integer from -2^63
  Float,     // any other number, -0 included
  String,
  Key,
  BeginObject,
  EndObject,
  BeginArray,
  EndArray,
};

struct Token {
  TokenKind kind = TokenKind::Null;
  // Byte offset just past the token in the source text (for a Begin token,
  // just past the bracket).
  std::size_t end = 0;
  // Begin tokens: index of the matching End token, or `npos` when the text
  // ended or failed inside the container. String and Key tokens: offset of
  // the unescaped text in the tape's string store.
  std::size_t link = 0;
  // String and Key tokens: length of the unescaped text.
  std::size_t length = 0;
  union {
    std::uint64_t u;
    std::int64_t i;
    double f;
  } number{0};

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

struct SyntaxFailure {
  std::string message;  // e.g. "EOF while parsing a value"
  std::size_t offset;   // bytes of the text that count as examined
};

// At most this many arrays and objects may be open at once.
inline constexpr int max_nesting = 127;

// Whether the texts of a tape may hold secrets. A `Wiped` tape keeps every
// unescaped text in one buffer sized up front (it never moves), and the
// parser's own scratch memory and that buffer are wiped before they are
// freed, so a secret read from the tape leaves no copy behind but those
// its reader makes. The source text stays the caller's to wipe.
enum class TapeMemory : bool { Plain, Wiped };

// Whether the caller has found the whole text to be well-formed UTF-8
// (utf8::is_well_formed) before it asks for a tape: the parser then leaves
// the bytes of its strings unchecked. Any other text is `Unchecked`.
enum class TextBytes : bool { Unchecked, WellFormedUtf8 };

class Tape {
 public:
  Tape() = default;
  Tape(const Tape&) = default;
  Tape(Tape&&) = default;
  Tape& operator=(const Tape&) = default;
  Tape& operator=(Tape&&) = default;
  ~Tape();

  // Never fails: a malformed text yields a truncated tape with `failure()`.
  static Tape parse(std::string_view text, TapeMemory memory = TapeMemory::Plain,
                    TextBytes bytes = TextBytes::Unchecked);

  const std::vector<Token>& tokens() const noexcept { return tokens_; }
  const std::optional<SyntaxFailure>& failure() const noexcept { return failure_; }
  std::string_view text_of(const Token& token) const noexcept {
    return std::string_view(strings_).substr(token.link, token.length);
  }
  // Source text the tape was built from; the caller keeps it alive while it
  // asks for positions.
  std::string_view source() const noexcept { return source_; }

 private:
  friend struct TapeBuilder;
  std::string_view source_;
  std::vector<Token> tokens_;
  std::string strings_;
  std::optional<SyntaxFailure> failure_;
  TapeMemory memory_ = TapeMemory::Plain;
};

// Line (from 1) and column (bytes from 1 within the line, 0 when none) of the
// last byte of `text[0, offset)`.
struct Position {
  std::size_t line = 0;
  std::size_t column = 0;
};
Position position_of(std::string_view text, std::size_t offset) noexcept;

}  // namespace mw::json
