#include "core/data/json/tape.hpp"

#include <openssl/crypto.h>
#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <new>
#include <system_error>
#include <cstdlib>
#include <string_view>

#include "core/data/json/escape.hpp"

namespace mw::json {

namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Offset of the last non-space byte before `offset`, or npos.
std::size_t previous_significant(std::string_view text, std::size_t offset) {
  while (offset > 0) {
    --offset;
    if (!is_space(text[offset])) return offset;
  }
  return Token::npos;
}

// Whether the fault at `at` lies in a misspelt null, true or false: the
// letters before it begin with the literal's first letter.
bool inside_literal(std::string_view text, std::size_t at) {
  std::size_t start = at;
  while (start > 0 && text[start - 1] >= 'a' && text[start - 1] <= 'z') --start;
  if (start == at) return false;
  const char first = text[start];
  return first == 'n' || first == 't' || first == 'f';
}

// A number's token kind and value.
struct Number {
  TokenKind kind;
  decltype(Token::number) value;
};

// Whether a number that std::from_chars found out of range lies above the
// largest double rather than below the smallest: the decimal exponent of
// its first significant digit says which.
bool above_range(std::string_view text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  const std::size_t int_begin = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  std::string_view whole = text.substr(int_begin, i - int_begin);
  while (whole.starts_with('0')) whole.remove_prefix(1);
  long long magnitude = static_cast<long long>(whole.size());
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (whole.empty()) {
      while (i < text.size() && text[i] == '0') ++i, --magnitude;
    }
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

// The value of a number the reader accepted: an integer of either sign in
// range as such (but -0 as a floating-point value, as every number that is
// not an integer), anything else as the nearest double; none past the
// largest double.
std::optional<Number> read_number(std::string_view text) {
  const char* const first = text.data();
  const char* const last = text.data() + text.size();
  Number out{TokenKind::Float, {0}};
  if (text.find_first_of(".eE") == std::string_view::npos && text != "-0") {
    if (text.starts_with('-')) {
      if (std::from_chars(first, last, out.value.i).ec == std::errc()) return Number{TokenKind::Signed, out.value};
    } else if (std::from_chars(first, last, out.value.u).ec == std::errc()) {
      return Number{TokenKind::Unsigned, out.value};
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (end != last) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    if (above_range(text)) return std::nullopt;
    value = text.starts_with('-') ? -0.0 : 0.0;  // rounds to zero
  } else if (error != std::errc()) {
    return std::nullopt;
  }
  out.value.f = value;
  return out;
}

}  // namespace

struct TapeBuilder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TapeBuilder> {
  // The reader's input: the source's bytes, read as from a memory stream, in
  // the tape's copy of them, where the reader unescapes each string over its
  // own bytes (unescaping only shortens a text). Its position is always the
  // reader's own, which the tape's tokens record.
  struct Input {
    using Ch = char;
    Ch* begin;
    Ch* end;
    Ch* src = begin;
    Ch* dst = nullptr;

    Ch Peek() const { return src == end ? '\0' : *src; }
    Ch Take() { return src == end ? '\0' : *src++; }
    std::size_t Tell() const { return static_cast<std::size_t>(src - begin); }
    Ch* PutBegin() { return dst = src; }
    // In place, a byte is put only behind the one taken: when a lead byte
    // announces more bytes than the text holds, the reader's encoding check
    // still puts the nothing it took past the end, and those go nowhere (the
    // string then fails).
    void Put(Ch c) {
      if (dst != src) *dst++ = c;
    }
    std::size_t PutEnd(Ch* from) { return static_cast<std::size_t>(dst - from); }
    void Flush() {}

    // Passes over the string's bytes up to its next quote, backslash,
    // control or non-ASCII byte: they stand for themselves, and move down
    // only behind an escape.
    void take_plain_run() {
      const std::size_t run = plain_run(src, static_cast<std::size_t>(end - src));
      if (dst != src) std::memmove(dst, src, run);
      src += run;
      dst += run;
    }
  };

  Tape& tape;
  Input& stream;
  std::array<std::size_t, max_nesting> open;  // indexes of the open Begin tokens
  std::size_t depth = 0;
  std::optional<SyntaxFailure> own_failure;

  TapeBuilder(Tape& t, Input& s) : tape(t), stream(s) {}

  Token& push(TokenKind kind) {
    Token& token = tape.tokens_.emplace_back();
    token.kind = kind;
    token.end = stream.Tell();
    return token;
  }

  bool Null() { return push(TokenKind::Null), true; }
  bool Bool(bool b) { return push(b ? TokenKind::True : TokenKind::False), true; }
  // Numbers come as their text (the reader has checked its syntax) and are
  // converted here, exactly: the reader's own full-precision conversion
  // misreads a zero with an exponent. Its pointer to an in-place number
  // lies past it; the source's bytes are the number's.
  bool RawNumber(const char*, rapidjson::SizeType n, bool) {
    const std::size_t start = stream.Tell() - n;
    const std::string_view text = tape.source_.substr(start, n);
    if (auto number = read_number(text)) {
      push(number->kind).number = number->value;
      return true;
    }
    own_failure = SyntaxFailure{"number out of range", std::min(stream.Tell(), start + 1)};
    return false;
  }
  bool string(TokenKind kind, const char* s, rapidjson::SizeType n) {
    // In place, a text starts where its source does, and is as long as its
    // source (up to the closing quote) unless it had an escape.
    const std::size_t start = static_cast<std::size_t>(s - tape.strings_.data());
    const bool escaped = start + n + 1 < stream.Tell();
    if (const std::size_t at = escaped ? lone_trailing_surrogate(std::string_view(s, n), start) : Token::npos;
        at != Token::npos) {
      own_failure = SyntaxFailure{"lone trailing surrogate in hex escape", at + 1};
      return false;
    }
    Token& token = push(kind);
    token.link = start;
    token.length = n;
    return true;
  }
  // The reader refuses a lone leading surrogate escape but writes a lone
  // trailing one ("\udc00") as the three bytes of its code point, which are
  // no UTF-8. Raw bytes of that form are refused as invalid encoding (by the
  // reader, or by the caller's check of a well-formed text), so such bytes
  // in `text`, whose source begins at `start`, came from an escape: answers
  // the offset of its backslash in the source, else npos.
  std::size_t lone_trailing_surrogate(std::string_view text, std::size_t start) const {
    bool encoded = false;
    for (std::size_t i = 0; i + 1 < text.size() && !encoded; ++i) {
      encoded = static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0;
    }
    if (!encoded) return Token::npos;
    const std::string_view source = tape.source_;
    const std::size_t end = stream.Tell();
    std::size_t i = start;
    while (i < end) {
      if (source[i] != '\\') {
        ++i;
      } else if (source[i + 1] != 'u') {
        i += 2;
      } else {
        const unsigned long unit = std::strtoul(std::string(source.substr(i + 2, 4)).c_str(), nullptr, 16);
        if (unit >= 0xDC00 && unit <= 0xDFFF) return i;
        // A leading surrogate was accepted only with its trailing one.
        i += unit >= 0xD800 && unit <= 0xDBFF ? 12 : 6;
      }
    }
    return end;
  }

  bool String(const char* s, rapidjson::SizeType n, bool) { return string(TokenKind::String, s, n); }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return string(TokenKind::Key, s, n); }
  bool begin(TokenKind kind) {
    if (depth == open.size()) {
      own_failure = SyntaxFailure{"recursion limit exceeded", stream.Tell()};
      return false;
    }
    open[depth++] = tape.tokens_.size();
    push(kind).link = Token::npos;
    return true;
  }
  bool finish(TokenKind kind) {
    tape.tokens_[open[--depth]].link = tape.tokens_.size();
    push(kind);
    return true;
  }
  bool StartObject() { return begin(TokenKind::BeginObject); }
  bool EndObject(rapidjson::SizeType) { return finish(TokenKind::EndObject); }
  bool StartArray() { return begin(TokenKind::BeginArray); }
  bool EndArray(rapidjson::SizeType) { return finish(TokenKind::EndArray); }
};

}  // namespace mw::json

