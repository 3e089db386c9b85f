// The marblewick command line, in process and as the built executable.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cli/app.hpp"

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), "marblewick");
  std::ostringstream out;
  std::ostringstream err;
  const int status = mw::cli::run(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(CommandLine, VersionIsAnsweredByEveryCommand) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"-V"}, {"mcp", "--version"}, {"server", "memory", "-V"}, {"update", "--version"}}) {
    SCOPED_TRACE(args.front());
    const Outcome outcome = run(args);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "marblewick 0.1.3\n");
  }
}

TEST(CommandLine, HelpListsTheCommandsOnStandardOutput) {
  const Outcome outcome = run({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.out.find("Unified entry point for Marblewick"), std::string::npos);
  for (const char* command : {"server", "mcp", "update", "--serve", "--status"}) {
    EXPECT_NE(outcome.out.find(command), std::string::npos) << command;
  }
}

TEST(CommandLine, ModesNotBuiltYetSaySoAndFail) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{}, "marblewick: the terminal UI is not available yet\n"},
      {{"--serve"}, "marblewick: the sync daemon is not available yet\n"},
      {{"--status"}, "marblewick: the daemon status is not available yet\n"},
      {{"mcp"}, "marblewick: the MCP server is not available yet\n"},
      {{"mcp", "auth"}, "marblewick: mcp auth is not available yet\n"},
      {{"server", "memory"}, "marblewick: the proxy server is not available yet\n"},
      {{"update"}, "marblewick: self-update is not available yet\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.message);
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(CommandLine, UnknownArgumentsFailWithStatusTwo) {
  const Outcome outcome = run({"bogus"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("bogus"), std::string::npos);
}

TEST(Executable, PrintsItsVersionAndExitsZero) {
  std::FILE* pipe = ::popen(MW_BINARY " --version", "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  const int status = ::pclose(pipe);
  EXPECT_EQ(out, "marblewick 0.1.3\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
