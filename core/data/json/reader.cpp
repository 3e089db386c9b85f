/*
 * Supplies the parts of the tape reader that skip and count values, track the path to the current
 * one and describe what went wrong. Entering a key or index pushes a step; when decoding fails,
 * the steps still open are copied into the error as its path. Readers over source text add line,
 * column and offset, while buffered ones leave the position unset. Floats in messages go through
 * their own formatter, which keeps them recognisable as floats.
 */
#include "core/data/json/reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mw::json {

std::string ReadError::path_text() const {
  std::string out;
  for (const PathSegment& segment : path) {
    if (segment.is_index) {
      out += fmt::format("[{}]", segment.index);
    } else {
      // No dot goes before the first segment, and none before an index: key items, index 2, key id
      // gives items[2].id, while a leading index gives [0].id.
      if (!out.empty()) out += '.';
      out += segment.key;
    }
  }
  return out;
}

std::string ReadError::to_string() const {
  std::string out = path_text();
  if (!out.empty()) out += ": ";
  out += message;
  if (line != 0) out += fmt::format(" at line {} column {}", line, column);
  return out;
}

std::string ReadError::brief() const {
  // The stored offset is lowered by one, so 5 is shown as byte 4; the test for 0 keeps the
  // unsigned subtraction from wrapping.
  if (category == ReadErrorCategory::Syntax) return fmt::format("invalid JSON at byte {}", offset == 0 ? 0 : offset - 1);
  const std::string at = path_text();
  return at.empty() ? message : at + ": " + message;
}

std::string format_float(double value) {
  // Shortest round-trip digits from fmt, then laid out: plain decimals for
  // moderate exponents, scientific notation beyond.
  std::string out = std::signbit(value) ? "-" : "";
  // The sign is already in the output, so only the magnitude is formatted; this is how negative
  // zero becomes -0.0.
  const std::string shortest = fmt::format("{}", std::fabs(value));
  if (shortest == "inf" || shortest == "nan") return out + shortest;
  std::string_view s = shortest;
  int exponent = 0;
  if (const std::size_t e = s.find('e'); e != std::string_view::npos) {
    // The exponent may carry a plus sign or a leading zero, as in 1e+21 or 1e-05; atoi accepts
    // both.
    exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
    s = s.substr(0, e);
  }
  const std::size_t dot = s.find('.');
  std::string digits(s.substr(0, dot));
  int point = static_cast<int>(digits.size()) + exponent;  // digits before the decimal point
  if (dot != std::string_view::npos) digits += s.substr(dot + 1);
  // Dropping a leading zero moves the point, dropping a trailing one does not. For 0.00015 the
  // digits 000015 with point 1 become 15 with point -3. One digit is kept so that zero remains
  // "0".
  while (digits.size() > 1 && digits.front() == '0') {
    digits.erase(0, 1);
    --point;
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int length = static_cast<int>(digits.size());
  if (digits == "0") return out + "0.0";
  // Whole numbers are padded back with zeros: 100 has digits 1 and point 3, giving 100.0. The
  // added .0 tells it from an integer.
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    // The point falls inside the digits: 12345 with point 4 gives 1234.5.
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // Small fractions regain the zeros after the point: 15 with point -3 gives 0.00015.
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    // Outside those ranges one digit stands before the point, hence the exponent of point - 1:
    // 1e16 has point 17 and is written 1e16, and 0.000001 has point -5 and is written 1e-6.
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += fmt::format("e{}", point - 1);
  }
  return out;
}

Reader::Reader(const Tape& tape) noexcept : Reader(tape, 0, tape.tokens().size(), false) {}

Reader::Reader(const Tape& tape, std::size_t begin, std::size_t end, bool buffered) noexcept
    : tape_(&tape), pos_(begin), end_(end), buffered_(buffered) {}

Reader Reader::buffered(const Tape& tape, std::size_t begin, std::size_t end) noexcept {
  return Reader(tape, begin, end, true);
}

Reader Reader::value_tree(const Tape& tape, std::size_t begin, std::size_t end) noexcept {
  Reader reader(tape, begin, end, true);
  reader.value_tree_ = true;
  return reader;
}

ReadResult<void> Reader::skip_value() {
  const Token* token = peek();
  if (!token) return std::unexpected(end_failure());
  if (token->kind == TokenKind::BeginObject || token->kind == TokenKind::BeginArray) {
    // A container with no closing token inside this span cannot be skipped whole. The reader moves
    // to its end, so no later read resumes in the middle of the broken value.
    if (token->link == Token::npos || token->link >= end_) {
      pos_ = end_;
      return std::unexpected(end_failure());
    }
    // The link leads to the closing token, which the take below consumes, so the contents are
    // never walked.
    pos_ = token->link;
  }
  take();
  return {};
}

// Counts the values left in the open container without moving the reader. Keys are passed over, so
// a member counts once, and nested containers are jumped by their link: inside [1,{"a":2},3] the
// count is 3. The first closing token met is therefore the enclosing container's own.
std::size_t Reader::count_remaining() const noexcept {
  std::size_t count = 0;
  std::size_t at = pos_;
  while (at < end_) {
    const Token& token = tokens()[at];
    if (token.kind == TokenKind::EndArray || token.kind == TokenKind::EndObject) break;
    if (token.kind == TokenKind::Key) {
      ++at;
      continue;
    }
    ++count;
    const bool opens = token.kind == TokenKind::BeginObject || token.kind == TokenKind::BeginArray;
    // An unclosed container still counts as one value and ends the loop.
    at = opens ? (token.link == Token::npos ? end_ : token.link + 1) : at + 1;
  }
  return count;
}

