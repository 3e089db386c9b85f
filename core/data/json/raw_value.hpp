#pragma once

// `RawValue`: a JSON value of a message kept as it was read, for the parts
// of a message whose shape only a later step knows (a JSON-RPC request's
// `id` and `params`, a realtime frame's `payload`).
//
// It is a span of tokens of the tape the message was parsed into, so
// decoding it later still sees every key, repeated ones included, and keeps
// integer kinds apart. It borrows the tape: it is valid only while the tape
// of its message lives (one message's handling).

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/data/json/codec.hpp"
#include "core/data/json/reader.hpp"
#include "core/data/json/tape.hpp"

namespace mw::json {

class RawValue {
 public:
  // An absent value, read as null.
  RawValue() noexcept = default;
  // Tokens [begin, end) of `tape`: one whole value.
  RawValue(const Tape& tape, std::size_t begin, std::size_t end) noexcept
      : tape_(&tape), begin_(begin), end_(end) {}

  bool is_absent() const noexcept { return tape_ == nullptr; }
  // Absent, or the JSON null.
  bool is_null() const noexcept { return kind() == TokenKind::Null; }
  // The kind of the value's first token; Null when absent.
  TokenKind kind() const noexcept;

  // A buffered reader over the value (over a null when absent).
  Reader reader() const noexcept;

  // The value as a free-form JSON value; of a key given twice, the last
  // one counts. Null when absent.
  nlohmann::json to_json() const;

 private:
  const Tape* tape_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

// A RawValue that keeps its tape, and the text the tape was read from,
// alive: it may outlive the message it came from and cross threads. Copies
// share the tape, which never changes.
class OwnedRawValue {
 public:
  // An absent value, read as null.
  OwnedRawValue() noexcept = default;
  // The tape of `text`; a malformed text keeps its tape's failure.
  static OwnedRawValue parse(std::string text);
  // `value` written compact and read back.
  static OwnedRawValue of(const nlohmann::json& value);

  const RawValue& raw() const noexcept { return raw_; }
  // A value inside this one (read from `raw().reader()`), sharing the tape.
  OwnedRawValue part(const RawValue& inner) const { return OwnedRawValue(held_, inner); }
  // The tape itself, for a reader over the whole text with positions.
  const Tape* tape() const noexcept;

  bool is_absent() const noexcept { return raw_.is_absent(); }
  bool is_null() const noexcept { return raw_.is_null(); }
  TokenKind kind() const noexcept { return raw_.kind(); }
  nlohmann::json to_json() const { return raw_.to_json(); }
  // Compact JSON text; invalid UTF-8 in a text is written as U+FFFD.
  std::string dump() const;

 private:
  struct Held;
  OwnedRawValue(std::shared_ptr<const Held> held, RawValue raw) noexcept : held_(std::move(held)), raw_(raw) {}

  std::shared_ptr<const Held> held_;
  RawValue raw_;
};

}  // namespace mw::json

// Reading a RawValue takes any one value; it is never written.
template <>
struct mw::json::Codec<mw::json::RawValue> {
  static ReadResult<mw::json::RawValue> read(Reader& r) {
    const std::size_t begin = r.index();
    if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
    return mw::json::RawValue(r.tape(), begin, r.index());
  }
  static Json write(const mw::json::RawValue&) = delete;
  static void debug(const mw::json::RawValue& v, std::string& out) { out += v.to_json().dump(); }
};
