#include "mcp/tools/dispatch.hpp"

#include <spdlog/spdlog.h>

#include <cassert>
#include <optional>

#include "core/data/json/writer.hpp"
#include "core/backend/operator_failures.hpp"

#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

void ToolTable::add_entry(ToolEntry entry) {
  assert(find(entry.name) == nullptr);
  entries_.push_back(std::move(entry));
}

const ToolEntry* ToolTable::find(std::string_view name) const noexcept {
  for (const ToolEntry& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

const ToolTable& tool_table() {
  static const ToolTable table = [] {
    ToolTable t;
    add_note_tools(t);
    add_search_tools(t);
    add_directory_tools(t);
    add_tag_tools(t);
    add_workspace_tools(t);
    add_mirror_tools(t);
    add_version_tools(t);
    add_conflict_tools(t);
    return t;
  }();
  return table;
}

namespace {

std::expected<ToolResult, CallRefusal> run_tool(ServerState& state, const json::RawValue& params, const ToolTable& table) {
  json::Reader reader = params.reader();
  auto call = json::Codec<ToolCallParams>::read(reader);
  if (!call) return std::unexpected(CallRefusal{-32602, "Invalid params: " + call.error().to_string()});
  const ToolEntry* tool = table.find(call->name);
  if (tool == nullptr) return std::unexpected(CallRefusal{-32602, "Unknown tool: " + call->name});
  return tool->run(state, call->arguments);
}

}  // namespace

std::expected<nlohmann::json, CallRefusal> call_tool(ServerState& state, const json::RawValue& params,
                                                     const ToolTable& table) {
  auto outcome = run_tool(state, params, table);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return tool_result_envelope(*outcome);
}


namespace {

// The answer's text and whether the tool failed: a failure's user message,
// or the text of an answer that fails as it is written.
std::pair<std::string, bool> shown_text(const ToolResult& outcome) {
  if (!outcome) {
    // Its reason is in the answer; the user's log keeps it too.
    if (const Error* core = outcome.error().core_error(); core != nullptr && is_operator_failure(*core)) {
      spdlog::error("Tool call failed error={}", core->display());
    }
    return {outcome.error().user_message(), true};
  }
  auto text = outcome->text();
  if (!text) return {text.error().user_message(), true};
  return {std::move(*text), false};
}

}  // namespace

nlohmann::json tool_result_envelope(const ToolResult& outcome) {
  auto [text, failed] = shown_text(outcome);
  nlohmann::json content = nlohmann::json::array({{{"text", std::move(text)}, {"type", "text"}}});
  if (!failed && outcome->notice()) content.push_back({{"text", *outcome->notice()}, {"type", "text"}});
  return {{"content", std::move(content)}, {"isError", failed}};
}

namespace {

constexpr std::string_view envelope_head = R"({"content":[{"text":)";
constexpr std::string_view answered_tail = R"(","type":"text"}],"isError":false})";
constexpr std::string_view notice_head = R"(","type":"text"},{"text":)";
constexpr std::string_view noticed_tail = R"(,"type":"text"}],"isError":false})";

// The end of an answered envelope after the answer's text: its notice, if
// any, as a second content item. Answers false when the notice is not
// well-formed UTF-8; `out` then holds what was appended so far.
bool append_answered_tail(std::string& out, const std::optional<std::string>& notice) {
  if (!notice) {
    out += answered_tail;
    return true;
  }
  out += notice_head;
  if (!json::write_string_checked(out, *notice)) return false;
  out += noticed_tail;
  return true;
}

// The envelope's compact text appended to `out`.
void append_envelope(std::string& out, const ToolResult& outcome) {
  const std::size_t start = out.size();
  out.reserve(start + envelope_head.size() + (outcome ? outcome->size_hint() : 0) + 64);
  out += envelope_head;
  if (outcome) {
    out.push_back('"');
    if (outcome->write_embedded(out)) {
      if (append_answered_tail(out, outcome->notice())) return;
      // The document's form replaces what is not UTF-8 in the notice.
      out.resize(start);
      out += tool_result_envelope(outcome).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      return;
    }
    // A text that is not UTF-8 fails the answer, as its document says.
    out.resize(start + envelope_head.size());
  }
  const auto [text, failed] = shown_text(outcome);
  // The writer escapes well-formed text exactly as the document's compact
  // form does; only the replacement of ill-formed bytes may differ. An
  // answer with a notice is left to the document, which adds it.
  if (!json::write_string_checked(out, text) || (!failed && outcome->notice())) {
    out.resize(start);
    out += tool_result_envelope(outcome).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += failed ? R"(,"type":"text"}],"isError":true})" : R"(,"type":"text"}],"isError":false})";
}

}  // namespace

std::string tool_result_envelope_text(const ToolResult& outcome) {
  std::string out;
  append_envelope(out, outcome);
  return out;
}

std::string tool_result_envelope_after(std::string_view lead, ToolResult outcome) {
  std::string tail;
  if (outcome && outcome->prewritten() && append_answered_tail(tail, outcome->notice())) {
    // The envelope goes around the answer in the answer's own buffer: one
    // move of its bytes, no copy into another.
    std::string out = std::move(*outcome).take_embedded();
    std::string front;
    front.reserve(lead.size() + envelope_head.size() + 1);
    front.append(lead).append(envelope_head).push_back('"');
    out.reserve(front.size() + out.size() + tail.size());
    out.insert(0, front);
    out += tail;
    return out;
  }
  std::string out = answer_buffer();
  out.append(lead);
  append_envelope(out, outcome);
  return out;
}

std::expected<std::string, CallRefusal> call_tool_line(ServerState& state, const json::RawValue& params,
                                                       std::string_view lead, const ToolTable& table) {
  auto outcome = run_tool(state, params, table);
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return tool_result_envelope_after(lead, std::move(*outcome));
}

// The server's own path, with nothing before the envelope.
std::expected<std::string, CallRefusal> call_tool_text(ServerState& state, const json::RawValue& params,
                                                       const ToolTable& table) {
  return call_tool_line(state, params, {}, table);
}

}  // namespace mw::mcp::tools
