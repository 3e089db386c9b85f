#pragma once

// A server over a fresh single-file notebook in a temporary home, driven
// one line at a time, with helpers that read its answers.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "mcp/server.hpp"
#include "mcp/server_state.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

// The catalogue the server tests list.
inline std::vector<mcp::Tool> small_catalogue() {
  return {
      {.name = "list_notes",
       .description = "List notes",
       .inputSchema = {{"type", "object"}},
       .annotations = mcp::ToolAnnotations{.readOnlyHint = true}},
      {.name = "create_note", .description = "Create a note", .inputSchema = {{"type", "object"}}},
  };
}

class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = mcp::ServerState::open(platform::UserPaths::at_home(home_.path()));
    ASSERT_TRUE(opened.has_value()) << opened.error().user_message();
    state_ = std::move(*opened);
    server_.emplace(*state_, small_catalogue);
  }

  // The answer line to `line`, or nothing.
  std::optional<std::string> send(const std::string& line) { return server_->handle_message(line); }

  // The answer to `line` as JSON; fails the test when there is none.
  nlohmann::json ask(const std::string& line) {
    auto answer = send(line);
    EXPECT_TRUE(answer.has_value()) << line;
    return answer ? nlohmann::json::parse(*answer) : nlohmann::json();
  }

  void initialise() { ASSERT_FALSE(send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").has_value()); }

  // The envelope of a tools/call of `tool` with `arguments` (a JSON text).
  nlohmann::json call(const std::string& tool, const std::string& arguments) {
    nlohmann::json answer = ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool +
                                R"(","arguments":)" + arguments + "}}");
    EXPECT_TRUE(answer.contains("result")) << answer.dump();
    return answer["result"];
  }

  // The answer text of a call that must succeed, parsed.
  nlohmann::json call_ok(const std::string& tool, const std::string& arguments) {
    nlohmann::json result = call(tool, arguments);
    EXPECT_EQ(result["isError"], false) << result.dump();
    return nlohmann::json::parse(result["content"][0]["text"].get<std::string>());
  }

  // The error text of a call that must fail.
  std::string call_error(const std::string& tool, const std::string& arguments) {
    nlohmann::json result = call(tool, arguments);
    EXPECT_EQ(result["isError"], true) << result.dump();
    return result["content"][0]["text"].get<std::string>();
  }

  bool server_initialized() const { return server_->initialized(); }
  mcp::ServerState& state() { return *state_; }
  const TempDir& home() const { return home_; }

 private:
  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"MARBLEWICK_CONFIG_DIR", (home_.path() / ".marblewick").string()};
  std::unique_ptr<mcp::ServerState> state_;
  std::optional<mcp::McpServer> server_;
};

}  // namespace mw::test
