// `marblewick mcp` as a child process over pipes: what a client sees on
// standard output and standard error, and how the process ends.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/platform/subprocess.hpp"
#include "mcp/line_reader.hpp"
#include "nlohmann/json.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::mcp {
namespace {

class ServerProcess : public ::testing::Test {
 protected:
  platform::Completed run(std::string input, std::map<std::string, std::string, std::less<>> extra = {}) {
    platform::Command command{.program = MW_BINARY, .arguments = {"mcp"}};
    command.standard_input = std::move(input);
    command.environment = {{"HOME", home_.path().string()},
                           {"MARBLEWICK_CONFIG_DIR", (home_.path() / ".marblewick").string()}};
    command.environment.merge(extra);
    command.timeout = std::chrono::seconds(20);
    auto completed = platform::SystemProcessRunner().run(command);
    EXPECT_TRUE(completed.has_value());
    EXPECT_FALSE(completed->timed_out);
    return completed ? std::move(*completed) : platform::Completed{};
  }

  static std::string read_text(const std::filesystem::path& path) {
    std::ostringstream out;
    out << std::ifstream(path).rdbuf();
    return out.str();
  }

  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  test::TempDir home_;
};

TEST_F(ServerProcess, HandshakeListAndCallThenEndOfInputEndsCleanly) {
  const auto done =
      run("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}\n"
          "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
          "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n"
          "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"tools/"
          "call\",\"params\":{\"name\":\"list_notes\",\"arguments\":{}}}\n",
          {{"SPDLOG_LEVEL", "debug"}});
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  const auto answers = lines(done.standard_output);
  ASSERT_EQ(answers.size(), 3u) << done.standard_output;
  EXPECT_TRUE(answers[0].starts_with(R"({"jsonrpc":"2.0","id":1,"result":{"capabilities")"));
  const auto tools = nlohmann::json::parse(answers[1])["result"]["tools"];
  ASSERT_EQ(tools.size(), 43u);
  EXPECT_EQ(tools.front()["name"], "list_notes");
  EXPECT_EQ(tools.back()["name"], "list_devices");
  EXPECT_EQ(answers[2],
            R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"text":"[]","type":"text"}],"isError":false}})");
  // Debug logging goes to standard error only.
  EXPECT_NE(done.standard_error.find("Received: "), std::string::npos);
  EXPECT_NE(done.standard_error.find("MCP server shutting down"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(home_ / ".marblewick" / "data.redb"));
}

TEST_F(ServerProcess, TheLineLimitHoldsOverAPipe) {
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")";
  const std::string tail = "\"}\n";
  const std::string over = head + std::string(max_message_size + 1 - head.size() - tail.size(), 'x') + tail;
  const std::string at = head + std::string(max_message_size - head.size() - tail.size(), 'y') + tail;
  const auto done = run(over + at + "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  EXPECT_EQ(
      lines(done.standard_output),
      (std::vector<std::string>{
          R"x({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Message too large: 10485761 bytes (max 10485760 bytes)"}})x",
          R"({"jsonrpc":"2.0","id":1,"result":{}})", R"({"jsonrpc":"2.0","id":2,"result":{}})"}));
}

TEST_F(ServerProcess, ALineThatIsNotUtf8IsAnsweredAndTheSessionGoesOn) {
  const auto done =
      run("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"x\":\"\xff\"}\n"
          "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n");
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  EXPECT_EQ(lines(done.standard_output),
            (std::vector<std::string>{
                R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: invalid JSON"}})",
                R"({"jsonrpc":"2.0","id":2,"result":{}})"}));
  EXPECT_NE(done.standard_error.find("is not valid UTF-8"), std::string::npos) << done.standard_error;
}

TEST_F(ServerProcess, HostileFilesAndNumbersAreAnsweredAndServingGoesOn) {
  // A front matter that once made the YAML reader loop for ever, beside an
  // ordinary note.
  const std::filesystem::path folder = home_.path() / "notes";
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "comma.md") << "---\n,\n---\n# Body\n"; }
  { std::ofstream(folder / "fine.md") << "# Fine\n"; }
  const auto done = run(
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
      std::string(R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":0e-23,"y":[0e41,0.0e-30]}})") + "\n" +
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"discover_files","arguments":{"path":")" +
      folder.string() + "\"}}}\n" +
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"track_file","arguments":{"path":")" +
      (folder / "comma.md").string() + "\"}}}\n" +
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"track_file","arguments":{"path":")" +
      (folder / "fine.md").string() + "\"}}}\n" +
      R"({"jsonrpc":"2.0","id":5,"method":"ping"})" "\n");
  EXPECT_EQ(done.exit_code, 0) << done.standard_error;
  const std::vector<std::string> answers = lines(done.standard_output);
  ASSERT_EQ(answers.size(), 5u) << done.standard_output;
  EXPECT_EQ(answers[0], R"({"jsonrpc":"2.0","id":1,"result":{}})");
  const auto discovered = nlohmann::json::parse(answers[1]);
  EXPECT_EQ(discovered["result"]["isError"], false) << answers[1];
  const auto report = [&](std::size_t at) {
    const auto answer = nlohmann::json::parse(answers[at]);
    EXPECT_EQ(answer["result"]["isError"], false) << answers[at];
    return nlohmann::json::parse(answer["result"]["content"][0]["text"].get<std::string>());
  };
  const auto refused = report(2);
  EXPECT_EQ(refused["success_count"], 0) << refused.dump();
  ASSERT_EQ(refused["errors"].size(), 1u) << refused.dump();
  EXPECT_NE(refused["errors"][0]["error"].get<std::string>().find("invalid YAML"), std::string::npos);
  EXPECT_EQ(report(3)["success_count"], 1);
  EXPECT_EQ(answers[4], R"({"jsonrpc":"2.0","id":5,"result":{}})");
  EXPECT_EQ(read_text(folder / "comma.md"), "---\n,\n---\n# Body\n");
}

TEST_F(ServerProcess, ASecondOwnerOfTheNotebookIsRefusedWithTheLockMessage) {
  test::ScopedEnv home_env("HOME", home_.path().string());
  auto holder = local::Db::single_file((home_ / ".marblewick" / "data.redb").string());
  ASSERT_TRUE(holder.has_value());
  const auto done = run("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n");
  EXPECT_EQ(done.exit_code, 1);
  EXPECT_EQ(done.standard_output, "");
  const std::string message =
      "Initialization failed: Database is locked by another Marblewick process (TUI or daemon). Close the other "
      "instance first, then restart the MCP server.";
  EXPECT_NE(done.standard_error.find("Failed to initialize: " + message), std::string::npos) << done.standard_error;
  EXPECT_NE(done.standard_error.find("Error: " + message), std::string::npos);
}

}  // namespace
}  // namespace mw::mcp