ReadError Reader::failure(ReadErrorCategory category, std::string message, std::size_t offset) const {
  ReadError error;
  error.category = category;
  error.path.reserve(depth_);
  for (std::size_t at = 0; at < depth_; ++at) {
    const Step& s = step(at);
    error.path.push_back(PathSegment{std::string(s.key), s.index, s.is_index});
  }
  error.message = std::move(message);
  // Only an unbuffered reader has its offset turned into a line and column; the stored offset is
  // held within the source size.
  if (!buffered_) {
    const Position p = position_of(tape_->source(), offset);
    error.line = p.line;
    error.column = p.column;
    error.offset = std::min(offset, tape_->source().size());
  }
  return error;
}

ReadError Reader::end_failure() const {
  // The tape's own failure says more than a bare end of input, so it comes first. The read entry
  // point also relies on this after a value has decoded, to report trailing characters.
  if (!buffered_ && tape_->failure()) {
    return failure(ReadErrorCategory::Syntax, tape_->failure()->message, tape_->failure()->offset);
  }
  return failure(ReadErrorCategory::Syntax, "EOF while parsing a value", tape_->source().size());
}

ReadError Reader::data_failure(std::string message, std::size_t offset) const {
  return failure(ReadErrorCategory::Data, std::move(message), offset);
}

ReadError Reader::syntax_failure(std::string message, std::size_t offset) const {
  return failure(ReadErrorCategory::Syntax, std::move(message), offset);
}

std::string Reader::describe(const Token& found) const {
  switch (found.kind) {
    case TokenKind::Null: return "null";
    case TokenKind::False: return "boolean `false`";
    case TokenKind::True: return "boolean `true`";
    case TokenKind::Unsigned: return fmt::format("integer `{}`", found.number.u);
    case TokenKind::Signed: return fmt::format("integer `{}`", found.number.i);
    case TokenKind::Float: return fmt::format("floating point `{}`", format_float(found.number.f));
    case TokenKind::String:
    case TokenKind::Key: return "string " + quote_debug(text_of(found));
    case TokenKind::BeginArray: return "sequence";
    case TokenKind::BeginObject: return "map";
    case TokenKind::EndObject:
    case TokenKind::EndArray: break;
  }
  return "end of value";
}

std::size_t Reader::judged_offset(const Token& token) noexcept {
  const bool opens = token.kind == TokenKind::BeginObject || token.kind == TokenKind::BeginArray;
  // An opening bracket is judged one byte earlier than a scalar: with end 7, a bracket gives 6 and
  // a number 7.
  return opens ? token.end - 1 : token.end;
}

ReadError Reader::invalid_type(const Token& found, std::string_view expected) const {
  return data_failure(fmt::format("invalid type: {}, expected {}", describe(found), expected), judged_offset(found));
}

// Names only the kind of the token, so the value itself stays out of the message: a string is
// reported as "string" without its text.
ReadError Reader::invalid_type_unshown(const Token& found, std::string_view expected) const {
  std::string_view kind = "end of value";
  switch (found.kind) {
    case TokenKind::Null: kind = "null"; break;
    case TokenKind::False:
    case TokenKind::True: kind = "boolean"; break;
    case TokenKind::Unsigned:
    case TokenKind::Signed: kind = "integer"; break;
    case TokenKind::Float: kind = "floating point"; break;
    case TokenKind::String:
    case TokenKind::Key: kind = "string"; break;
    case TokenKind::BeginArray: kind = "sequence"; break;
    case TokenKind::BeginObject: kind = "map"; break;
    case TokenKind::EndObject:
    case TokenKind::EndArray: break;
  }
  return data_failure(fmt::format("invalid type: {}, expected {}", kind, expected), judged_offset(found));
}

ReadError Reader::invalid_value(const Token& found, std::string_view expected) const {
  return data_failure(fmt::format("invalid value: {}, expected {}", describe(found), expected), judged_offset(found));
}

std::size_t Reader::next_value_start() const noexcept {
  std::string_view text = tape_->source();
  std::size_t at = last_end_;
  auto skip_space = [&] {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' || text[at] == '\r')) ++at;
  };
  skip_space();
  // At most one separator is passed. In {"a" : 1} with the last end at 4, the colon at 5 and the
  // spaces around it are skipped and the result is 7.
  if (at < text.size() && (text[at] == ',' || text[at] == ':')) {
    ++at;
    skip_space();
  }
  return at;
}

void Reader::push_step(const Step& step) {
  // The first steps use the fixed slots of near_, and only deeper ones go to far_. The depth grows
  // last, so a push_back that throws leaves it unchanged.
  if (depth_ < near_.size()) {
    near_[depth_] = step;
  } else {
    far_.push_back(step);
  }
  ++depth_;
}

void Reader::pop_step() noexcept {
  // Lowered first, so the depth is now the index of the step being removed and the test matches
  // the one in push_step. A near_ slot needs no clearing; the next push overwrites it.
  --depth_;
  if (depth_ >= near_.size()) far_.pop_back();
}

// The newest step is the one pop_step removes, so nested scopes must end in reverse order of
// entry.
Reader::PathScope Reader::enter_key(std::string_view key) {
  push_step(Step{key, 0, false});
  return PathScope(*this);
}

Reader::PathScope Reader::enter_index(std::size_t index) {
  push_step(Step{{}, index, true});
  return PathScope(*this);
}

}  // namespace mw::json