// The reader's hook for reading a string's plain bytes at once; it calls
// it only when it need not check their encoding.
template <>
template <>
inline void rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>::
    ScanCopyUnescapedString(mw::json::TapeBuilder::Input& is, mw::json::TapeBuilder::Input&) {
  is.take_plain_run();
}

namespace mw::json {

namespace {

// The reader's fault in the words users of this system see, and how much of
// the text counts as examined.
SyntaxFailure describe_failure(std::string_view text, rapidjson::ParseErrorCode code, std::size_t at) {
  using namespace rapidjson;
  const bool eof = at >= text.size();
  const std::size_t examined = std::min(text.size(), at + 1);
  if (eof) {
    switch (code) {
      case kParseErrorStringMissQuotationMark:
      case kParseErrorStringEscapeInvalid:
      case kParseErrorStringUnicodeEscapeInvalidHex:
      case kParseErrorStringUnicodeSurrogateInvalid:
      case kParseErrorStringInvalidEncoding:
        return {"EOF while parsing a string", text.size()};
      case kParseErrorObjectMissName:
      case kParseErrorObjectMissColon:
      case kParseErrorObjectMissCommaOrCurlyBracket:
        return {"EOF while parsing an object", text.size()};
      case kParseErrorArrayMissCommaOrSquareBracket:
        return {"EOF while parsing a list", text.size()};
      case kParseErrorValueInvalid: {
        std::size_t prev = previous_significant(text, at);
        if (prev != Token::npos && text[prev] == '[') return {"EOF while parsing a list", text.size()};
        return {"EOF while parsing a value", text.size()};
      }
      default:
        return {"EOF while parsing a value", text.size()};
    }
  }
  const auto byte = static_cast<unsigned char>(text[at]);
  auto after_comma = [&] {
    std::size_t prev = previous_significant(text, at);
    return prev != Token::npos && text[prev] == ',';
  };
  switch (code) {
    case kParseErrorDocumentEmpty:
    case kParseErrorValueInvalid:
      if ((byte == ']' || byte == '}') && after_comma()) return {"trailing comma", examined};
      if (inside_literal(text, at)) return {"expected ident", examined};
      return {"expected value", examined};
    case kParseErrorDocumentRootNotSingular:
      return {"trailing characters", examined};
    case kParseErrorObjectMissName:
      if (byte == '}' && after_comma()) return {"trailing comma", examined};
      return {"key must be a string", examined};
    case kParseErrorObjectMissColon:
      return {"expected `:`", examined};
    case kParseErrorObjectMissCommaOrCurlyBracket:
      return {"expected `,` or `}`", examined};
    case kParseErrorArrayMissCommaOrSquareBracket:
      return {"expected `,` or `]`", examined};
    case kParseErrorStringUnicodeEscapeInvalidHex:
    case kParseErrorStringEscapeInvalid:
      if (byte < 0x20) return {"control character (\\u0000-\\u001F) found while parsing a string", examined};
      return {"invalid escape", examined};
    case kParseErrorStringMissQuotationMark:
      return {"control character (\\u0000-\\u001F) found while parsing a string", examined};
    case kParseErrorStringUnicodeSurrogateInvalid:
      return {"lone leading surrogate in hex escape", examined};
    case kParseErrorStringInvalidEncoding:
      return {"invalid unicode code point", examined};
    case kParseErrorNumberTooBig:
      return {"number out of range", examined};
    case kParseErrorNumberMissFraction:
    case kParseErrorNumberMissExponent:
      return {"invalid number", examined};
    default:
      return {"expected value", examined};
  }
}

// The parser's scratch allocator for a wiped tape: it unescapes every
// string there before handing it over, so each block is wiped before it is
// freed or left behind by a reallocation. RapidJSON frees without a size, so
// each block carries its own.
class WipingAllocator {
 public:
  static const bool kNeedFree = true;

