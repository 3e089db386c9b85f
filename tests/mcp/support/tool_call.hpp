#pragma once

// One tools/call through the real dispatch, answered as the agent reads it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/server_state.hpp"
#include "mcp/tools/dispatch.hpp"
#include "tests/mcp/support/raw_json.hpp"

namespace mw::test {

// What one tools/call answered: the envelope's text and error flag.
struct ToolAnswer {
  std::string text;
  bool is_error = false;

  // The text as JSON; a failure of the test when the call failed.
  nlohmann::json json() const {
    EXPECT_FALSE(is_error) << text;
    if (is_error) return nullptr;
    return nlohmann::json::parse(text);
  }
};

// Calls `name` with `arguments` as JSON text, or without an `arguments`
// member at all. A call the dispatch refuses fails the test.
inline ToolAnswer call_tool_text(mcp::ServerState& state, std::string_view name,
                                 std::optional<std::string_view> arguments) {
  std::string params = "{\"name\":" + nlohmann::json(name).dump();
  if (arguments) params += ",\"arguments\":" + std::string(*arguments);
  params += "}";
  RawJson raw(params);
  // The envelope as the server sends it.
  auto sent = mcp::tools::call_tool_text(state, raw.value());
  if (!sent) {
    ADD_FAILURE() << name << " refused: " << sent.error().message;
    return {sent.error().message, true};
  }
  const nlohmann::json envelope = nlohmann::json::parse(*sent);
  return {envelope["content"][0]["text"].get<std::string>(), envelope["isError"].get<bool>()};
}

}  // namespace mw::test
