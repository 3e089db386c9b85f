#include "core/data/json/tape.hpp"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>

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

}  // namespace

struct TapeBuilder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TapeBuilder> {
  Tape& tape;
  rapidjson::MemoryStream& stream;
  std::vector<std::size_t> open;  // indexes of the open Begin tokens
  std::optional<SyntaxFailure> own_failure;

  TapeBuilder(Tape& t, rapidjson::MemoryStream& s) : tape(t), stream(s) {}

  Token& push(TokenKind kind) {
    Token& token = tape.tokens_.emplace_back();
    token.kind = kind;
    token.end = stream.Tell();
    return token;
  }

  bool Null() { return push(TokenKind::Null), true; }
  bool Bool(bool b) { return push(b ? TokenKind::True : TokenKind::False), true; }
  bool Int(int v) { return Int64(v); }
  bool Uint(unsigned v) { return Uint64(v); }
  bool Int64(std::int64_t v) {
    // The reader reports "-0" as a signed zero; like any number that is not
    // an integer of either sign, it counts as a floating-point value.
    if (v == 0) {
      push(TokenKind::Float).number.f = -0.0;
    } else {
      push(TokenKind::Signed).number.i = v;
    }
    return true;
  }
  bool Uint64(std::uint64_t v) { return push(TokenKind::Unsigned).number.u = v, true; }
  bool Double(double v) { return push(TokenKind::Float).number.f = v, true; }
  bool string(TokenKind kind, const char* s, rapidjson::SizeType n) {
    Token& token = push(kind);
    token.link = tape.strings_.size();
    token.length = n;
    tape.strings_.append(s, n);
    return true;
  }
  bool String(const char* s, rapidjson::SizeType n, bool) { return string(TokenKind::String, s, n); }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return string(TokenKind::Key, s, n); }
  bool begin(TokenKind kind) {
    if (open.size() >= static_cast<std::size_t>(max_nesting)) {
      own_failure = SyntaxFailure{"recursion limit exceeded", stream.Tell()};
      return false;
    }
    open.push_back(tape.tokens_.size());
    push(kind).link = Token::npos;
    return true;
  }
  bool finish(TokenKind kind) {
    tape.tokens_[open.back()].link = tape.tokens_.size();
    open.pop_back();
    push(kind);
    return true;
  }
  bool StartObject() { return begin(TokenKind::BeginObject); }
  bool EndObject(rapidjson::SizeType) { return finish(TokenKind::EndObject); }
  bool StartArray() { return begin(TokenKind::BeginArray); }
  bool EndArray(rapidjson::SizeType) { return finish(TokenKind::EndArray); }
};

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

}  // namespace

Tape Tape::parse(std::string_view text) {
  Tape tape;
  tape.source_ = text;
  tape.tokens_.reserve(text.size() / 8 + 4);
  rapidjson::MemoryStream stream(text.data(), text.size());
  TapeBuilder builder(tape, stream);
  rapidjson::Reader reader;
  constexpr unsigned flags =
      rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;
  if (!reader.Parse<flags>(stream, builder)) {
    if (builder.own_failure) {
      tape.failure_ = std::move(builder.own_failure);
    } else {
      tape.failure_ = describe_failure(text, reader.GetParseErrorCode(), reader.GetErrorOffset());
    }
    return tape;
  }
  std::size_t rest = stream.Tell();
  while (rest < text.size() && is_space(text[rest])) ++rest;
  if (rest < text.size()) tape.failure_ = SyntaxFailure{"trailing characters", rest + 1};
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