  void* Malloc(std::size_t size) { return size == 0 ? nullptr : allocate(size); }
  void* Realloc(void* original, std::size_t original_size, std::size_t new_size) {
    if (new_size == 0) {
      Free(original);
      return nullptr;
    }
    void* grown = allocate(new_size);
    if (grown != nullptr && original != nullptr) {
      std::memcpy(grown, original, std::min(original_size, new_size));
      Free(original);
    }
    return grown;
  }
  static void Free(void* block) noexcept {
    if (block == nullptr) return;
    auto* header = static_cast<std::max_align_t*>(block) - 1;
    std::size_t size = 0;
    std::memcpy(&size, header, sizeof size);
    OPENSSL_cleanse(block, size);
    ::operator delete(header);
  }

 private:
  static void* allocate(std::size_t size) {
    auto* header = static_cast<std::max_align_t*>(::operator new(sizeof(std::max_align_t) + size, std::nothrow));
    if (header == nullptr) return nullptr;
    std::memcpy(header, &size, sizeof size);
    return header + 1;
  }
};

template <class Parser, unsigned flags>
void parse_into(TapeBuilder& builder, TapeBuilder::Input& stream, std::string_view text,
                std::optional<SyntaxFailure>& failure) {
  Parser reader;
  if (!reader.template Parse<flags>(stream, builder)) {
    if (builder.own_failure) {
      failure = std::move(builder.own_failure);
    } else {
      failure = describe_failure(text, reader.GetParseErrorCode(), reader.GetErrorOffset());
    }
    return;
  }
  std::size_t rest = stream.Tell();
  while (rest < text.size() && is_space(text[rest])) ++rest;
  if (rest < text.size()) failure = SyntaxFailure{"trailing characters", rest + 1};
}

}  // namespace

Tape::~Tape() {
  if (memory_ == TapeMemory::Wiped) {
    strings_.resize(strings_.capacity());
    if (!strings_.empty()) OPENSSL_cleanse(strings_.data(), strings_.size());
  }
}

template <unsigned flags>
void parse_into(TapeBuilder& builder, TapeBuilder::Input& stream, std::string_view text, TapeMemory memory,
                std::optional<SyntaxFailure>& failure) {
  using WipingReader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, WipingAllocator>;
  if (memory == TapeMemory::Wiped) {
    parse_into<WipingReader, flags>(builder, stream, text, failure);
  } else {
    parse_into<rapidjson::Reader, flags>(builder, stream, text, failure);
  }
}

Tape Tape::parse(std::string_view text, TapeMemory memory, TextBytes bytes) {
  Tape tape;
  tape.source_ = text;
  tape.memory_ = memory;
  tape.tokens_.reserve(text.size() / 8 + 4);
  // The strings are unescaped in a copy of the source, each over its own
  // bytes: the buffer is sized once and never moves, so a wiped one leaves
  // no copy behind.
  tape.strings_.assign(text);
  TapeBuilder::Input stream{tape.strings_.data(), tape.strings_.data() + tape.strings_.size()};
  TapeBuilder builder(tape, stream);
  constexpr unsigned flags =
      rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseInsituFlag;
  if (bytes == TextBytes::WellFormedUtf8) {
    parse_into<flags>(builder, stream, text, memory, tape.failure_);
  } else {
    parse_into<flags | rapidjson::kParseValidateEncodingFlag>(builder, stream, text, memory, tape.failure_);
  }
  return tape;
}

Position position_of(std::string_view text, std::size_t offset) noexcept {
  offset = std::min(offset, text.size());
  Position p{1, 0};
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      p.column = 0;
    } else {
      ++p.column;
    }
  }
  return p;
}

}  // namespace mw::json
