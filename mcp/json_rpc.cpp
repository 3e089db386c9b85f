/*
 * Builds the one-line JSON-RPC answers as text. answer_id turns a request's id into JSON text
 * once, and head puts that text, as it stands, behind the version member. The line builders then
 * add a result or an error and the closing brace, except result_line_lead, which leaves the result
 * and the brace to its caller.
 */
#include "mcp/json_rpc.hpp"

#include "core/data/json/writer.hpp"

namespace mw::mcp {

namespace {

// Indent -1 keeps the text on one line, which a protocol of one message per line needs. The
// replace handler keeps dump from throwing on bytes that are not UTF-8.
std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The line's start, then `rest`.
std::string head(const AnswerId& id, std::string_view rest) {
  std::string out;
  // The 24 covers the opening with its version, 16 bytes, and the id's key, 6.
  out.reserve(24 + (id ? id->size() : 0) + rest.size());
  out += R"({"jsonrpc":"2.0")";
  if (id) out.append(",\"id\":").append(*id);
  out += rest;
  return out;
}

}  // namespace

AnswerId answer_id(const json::RawValue& id) {
  if (id.is_absent()) return std::nullopt;
  // A string or integer id, nearly every one, is written from its token;
  // the writer gives the document's compact text byte for byte.
  const json::Reader reader = id.reader();
  const json::Token* token = reader.peek();
  std::string out;
  switch (token ? token->kind : json::TokenKind::Null) {
    case json::TokenKind::Unsigned:
      json::write_compact(out, token->number.u);
      return out;
    case json::TokenKind::Signed:
      json::write_compact(out, token->number.i);
      return out;
    case json::TokenKind::String:
      // On a false return `out` is dropped, whatever it holds, and the id is written through the
      // document below.
      if (json::write_string_checked(out, reader.text_of(*token))) return out;
      break;
    default:
      break;
  }
  return compact(id.to_json());
}

std::string result_line(const AnswerId& id, const nlohmann::json& result) {
  std::string out = head(id, ",\"result\":");
  out += compact(result);
  out += '}';
  return out;
}

std::string result_line_lead(const AnswerId& id) { return head(id, ",\"result\":"); }

std::string error_line(const AnswerId& id, int code, std::string_view message) {
  return head(id, ",\"error\":{\"code\":") + std::to_string(code) +
         ",\"message\":" + compact(nlohmann::json(std::string(message))) + "}}";
}

}  // namespace mw::mcp
