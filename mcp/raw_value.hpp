#pragma once

// `RawValue`: a JSON value of a message kept as it was read, for the parts
// of a message whose shape only a later step knows (a request's `id` and
// `params`, a tool call's `arguments`).
//
// It is a span of tokens of the tape the message was parsed into, so
// decoding it later still sees every key, repeated ones included, and keeps
// integer kinds apart. It borrows the tape: it is valid only while the tape
// of its message lives (one message's handling).

#include <cstddef>
#include <nlohmann/json.hpp>

#include "core/data/json/codec.hpp"
#include "core/data/json/reader.hpp"
#include "core/data/json/tape.hpp"

namespace mw::mcp {

class RawValue {
 public:
  // An absent value, read as null.
  RawValue() noexcept = default;
  // Tokens [begin, end) of `tape`: one whole value.
  RawValue(const json::Tape& tape, std::size_t begin, std::size_t end) noexcept
      : tape_(&tape), begin_(begin), end_(end) {}

  bool is_absent() const noexcept { return tape_ == nullptr; }
  // Absent, or the JSON null.
  bool is_null() const noexcept { return kind() == json::TokenKind::Null; }
  // The kind of the value's first token; Null when absent.
  json::TokenKind kind() const noexcept;

  // A buffered reader over the value (over a null when absent).
  json::Reader reader() const noexcept;

  // The value as a free-form JSON value; of a key given twice, the last
  // one counts. Null when absent.
  nlohmann::json to_json() const;

 private:
  const json::Tape* tape_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace mw::mcp

// Reading a RawValue takes any one value; it is never written.
template <>
struct mw::json::Codec<mw::mcp::RawValue> {
  static ReadResult<mw::mcp::RawValue> read(Reader& r) {
    const std::size_t begin = r.index();
    if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
    return mw::mcp::RawValue(r.tape(), begin, r.index());
  }
  static Json write(const mw::mcp::RawValue&) = delete;
  static void debug(const mw::mcp::RawValue& v, std::string& out) { out += v.to_json().dump(); }
};
