// The MCP server's message handling on an in-memory notebook: every line,
// whatever its bytes, gets at most one answer, and every answer is one
// compact JSON-RPC response with exactly one of `result` and `error`.
//
// Tools that reach the disk (discovery, tracking, mirrors) are not called:
// the fuzzer would walk or write the machine's files.
// fuzz seeds: tests/fixtures/mcp

#include "fuzz/targets/fuzz_target.hpp"

#include "core/data/json/json.hpp"
#include "core/local/db.hpp"
#include "core/security/path.hpp"
#include "mcp/json_rpc.hpp"
#include "mcp/line_reader.hpp"
#include "mcp/server.hpp"
#include "mcp/server_state.hpp"
#include "mcp/tools/dispatch.hpp"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace mw;

constexpr std::array<std::string_view, 6> disk_tools = {"discover_files", "track_file",    "setup_mirror",
                                                        "update_mirror",  "delete_mirror", "sync_mirrors"};

mcp::ServerState& state() {
  static std::unique_ptr<mcp::ServerState> shared = [] {
    spdlog::set_level(spdlog::level::off);  // one error line per refused message would be most of the work
    auto db = local::Db::memory();
    if (!db) std::abort();
    return std::make_unique<mcp::ServerState>(std::move(*db));
  }();
  return *shared;
}

// Read with the server's own reader, so a name spelt with escapes is seen
// as the server sees it.
bool calls_a_disk_tool(std::string_view line) {
  const json::Tape tape = json::Tape::parse(line);
  json::Reader reader(tape);
  auto request = json::Codec<mcp::JsonRpcRequest>::read(reader);
  if (!request || request->method != "tools/call") return false;
  json::Reader params = request->params.reader();
  auto call = json::Codec<mcp::tools::ToolCallParams>::read(params);
  if (!call) return false;
  for (std::string_view tool : disk_tools) {
    if (call->name == tool) return true;
  }
  return false;
}

void check_answer(const std::string& answer) {
  MW_FUZZ_CHECK(answer.find('\n') == std::string::npos);
  const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
  MW_FUZZ_CHECK(!parsed.is_discarded() && parsed.is_object());
  MW_FUZZ_CHECK(parsed.value("jsonrpc", "") == "2.0");
  MW_FUZZ_CHECK(parsed.contains("result") != parsed.contains("error"));
}

}  // namespace

MW_FUZZ_TARGET(mcp_messages) {
  const std::string input(fuzz::as_text(data, size));
  mcp::McpServer server(state(), {});
  if (server.handle_message(R"({"jsonrpc":"2.0","method":"notifications/initialized"})")) std::abort();

  std::istringstream in(input);
  mcp::LineReader lines(in, 4096);
  std::string line;
  for (;;) {
    const mcp::LineReader::Outcome read = lines.next(line);
    if (read.status == mcp::LineReader::Status::End) break;
    if (read.status != mcp::LineReader::Status::Line) continue;
    MW_FUZZ_CHECK(read.length <= 4096);
    const std::string_view trimmed = security::trim_white_space(line);
    if (trimmed.empty() || calls_a_disk_tool(trimmed)) continue;
    if (auto answer = server.handle_message(trimmed)) check_answer(*answer);
  }
  return 0;
}
