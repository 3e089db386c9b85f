#pragma once

// The JSON-RPC 2.0 wire records of the MCP server: the request read from
// one input line, and the one-line answers written back.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/json/describe.hpp"
#include "core/data/json/raw_value.hpp"

namespace mw::mcp {

// Other keys are ignored; a key given twice makes the line unreadable. An
// absent `id` and a null one both mean the request has none.
struct JsonRpcRequest {
  std::string jsonrpc;
  json::RawValue id;
  std::string method;
  json::RawValue params;

  // A notification is a message without an `id` member; `"id": null` is a
  // request, and its answer carries the null back.
  bool has_id() const noexcept { return !id.is_absent(); }
};
MW_RECORD(JsonRpcRequest, MW_FIELD(jsonrpc), MW_FIELD(id, json::defaulted | json::never_written), MW_FIELD(method),
          MW_FIELD(params, json::defaulted | json::never_written));

// A request's `id` as its answer carries it back: the id's compact JSON
// text ("7", "\"a\"", "null" for a null one), or nothing when the request
// had none.
using AnswerId = std::optional<std::string>;
[[nodiscard]] AnswerId answer_id(const json::RawValue& id);

// Answer lines, compact and without their line feed, keys in the order
// jsonrpc, id, result or error (code, message). `id` is left out when
// absent. Texts not in UTF-8 are written with U+FFFD.
[[nodiscard]] std::string result_line(const AnswerId& id, const nlohmann::json& result);
// The start of result_line, up to and with "result": the result's compact
// text and a closing brace complete the line.
[[nodiscard]] std::string result_line_lead(const AnswerId& id);
[[nodiscard]] std::string error_line(const AnswerId& id, int code, std::string_view message);

}  // namespace mw::mcp
