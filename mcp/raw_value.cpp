/*
 * Gives three views of a token span: its first kind, a reader over it, and a free-form JSON
 * document built from it. All three take a value without a tape as null, so callers need no check
 * for absence first. build walks the tokens in place and copies text only into the document it
 * returns.
 */
#include "mcp/raw_value.hpp"

namespace mw::mcp {

namespace {

// Static, so the reader handed out for an absent value has a tape that outlives the RawValue.
const json::Tape& null_tape() {
  static const json::Tape tape = json::Tape::parse("null");
  return tape;
}

// Builds the value whose first token is at `i` and leaves `i` behind it.
nlohmann::json build(const json::Tape& tape, std::size_t& i) {
  // Each call consumes exactly one value. For {"a":[1]} the outer call takes the braces and the
  // key, the inner ones the array, and `i` goes from 0 to 6. The loops stop only at an end token,
  // so the span must hold a whole value.
  const json::Token& t = tape.tokens()[i++];
  switch (t.kind) {
    case json::TokenKind::Null:
      return nullptr;
    case json::TokenKind::False:
      return false;
    case json::TokenKind::True:
      return true;
    case json::TokenKind::Unsigned:
      return t.number.u;
    case json::TokenKind::Signed:
      return t.number.i;
    case json::TokenKind::Float:
      return t.number.f;
    case json::TokenKind::String:
    case json::TokenKind::Key:
      return std::string(tape.text_of(t));
    case json::TokenKind::BeginObject: {
      nlohmann::json out = nlohmann::json::object();
      while (tape.tokens()[i].kind != json::TokenKind::EndObject) {
        std::string key(tape.text_of(tape.tokens()[i++]));
        out[key] = build(tape, i);
      }
      ++i;
      return out;
    }
    case json::TokenKind::BeginArray: {
      nlohmann::json out = nlohmann::json::array();
      while (tape.tokens()[i].kind != json::TokenKind::EndArray) out.push_back(build(tape, i));
      ++i;
      return out;
    }
    case json::TokenKind::EndObject:
    case json::TokenKind::EndArray:
      break;
  }
  return nullptr;  // unreachable on a whole value
}

}  // namespace

json::TokenKind RawValue::kind() const noexcept {
  if (tape_ == nullptr || begin_ >= end_) return json::TokenKind::Null;
  return tape_->tokens()[begin_].kind;
}

json::Reader RawValue::reader() const noexcept {
  if (tape_ == nullptr) return json::Reader::buffered(null_tape(), 0, 1);
  return json::Reader::buffered(*tape_, begin_, end_);
}

nlohmann::json RawValue::to_json() const {
  if (tape_ == nullptr || begin_ >= end_) return nullptr;
  std::size_t i = begin_;
  return build(*tape_, i);
}

}  // namespace mw::mcp
