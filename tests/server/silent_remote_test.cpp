// A git store whose remote takes the connection and never answers, as a
// git:// server behind a stalled proxy does: a Sync fails within a bound,
// naming git, and Ctrl+C ends the server within seconds even while a Sync
// waits on that remote, leaving the clone free for the next server.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tests/server/server_process.hpp"
#include "tests/support/raw_http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;

// The server's own bound, which the test's two seconds replace.
constexpr auto remote_default_silence = 30s;

// git's identity for the server's commits, without any system configuration.
const std::map<std::string, std::string> git_env = {{"GIT_CONFIG_NOSYSTEM", "1"},
                                                     {"GIT_AUTHOR_NAME", "T"},
                                                     {"GIT_AUTHOR_EMAIL", "t@example.com"},
                                                     {"GIT_COMMITTER_NAME", "T"},
                                                     {"GIT_COMMITTER_EMAIL", "t@example.com"}};

class SilentRemote : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own git reads no configuration of the real home.
    const std::string env = "HOME='" + dir.path().string() + "' GIT_CONFIG_NOSYSTEM=1 git ";
    const std::string in_repo = env + "-C '" + repo.string() + "' ";
    for (const std::string& line :
         {env + "init -q -b main '" + repo.string() + "'",
          in_repo + "-c user.name=T -c user.email=t@example.com commit -q --allow-empty -m start",
          in_repo + "remote add origin git://127.0.0.1:" + std::to_string(remote.port()) + "/notes.git"}) {
      ASSERT_EQ(std::system((line + " >/dev/null 2>&1").c_str()), 0) << line;
    }
  }

  // `silence`: the server's bound on a silent remote, in seconds (none:
  // its default, half a minute).
  std::unique_ptr<ServerProcess> serve(std::optional<int> silence = std::nullopt) {
    auto env = git_env;
    if (silence) env["MARBLEWICK_GIT_SILENCE_SECONDS"] = std::to_string(*silence);
    return std::make_unique<ServerProcess>(
        ServerOptions{.storage = {"git", "--path", repo.string(), "--remote", "origin", "--branch", "main"},
                      .env = env});
  }

  // Sends a Sync on a connection of its own; the answer is read from it.
  static std::unique_ptr<RawConnection> send_sync(ServerProcess& server) {
    const std::string body = R"({"method":"Sync"})";
    auto connection = std::make_unique<RawConnection>(server.port());
    EXPECT_TRUE(connection->send("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                                 "Content-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
    return connection;
  }

  static void expect_named_git_failure(const std::string& answer, const std::string& how) {
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
    EXPECT_NE(answer.find(R"({"status":"Err","data":"Git operation failed: git error: git fetch )"), std::string::npos)
        << answer;
    EXPECT_NE(answer.find(how), std::string::npos) << answer;
    EXPECT_EQ(answer.find("sqlite"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Database"), std::string::npos) << answer;
  }

  RawHttpServer remote;  // accepts, never answers
  TempDir dir;
  std::filesystem::path repo = dir / "notes";
};

TEST_F(SilentRemote, TheSyncFailsNamingGitWithinItsBound) {
  const auto server = serve(2);
  ASSERT_TRUE(server->serving()) << server->out() << server->err();
  const auto started = std::chrono::steady_clock::now();
  const auto sync = send_sync(*server);
  // The server's bound is two seconds of silence here; the ceiling only
  // keeps a hang from holding the run.
  const std::string answer = sync->read_until(holds_answer, 150s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, remote_default_silence) << "the default bound held";
  EXPECT_TRUE(remote.wait_for_connections(1, 1));
  expect_named_git_failure(answer, "had no answer from the remote for 2 s");
  EXPECT_TRUE(server->wait_for_output("sync failed error=git error: git fetch had no answer")) << server->out();
  EXPECT_EQ(server->interrupt(), 0);
}

TEST_F(SilentRemote, InterruptEndsTheServerWhileASyncWaitsAndFreesTheClone) {
  auto server = serve();
  ASSERT_TRUE(server->serving()) << server->out() << server->err();
  const auto sync = send_sync(*server);
  ASSERT_TRUE(remote.wait_for_connections(1, 60)) << server->out();

  const auto started = std::chrono::steady_clock::now();
  ::kill(server->pid(), SIGINT);
  EXPECT_EQ(server->wait_exit(20s), 0) << server->out();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // The Sync that waited is answered before the server goes.
  expect_named_git_failure(sync->read_until(holds_answer, 5s), "was ended");
  server.reset();

  const auto next = serve();
  EXPECT_TRUE(next->serving()) << next->out() << next->err();
  EXPECT_EQ(next->interrupt(), 0) << next->out();
}

}  // namespace
}  // namespace mw::test
