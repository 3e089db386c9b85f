/*
 * Rebuilds free-form JSON from a span of tape tokens, and keeps a tape and its source text
 * together for values that outlive their message. One recursive walk shares a token index across
 * its levels, so each nested value starts where the one before it ended. An owned value is parsed
 * once, and its raw span then points into the tape it holds.
 */
#include "core/data/json/raw_value.hpp"

namespace mw::json {

namespace {

// Readers over absent values borrow this tape, so it has static lifetime; the first call parses
// it.
const Tape& null_tape() {
  static const Tape tape = Tape::parse("null");
  return tape;
}

// Builds the value whose first token is at `i` and leaves `i` behind it.
nlohmann::json build(const Tape& tape, std::size_t& i) {
  const Token& t = tape.tokens()[i++];
  switch (t.kind) {
    case TokenKind::Null:
      return nullptr;
    case TokenKind::False:
      return false;
    case TokenKind::True:
      return true;
    case TokenKind::Unsigned:
      return t.number.u;
    case TokenKind::Signed:
      return t.number.i;
    case TokenKind::Float:
      return t.number.f;
    case TokenKind::String:
    case TokenKind::Key:
      return std::string(tape.text_of(t));
    case TokenKind::BeginObject: {
      nlohmann::json out = nlohmann::json::object();
      while (tape.tokens()[i].kind != TokenKind::EndObject) {
        std::string key(tape.text_of(tape.tokens()[i++]));
        // Assigning through the key lets a repeated key overwrite its earlier value: {"a":1,"a":2}
        // gives {"a":2}.
        out[key] = build(tape, i);
      }
      ++i;
      return out;
    }
    case TokenKind::BeginArray: {
      nlohmann::json out = nlohmann::json::array();
      while (tape.tokens()[i].kind != TokenKind::EndArray) out.push_back(build(tape, i));
      ++i;
      return out;
    }
    case TokenKind::EndObject:
    case TokenKind::EndArray:
      break;
  }
  return nullptr;  // unreachable on a whole value
}

}  // namespace

TokenKind RawValue::kind() const noexcept {
  // The range test matters for a malformed text, whose span is 0 to 0: there is no first token to
  // look at.
  if (tape_ == nullptr || begin_ >= end_) return TokenKind::Null;
  return tape_->tokens()[begin_].kind;
}

Reader RawValue::reader() const noexcept {
  if (tape_ == nullptr) return Reader::buffered(null_tape(), 0, 1);
  return Reader::buffered(*tape_, begin_, end_);
}

nlohmann::json RawValue::to_json() const {
  if (tape_ == nullptr || begin_ >= end_) return nullptr;
  std::size_t i = begin_;
  return build(*tape_, i);
}

// The text is declared before the tape, so it is destroyed after it.
struct OwnedRawValue::Held {
  std::string text;
  Tape tape;
};

OwnedRawValue OwnedRawValue::parse(std::string text) {
  auto held = std::make_shared<Held>();
  held->text = std::move(text);
  // Parsed only once the text sits in its final place, because moving a short string afterwards
  // could change the address of its bytes.
  held->tape = Tape::parse(held->text);
  const Tape& tape = held->tape;
  // A malformed text holds no whole value: its span is empty, read as null.
  const std::size_t end = tape.failure() ? 0 : tape.tokens().size();
  return OwnedRawValue(std::move(held), RawValue(tape, 0, end));
}

OwnedRawValue OwnedRawValue::of(const nlohmann::json& value) {
  // The replace handler keeps invalid UTF-8 from making dump throw.
  return parse(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

const Tape* OwnedRawValue::tape() const noexcept { return held_ ? &held_->tape : nullptr; }

std::string OwnedRawValue::dump() const {
  return to_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace mw::json
