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
#include "tests/mcp/support/tool_call.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = mcp::ServerState::open(user_paths(home_.path(), home_ / "config"));
    ASSERT_TRUE(opened.has_value()) << opened.error().user_message();
    state_ = std::move(*opened);
  }

  // Calls `name` with `arguments` as JSON text; an empty text sends no
  // `arguments` member at all.
  ToolAnswer call_raw(const std::string& name, const std::string& arguments) {
    return call_tool_text(*state_, name, arguments.empty() ? std::nullopt : std::optional<std::string_view>(arguments));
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

  // Runs `work(backend)` under the server's lock, for arranging and
  // checking through the notebook's operations.
  template <class Work>
  auto with_db(Work&& work) {
    auto guard = state_->lock();
    return std::forward<Work>(work)(guard.backend());
  }
  std::string root_id() {
    return with_db([](local::LocalBackend& backend) { return backend.root_id(); });
  }

  const std::filesystem::path& home() const { return home_.path(); }
  std::filesystem::path data_dir() const { return home_ / "config"; }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"MARBLEWICK_CONFIG_DIR", (home_ / "config").string()};
  std::unique_ptr<mcp::ServerState> state_;
};

}  // namespace mw::test
