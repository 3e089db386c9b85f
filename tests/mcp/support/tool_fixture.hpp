#pragma once

// A notebook for tool tests: a single-file database in a temporary home
// (HOME and MARBLEWICK_CONFIG_DIR point there), and calls through the real
// dispatch, answered as the agent would read them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "mcp/server_state.hpp"
#include "mcp/tools/dispatch.hpp"
#include "tests/mcp/support/raw_json.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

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

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = mcp::ServerState::open(home_.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().user_message();
    state_ = std::move(*opened);
  }

  // Calls `name` with `arguments` as JSON text; an empty text sends no
  // `arguments` member at all.
  ToolAnswer call_raw(const std::string& name, const std::string& arguments) {
    std::string params = "{\"name\":" + nlohmann::json(name).dump();
    if (!arguments.empty()) params += ",\"arguments\":" + arguments;
    params += "}";
    RawJson raw(params);
    auto envelope = mcp::tools::call_tool(*state_, raw.value());
    EXPECT_TRUE(envelope.has_value()) << (envelope ? "" : envelope.error().message);
    if (!envelope) return {"", true};
    return {(*envelope)["content"][0]["text"].get<std::string>(), (*envelope)["isError"].get<bool>()};
  }
  ToolAnswer call(const std::string& name, const nlohmann::json& arguments) { return call_raw(name, arguments.dump()); }

  // The answer of a call expected to succeed, as JSON.
  nlohmann::json ok(const std::string& name, const nlohmann::json& arguments) { return call(name, arguments).json(); }

  // The text of a call expected to fail.
  std::string refused(const std::string& name, const nlohmann::json& arguments) {
    ToolAnswer answer = call(name, arguments);
    EXPECT_TRUE(answer.is_error) << answer.text;
    return answer.text;
  }

  // Runs `work(db)` under the server's lock, for arranging and checking.
  template <class Work>
  auto with_db(Work&& work) {
    auto guard = state_->lock();
    return std::forward<Work>(work)(guard.db());
  }
  std::string root_id() {
    return with_db([](local::Db& db) { return db.root_id(); });
  }

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path data_dir() const { return home_ / ".marblewick"; }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"MARBLEWICK_CONFIG_DIR", (home_ / "config").string()};
  std::unique_ptr<mcp::ServerState> state_;
};

}  // namespace mw::test
