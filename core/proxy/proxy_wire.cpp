/*
 * Turns the text of an answer into a ProxyResponse. The text is parsed to a tape, then one Reader
 * walks it: the outer tag picks `Ok` or `Err`, `Ok` keeps the name of its result kind, and `Err`
 * keeps its message. A read error travels up unchanged through each step.
 */
#include <array>
#include <utility>

#include "core/data/json/codec.hpp"
#include "core/data/json/tape.hpp"
#include "core/proxy/proxy_response.hpp"

namespace mw::proxy {
namespace {

using json::Reader;
using json::ReadResult;
using json::TokenKind;

// A bare name or a one-key object; the data is passed over unread.
ReadResult<ResultPayload> read_payload(Reader& r) {
  const json::Token* t = r.peek();
  if (!t) return std::unexpected(r.end_failure());
  if (t->kind == TokenKind::String) {
    r.take();
    return ResultPayload{std::string(r.text_of(*t))};
  }
  if (t->kind != TokenKind::BeginObject) return std::unexpected(r.invalid_type(*t, "string or map"));
  r.take();
  const json::Token* key = r.peek();
  if (!key) return std::unexpected(r.end_failure());
  if (key->kind != TokenKind::Key) {
    return std::unexpected(r.data_failure("invalid value: map, expected map with a single key", key->end));
  }
  r.take();
  // The name is copied before the reader moves past the value, so {"Name":[1,2]} becomes a payload
  // holding just "Name".
  ResultPayload payload{std::string(r.text_of(*key))};
  {
    auto scope = r.enter_key(r.text_of(*key));
    if (auto skipped = r.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
  }
  const json::Token* close = r.peek();
  if (!close) return std::unexpected(r.end_failure());
  // After one key and its value the object has to close. With {"A":1,"B":2} the token here is the
  // key B, and the whole answer is refused.
  if (close->kind != TokenKind::EndObject) {
    return std::unexpected(r.data_failure("invalid value: map, expected map with a single key", close->end));
  }
  r.take();
  return payload;
}

ReadResult<ProxyResponse> read_response(Reader& r) {
  static constexpr std::array<std::string_view, 2> names = {"Ok", "Err"};
  return json::read_tagged<ProxyResponse>(
      r, names, [](std::size_t index, Reader& reader, bool has_data) -> ReadResult<ProxyResponse> {
        // Both variants carry a value, so a bare "Ok" or "Err" is refused before either branch
        // reads on.
        if (!has_data) {
          return std::unexpected(
              reader.data_failure("invalid type: unit variant, expected newtype variant", reader.last_end()));
        }
        if (index == 0) {
          auto scope = reader.enter_key("Ok");
          auto payload = read_payload(reader);
          if (!payload) return std::unexpected(std::move(payload.error()));
          return ProxyResponse{ProxyResponse::Ok{std::move(*payload)}};
        }
        auto scope = reader.enter_key("Err");
        auto message = json::Codec<std::string>::read(reader);
        if (!message) return std::unexpected(std::move(message.error()));
        return ProxyResponse{ProxyResponse::Err{std::move(*message)}};
      });
}

}  // namespace

json::ReadResult<ProxyResponse> read_proxy_response(std::string_view text) {
  const json::Tape tape = json::Tape::parse(text);
  Reader reader(tape);
  auto response = read_response(reader);
  if (!response) return response;
  // Parsing keeps its failure in the tape instead of stopping, so even a fully read answer is
  // refused if the text did not parse. A failure met while reading is returned first.
  if (tape.failure()) return std::unexpected(reader.end_failure());
  return response;
}

}  // namespace mw::proxy
