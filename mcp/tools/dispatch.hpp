#pragma once

// The table of tool bodies by name, and the tool result envelope.
//
// Each tool group (notes, tags, ...) lives in its own file and adds its
// tools with one function declared in tool_groups.hpp; `tool_table` calls
// those functions in catalogue order. A name missing from the table is an
// unknown tool.

#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/data/json/codec.hpp"
#include "core/data/json/describe.hpp"
#include "core/data/json/raw_value.hpp"
#include "mcp/tools/tool_support.hpp"

namespace mw::mcp::tools {

// One argument key of a tool, as its parameter record reads it.
struct ParameterKey {
  std::string_view name;
  bool required = false;  // neither optional nor defaulted
  std::string_view type;  // its schema type: "string", "integer" or "boolean"
  // What a defaulted key reads as when it is left out (the member's
  // initializer); null for a required or optional key.
  nlohmann::json default_value;

  bool operator==(const ParameterKey&) const = default;
};

// The schema type of an argument held as `M` (an optional as its value).
template <class M>
consteval std::string_view schema_type() {
  if constexpr (json::IsOptional<M>::value) {
    return schema_type<typename M::value_type>();
  } else if constexpr (std::is_same_v<M, bool>) {
    return "boolean";
  } else if constexpr (std::is_integral_v<M>) {
    return "integer";
  } else {
    static_assert(std::is_same_v<M, std::string>, "a tool argument is a text, an integer or a boolean");
    return "string";
  }
}

// The wire keys of `Params` in declaration order.
template <json::Record Params, std::size_t... I>
std::vector<ParameterKey> parameter_keys(std::index_sequence<I...>) {
  using Info = json::RecordInfo<Params>;
  const Params defaults{};
  std::vector<ParameterKey> keys;
  (
      [&] {
        if constexpr ((Info::flags[I] & json::not_on_wire) == 0) {
          constexpr bool defaulted = (Info::flags[I] & json::defaulted) != 0;
          ParameterKey key{Info::names[I], !Info::optional[I] && !defaulted,
                           schema_type<typename Info::template MemberType<I>>(), nullptr};
          if constexpr (defaulted && !Info::optional[I]) {
            key.default_value = defaults.*(std::get<I>(Info::desc.fields).member);
          }
          keys.push_back(std::move(key));
        }
      }(),
      ...);
  return keys;
}

struct ToolEntry {
  std::string_view name;
  ToolFunction run;
  // The record the body decodes its arguments into ("" for a tool that
  // reads none) and its keys in declaration order: the catalogue's input
  // schema is made from these.
  std::string_view parameter_record;
  std::vector<ParameterKey> parameters;
};

class ToolTable {
 public:
  // Appends a tool whose body decodes its arguments into `Params`; a name
  // already in the table is a programming error.
  template <json::Record Params>
  void add(std::string_view name, ToolFunction run) {
    using Info = json::RecordInfo<Params>;
    add_entry({name, run, Info::desc.name, parameter_keys<Params>(std::make_index_sequence<Info::size>{})});
  }
  // Appends a tool that reads no arguments.
  void add(std::string_view name, ToolFunction run) { add_entry({name, run, {}, {}}); }
  // The tool of exactly this name (bytes, case-sensitive), or null.
  const ToolEntry* find(std::string_view name) const noexcept;
  std::span<const ToolEntry> entries() const noexcept { return entries_; }

 private:
  void add_entry(ToolEntry entry);

  std::vector<ToolEntry> entries_;
};

// Every tool body written so far, in catalogue order; built once.
[[nodiscard]] const ToolTable& tool_table();

// The `params` of a tools/call: an object, or an array of one or two
// elements (name, then arguments).
struct ToolCallParams {
  std::string name;
  json::RawValue arguments;
};
MW_RECORD(ToolCallParams, MW_FIELD(name), MW_FIELD(arguments, json::defaulted | json::never_written));

// Why a tools/call never reached a tool: a JSON-RPC error.
struct CallRefusal {
  int code = 0;
  std::string message;
};

// Runs the tool that `params` names and answers its envelope, or refuses
// with -32602 "Invalid params: {reader's message}" when `params` is no
// ToolCallParams (null and absent included), or -32602 "Unknown tool:
// {name}" when the table has no such tool.
[[nodiscard]] std::expected<nlohmann::json, CallRefusal> call_tool(ServerState& state, const json::RawValue& params,
                                                                   const ToolTable& table = tool_table());

// call_tool with the envelope as its compact text, byte for byte the
// document's compact form (texts not in UTF-8 with U+FFFD), written without
// building the document where the text is well-formed.
[[nodiscard]] std::expected<std::string, CallRefusal> call_tool_text(ServerState& state, const json::RawValue& params,
                                                                     const ToolTable& table = tool_table());

// The `result` of a tools/call that reached a tool:
//   {"content":[{"text":<answer or user message>,"type":"text"}],"isError":<failed>}
// with the answer's notice, when it has one, as a second item of "content".
[[nodiscard]] nlohmann::json tool_result_envelope(const ToolResult& outcome);
// The same as compact text.
[[nodiscard]] std::string tool_result_envelope_text(const ToolResult& outcome);
// `lead` followed by that text, in a buffer taken from the answer's or
// answer_buffer(), so that the whole answer line is made without a copy of
// a large answer.
[[nodiscard]] std::string tool_result_envelope_after(std::string_view lead, ToolResult outcome);

// call_tool_text with the envelope's text after `lead` (tool_result_envelope_after).
[[nodiscard]] std::expected<std::string, CallRefusal> call_tool_line(ServerState& state, const json::RawValue& params,
                                                                     std::string_view lead,
                                                                     const ToolTable& table = tool_table());

}  // namespace mw::mcp::tools
