#pragma once

// The MCP server: JSON-RPC 2.0 over a pair of streams, one message per
// line, handled strictly one at a time in the order of arrival; each answer
// is written and flushed before the next line is read.
//
// Standard output carries nothing but answers; everything else goes to the
// log (standard error).

#include <expected>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/tape.hpp"
#include "mcp/server_state.hpp"
#include "mcp/tool.hpp"

namespace mw::mcp {

inline constexpr std::string_view protocol_version = "2025-11-25";
inline constexpr std::string_view server_name = "marblewick";
inline constexpr std::string_view server_version = MW_VERSION;

// The tool catalogue that tools/list sends, in catalogue order.
using Catalogue = std::function<std::vector<Tool>()>;

// One server session: the state, the catalogue and the `initialized` flag.
class McpServer {
 public:
  McpServer(ServerState& state, Catalogue catalogue) : state_(state), catalogue_(std::move(catalogue)) {}

  // Handles one trimmed, non-empty line and answers the compact answer line
  // (without line feed), or nothing for notifications and requests without
  // an id.
  [[nodiscard]] std::optional<std::string> handle_message(std::string_view line);

  bool initialized() const noexcept { return initialized_; }

  // Reads lines from `in` until it ends, answering on `out`; a line that is
  // too long or not UTF-8 is answered with an error and passed over. Fails
  // with Io when writing fails.
  [[nodiscard]] McpResult<void> serve(std::istream& in, std::ostream& out);

 private:
  // handle_message, told whether the line was already found to be
  // well-formed UTF-8.
  [[nodiscard]] std::optional<std::string> handle(std::string_view line, json::TextBytes bytes);

  ServerState& state_;
  Catalogue catalogue_;
  bool initialized_ = false;
};

struct ServerOptions {
  Catalogue catalogue;
  // Sends the log to standard error, filtered by SPDLOG_LEVEL ("warn" when
  // unset or unreadable). Off for callers that keep their own logger.
  bool install_logging = true;
  // Where the notebook's home directory is.
  platform::UserPaths paths;
};

// `marblewick mcp`: opens the notebook of the home directory of
// `options.paths` under its single-owner lock, serves `in`/`out` until `in`
// ends, then closes the notebook. Fails with the start-up failure (its user
// message "Initialization failed: Database is locked by another ..." logged
// as "Failed to initialize: ..."), with nothing written to `out`, or with
// serve's write failure.
[[nodiscard]] McpResult<void> run_server(std::istream& in, std::ostream& out, const ServerOptions& options);

}  // namespace mw::mcp
