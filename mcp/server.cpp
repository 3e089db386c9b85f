/*
 * Runs the server's message loop: run_server opens the state, then serve reads a line, has handle
 * turn it into at most one answer, and writes and flushes that answer before it reads the next.
 * handle filters in steps, from JSON to request record, version, notification and id, and the
 * later steps rely on the earlier ones. The tools and the empty lists are refused until a
 * notifications/initialized message has set initialized_. A bad line gets an error answer and the
 * loop goes on; a failed write ends it.
 */
#include "mcp/server.hpp"

#include <spdlog/cfg/env.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/data/json/codec.hpp"
#include "core/data/json/tape.hpp"
#include "core/local/lock_holder.hpp"
#include "core/security/path.hpp"
#include "mcp/instructions.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/line_reader.hpp"
#include "mcp/tools/dispatch.hpp"

namespace mw::mcp {

namespace {

constexpr int invalid_request = -32600;
constexpr int parse_error = -32700;
constexpr int method_not_found = -32601;
constexpr int invalid_params = -32602;

// A present id whose text is null, so the answer shows "id":null; an empty AnswerId would leave
// the member out.
const AnswerId null_id = "null";

bool is_string_or_integer(const json::RawValue& id) {
  const json::TokenKind kind = id.kind();
  return kind == json::TokenKind::String || kind == json::TokenKind::Unsigned || kind == json::TokenKind::Signed;
}

nlohmann::json initialize_result(const JsonRpcRequest& request) {
  const nlohmann::json params = request.params.to_json();
  if (params.is_object()) {
    const auto version = params.find("protocolVersion");
    // A different version is only logged. The answer names this server's own version whatever was
    // asked, and it is for the client to decide whether to go on.
    if (version != params.end() && version->is_string() && *version != protocol_version) {
      spdlog::debug("Client requested protocol version {}, responding with {}", version->get<std::string>(),
                    protocol_version);
    }
  }
  return {
      {"capabilities", {{"tools", {{"listChanged", false}}}}},
      {"instructions", std::string(server_instructions())},
      {"protocolVersion", std::string(protocol_version)},
      {"serverInfo", {{"name", std::string(server_name)}, {"version", std::string(server_version)}}},
  };
}

// The keys of a JSON text's top-level object; nothing when it is no object.
std::optional<std::vector<std::string_view>> top_level_keys(const json::Tape& tape) {
  const auto& tokens = tape.tokens();
  if (tokens.empty() || tokens.front().kind != json::TokenKind::BeginObject) return std::nullopt;
  std::vector<std::string_view> keys;
  // Steps from key to key without entering values. In {"a":[1,2],"b":3} the key a is token 1 and
  // its array opens at 2 with link 5, so `at` becomes 6, the key b; its plain value at 7 leads to
  // 8, the closing brace, which ends the loop.
  for (std::size_t at = 1; at < tokens.size() && tokens[at].kind == json::TokenKind::Key;) {
    keys.push_back(tape.text_of(tokens[at]));
    const json::Token& value = tokens[at + 1];
    const bool container = value.kind == json::TokenKind::BeginObject || value.kind == json::TokenKind::BeginArray;
    at = (container ? value.link : at + 1) + 1;
  }
  return keys;
}

// A client's answer to a request of ours: no method, a result or an error.
bool is_response(const std::vector<std::string_view>& keys) {
  const auto has = [&](std::string_view key) { return std::ranges::find(keys, key) != keys.end(); };
  return !has("method") && (has("result") || has("error"));
}

void install_logging() {
  // Standard output carries the answers, so a log line there would break the client's reading;
  // logs go to standard error.
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  auto logger = std::make_shared<spdlog::logger>("marblewick_mcp", std::move(sink));
  logger->set_formatter(
      std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %l %v", spdlog::pattern_time_type::utc));
  logger->set_level(spdlog::level::warn);
  spdlog::set_default_logger(logger);
  // Comes last so that a level from SPDLOG_LEVEL replaces the warn set above; without one, the
  // info and debug messages stay hidden.
  spdlog::cfg::load_env_levels();
}

}  // namespace

std::optional<std::string> McpServer::handle_message(std::string_view line) {
  return handle(line, json::TextBytes::Unchecked);
}

// Returns nothing when the message gets no answer. `bytes` tells the tape whether the line is
// already known to be UTF-8: serve's lines are, those of handle_message are not.
std::optional<std::string> McpServer::handle(std::string_view line, json::TextBytes bytes) {
  if (line.starts_with('[')) return error_line(null_id, invalid_request, "Batch requests are not supported");

  const json::Tape tape = json::Tape::parse(line, json::TapeMemory::Plain, bytes);
  json::Reader reader(tape);
  auto parsed = json::Codec<JsonRpcRequest>::read(reader);
  // The record may have been read although the tape failed; the tape's failure then wins, so no
  // request is run from a text that is not JSON.
  if (parsed && tape.failure()) parsed = std::unexpected(reader.end_failure());
  if (!parsed) {
    if (tape.failure()) {
      spdlog::error("Failed to parse JSON-RPC request: {}", parsed.error().to_string());
      return error_line(null_id, parse_error, "Parse error: invalid JSON");
    }
    // Well-formed JSON, but no request. This server sends the client no
    // requests, so an answer from it is for nothing here: it is let be.
    const auto keys = top_level_keys(tape);
    // {"jsonrpc":"2.0","id":7,"result":{}} ends here without an answer; with neither result nor
    // error it would get Invalid Request.
    if (keys && is_response(*keys)) {
      spdlog::debug("Ignoring a JSON-RPC response from the client");
      return std::nullopt;
    }
    spdlog::error("Invalid JSON-RPC request: {}", parsed.error().to_string());
    return error_line(null_id, invalid_request, "Invalid Request");
  }
  const JsonRpcRequest& request = *parsed;
  const AnswerId id = answer_id(request.id);

  if (request.jsonrpc != "2.0") {
    return error_line(id, invalid_request, "Invalid JSON-RPC version: " + request.jsonrpc);
  }
  spdlog::debug("Handling method: {}", request.method);

  if (request.method.starts_with("notifications/")) {
    if (id) return error_line(id, invalid_request, "Notification methods must not include an id");
    if (request.method == "notifications/cancelled") {
      const nlohmann::json params = request.params.to_json();
      if (params.is_object() && params.contains("requestId")) {
        spdlog::debug("Client cancelled request {} (already completed or not found)",
                      params["requestId"].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      }
    } else if (request.method == "notifications/initialized") {
      initialized_ = true;
    } else {
      spdlog::debug("Unknown notification: {}", request.method);
    }
    return std::nullopt;
  }

  // No id means no answer, and the method is not run either: a tools/call without one stops here.
  if (!id) return std::nullopt;
  // Turns away null, fractions, booleans, arrays and objects. The answer carries null and not the
  // refused id.
  if (!is_string_or_integer(request.id)) {
    return error_line(null_id, invalid_request, "Request id must be a string or integer");
  }

  // ping and initialize stand before the initialized_ check because a client may need them before
  // the handshake is done.
  if (request.method == "ping") return result_line(id, nlohmann::json::object());
  if (request.method == "initialize") return result_line(id, initialize_result(request));
  if (!initialized_) {
    return error_line(id, invalid_request, "Server not initialized. Complete the initialize handshake first.");
  }
  if (request.method == "tools/list") {
    const nlohmann::json params = request.params.to_json();
    if (params.is_object() && params.contains("cursor") && !params["cursor"].is_null()) {
      return error_line(id, invalid_params, "Invalid cursor: this server returns all tools in a single page");
    }
    nlohmann::json tools = nlohmann::json::array();
    if (catalogue_) {
      for (const Tool& tool : catalogue_()) tools.push_back(to_json(tool));
    }
    return result_line(id, {{"tools", std::move(tools)}});
  }
  if (request.method == "tools/call") {
    // The lead, such as {"jsonrpc":"2.0","id":7,"result":, goes in, and the line that comes back
    // lacks only its closing brace. On failure the lead is of no use and error_line starts afresh
    // from the id.
    auto line = tools::call_tool_line(state_, request.params, result_line_lead(id));
    if (!line) return error_line(id, line.error().code, line.error().message);
    line->push_back('}');
    return std::move(*line);
  }
  if (request.method == "prompts/list") return result_line(id, {{"prompts", nlohmann::json::array()}});
  if (request.method == "resources/list") return result_line(id, {{"resources", nlohmann::json::array()}});
  return error_line(id, method_not_found, "Method not found: " + request.method);
}

McpResult<void> McpServer::serve(std::istream& in, std::ostream& out) {
  // Uses the default limit, max_message_size, which the too-large answer below quotes: a line of
  // 10485761 bytes is the shortest refused. A limit passed here would have to be quoted there.
  LineReader reader(in);
  std::string line;
  // The line and its line feed in one write: a client reading the answer
  // does not wake for a line that is not yet complete.
  auto write = [&](std::string text) -> McpResult<void> {
    text.push_back('\n');
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    // Only after the write, since the text is moved away here. The stream is tested after the
    // flush, so a failure in either step is seen.
    tools::give_back_answer_buffer(std::move(text));
    if (!out) return std::unexpected(McpError::io("failed to write to standard output"));
    return {};
  };
  for (;;) {
    const LineReader::Outcome read = reader.next(line);
    switch (read.status) {
      case LineReader::Status::End:
        spdlog::info("MCP server shutting down");
        return {};
      case LineReader::Status::TooLong: {
        spdlog::error("Message exceeds maximum size ({} bytes)", read.length);
        const std::string message =
            fmt::format("Message too large: {} bytes (max {} bytes)", read.length, max_message_size);
        if (auto written = write(error_line(null_id, invalid_request, message)); !written) return written;
        continue;
      }
      case LineReader::Status::NotUtf8: {
        // Bytes that are no text are no JSON: one bad line must not end
        // the client's session.
        spdlog::error("Failed to parse JSON-RPC request: line of {} bytes is not valid UTF-8", read.length);
        if (auto written = write(error_line(null_id, parse_error, "Parse error: the message is not valid UTF-8"));
            !written) {
          return written;
        }
        continue;
      }
      case LineReader::Status::Line:
        break;
    }
    // Trimmed before handle, which looks for '[' in the first byte. Blank lines get no answer.
    const std::string_view trimmed = security::trim_white_space(line);
    if (trimmed.empty()) continue;
    spdlog::debug("Received: {}", trimmed);
    // The reader found the whole line well-formed UTF-8, and trimming
    // cuts it only between characters.
    if (auto answer = handle(trimmed, json::TextBytes::WellFormedUtf8)) {
      spdlog::debug("Sending: {}", *answer);
      if (auto written = write(std::move(*answer)); !written) return written;
    }
  }
}

McpResult<void> run_server(std::istream& in, std::ostream& out, const ServerOptions& options) {
  if (options.install_logging) install_logging();
  spdlog::info("Starting Marblewick MCP server");
  local::set_lock_holder(local::LockHolder::McpServer);
  auto state = ServerState::open(options.paths);
  if (!state) {
    spdlog::error("Failed to initialize: {}", state.error().user_message());
    return std::unexpected(std::move(state.error()));
  }
  spdlog::info("MCP server initialized, waiting for requests");
  // The server works on the opened state, so `state` is declared first and is destroyed after it.
  McpServer server(**state, options.catalogue);
  return server.serve(in, out);
}

}  // namespace mw::mcp
