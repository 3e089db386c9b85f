// `marblewick mcp` killed at each step of one edit_note in turn: the server
// runs under this test's own tracer (ptrace), which counts the system calls
// that change the disk (creating, writing, syncing, renaming, removing) from
// the moment the edit is sent, and kills the server with SIGKILL as it
// enters the Nth, for N = 1, 2, ... until the edit is answered first. After
// each kill a fresh server reads the note back: it holds the last answered
// text or the new one, whole; a version moved on has the replaced text as
// its newest snapshot; every snapshot is whole; and the next write leaves no
// temporary file behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "nlohmann/json.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::mcp {
namespace {
namespace kill_steps {

namespace fs = std::filesystem;

// The calls an edit changes the disk with; each is one step a kill can
// fall before.
bool changes_the_disk(unsigned long long number) {
  static const std::set<unsigned long long> calls = {
      SYS_openat, SYS_write, SYS_pwrite64, SYS_fsync, SYS_fdatasync, SYS_rename, SYS_renameat, SYS_renameat2,
      SYS_unlink, SYS_unlinkat, SYS_link, SYS_linkat, SYS_fchmod, SYS_mkdir, SYS_mkdirat, SYS_ftruncate};
  return calls.contains(number);
}

// One `marblewick mcp` over pipes, traced or not. Traced, every thread of
// it stops at each system call's entry and exit; the test drives it from
// one thread and never waits on a clock: an answer is read once the
// server's write of it has returned.
class Server {
 public:
  Server(const fs::path& home, bool traced) : traced_(traced) {
    // A step of one of its own threads may end the server before it has
    // read what is sent to it: the write then fails, and the test goes on.
    ::signal(SIGPIPE, SIG_IGN);
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    std::vector<std::string> words = {"PATH=/usr/bin:/bin", "HOME=" + home.string(),
                                      "MARBLEWICK_CONFIG_DIR=" + (home / ".marblewick").string()};
    std::vector<char*> envp;
    for (auto& word : words) envp.push_back(word.data());
    envp.push_back(nullptr);
    std::string program = MW_BINARY;
    std::string mode = "mcp";
    char* argv[] = {program.data(), mode.data(), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(in_pipe[0], 0);
      ::dup2(out_pipe[1], 1);
      ::dup2(null, 2);
      if (traced) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
        ::raise(SIGSTOP);
      }
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_ = in_pipe[1];
    from_ = out_pipe[0];
    ::fcntl(from_, F_SETFL, O_NONBLOCK);
    if (traced) {
      int status = 0;
      ::waitpid(pid_, &status, __WALL);
      if (!WIFSTOPPED(status)) {
        ADD_FAILURE() << "the server could not be traced (ptrace refused)";
        pid_ = -1;
        return;
      }
      ::ptrace(PTRACE_SETOPTIONS, pid_, nullptr,
               PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
      ::ptrace(PTRACE_SYSCALL, pid_, nullptr, nullptr);
    }
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    if (pid_ > 0) kill();
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
  }

  void send(const nlohmann::json& message) {
    const std::string line = message.dump() + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
      const ssize_t n = ::write(to_, line.data() + sent, line.size() - sent);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  // Arms the kill: the server dies as it enters its `step`th call that
  // changes the disk from now on.
  void kill_at_step(int step) {
    kill_at_ = step;
    steps_ = 0;
  }
  bool killed() const { return pid_ < 0; }

  // The next answer line; nothing when the server was killed (or ended)
  // before it.
  std::optional<nlohmann::json> receive() {
    for (;;) {
      if (auto line = buffered_line()) return line;
      if (pid_ < 0) return std::nullopt;
      if (!traced_) {
        pollfd ready{.fd = from_, .events = POLLIN, .revents = 0};
        // A generous ceiling only: a server that stops answering fails the
        // test instead of hanging it.
        if (::poll(&ready, 1, 60'000) != 1 || !read_some()) return std::nullopt;
        continue;
      }
      step();
    }
  }

  void kill() {
    ::kill(pid_, SIGKILL);
    reap();
  }

  // Asks an untraced server to stop as a service manager does (SIGTERM):
  // it ends as at the end of its input, its notebook closed. Answers how it
  // ended.
  int stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  std::optional<nlohmann::json> buffered_line() {
    const auto end = buffer_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    auto line = nlohmann::json::parse(buffer_.substr(0, end));
    buffer_.erase(0, end + 1);
    return line;
  }

  bool read_some() {
    char chunk[65536];
    const ssize_t n = ::read(from_, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // Takes the next stop of any of the server's threads and lets it go on,
  // unless it is the step the kill is armed for.
  void step() {
    int status = 0;
    const pid_t tid = ::waitpid(-1, &status, __WALL);
    if (tid < 0) {
      pid_ = -1;
      return;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (tid == pid_) {
        while (read_some()) {
        }
        pid_ = -1;
      }
      return;
    }
    int deliver = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof info, &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY && kill_at_ > 0 && changes_the_disk(info.entry.nr) &&
          ++steps_ == kill_at_) {
        kill();
        return;
      }
      // What the server wrote is read once its write has returned.
      if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
        while (read_some()) {
        }
      }
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_CLONE << 8)) ||
               status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
      // A new thread, or the program starting: nothing to pass on.
    } else if (WSTOPSIG(status) == SIGSTOP || WSTOPSIG(status) == SIGTRAP) {
      // A new thread's first stop.
    } else {
      deliver = WSTOPSIG(status);
    }
    ::ptrace(PTRACE_SYSCALL, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }

  // A traced leader's end is reported only once each of its traced
  // threads' ends has been taken.
  void reap() {
    for (;;) {
      int status = 0;
      const pid_t tid = ::waitpid(traced_ ? -1 : pid_, &status, __WALL);
      if (tid < 0 || (tid == pid_ && (WIFEXITED(status) || WIFSIGNALED(status)))) break;
    }
    pid_ = -1;
  }

  bool traced_;
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  int kill_at_ = 0;
  int steps_ = 0;
  std::string buffer_;
};

nlohmann::json call(std::int64_t id, const std::string& tool, nlohmann::json arguments) {
  return {{"jsonrpc", "2.0"},
          {"id", id},
          {"method", "tools/call"},
          {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
}

void handshake(Server& server) {
  server.send({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", nlohmann::json::object()}});
  EXPECT_TRUE(server.receive().has_value());
  server.send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
}

nlohmann::json answer_of(Server& server, std::int64_t id, const std::string& tool, nlohmann::json arguments) {
  server.send(call(id, tool, std::move(arguments)));
  const auto reply = server.receive();
  if (!reply) {
    ADD_FAILURE() << tool << ": no answer";
    return nullptr;
  }
  const auto& result = (*reply)["result"];
  EXPECT_FALSE(result.value("isError", true)) << reply->dump();
  return nlohmann::json::parse(result["content"][0]["text"].get<std::string>());
}

std::vector<fs::path> temporary_files(const fs::path& root) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    // A staged text or a displaced file kept aside is hidden too.
    if (name.find(".tmp.") != std::string::npos || name.find(".kept.") != std::string::npos) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// The steps are shared among a few runs side by side, each in a notebook of
// its own taking every kShards-th step, so the table costs a fraction of
// its length in time.
constexpr int kShards = 4;

class EditNoteKilledAtEachStep : public testing::TestWithParam<int> {};

TEST_P(EditNoteKilledAtEachStep, NoAnsweredTextIsLostAndNothingIsHalfWritten) {
  test::TempDir home;
  std::string id;
  std::string block;  // the metadata block every edit keeps
  std::string text;   // the note's text as last answered (or found after a kill)
  std::int64_t version = 0;
  std::int64_t next_id = 1;
  {
    Server server(home.path(), false);
    handshake(server);
    const auto created = answer_of(server, next_id++, "create_note", {{"name", "Steps"}});
    id = created["id"];
    const auto read = answer_of(server, next_id++, "read_note", {{"note_id", id}});
    block = read["content"];
    // One edit first, so that the edits below each replace an answered
    // text and keep it as a snapshot.
    const auto done = answer_of(server, next_id++, "edit_note", {{"note_id", id}, {"content", "# First\n"}});
    text = block + "# First\n";
    version = done["version"];
  }

  int steps = 0;
  for (int step = 1 + GetParam();; step += kShards) {
    const std::string sent = "# Step " + std::to_string(step) + "\n\n" + std::string(100 + 37 * step, 's') + "\n";
    bool answered = false;
    {
      Server server(home.path(), true);
      handshake(server);
      server.kill_at_step(step);
      server.send(call(next_id++, "edit_note", {{"note_id", id}, {"content", sent}}));
      if (const auto reply = server.receive()) {
        const auto done = nlohmann::json::parse((*reply)["result"]["content"][0]["text"].get<std::string>());
        ASSERT_EQ(done["status"], "updated") << reply->dump();
        answered = true;
      } else {
        ASSERT_TRUE(server.killed());
      }
    }

    Server reopened(home.path(), false);
    handshake(reopened);
    const auto read = answer_of(reopened, next_id++, "read_note", {{"note_id", id}});
    const std::string now = read["content"];
    const std::int64_t now_version = read["version"];
    const std::string replaced = text;
    if (answered) {
      EXPECT_EQ(now, block + sent) << "step " << step;
      EXPECT_EQ(now_version, version + 1) << "step " << step;
    } else if (now == text) {
      // Killed before the new text took the file's place: nothing moved.
      EXPECT_EQ(now_version, version) << "step " << step << ": a version without its text";
    } else {
      // Killed after: the file holds the new text, whole; the database has
      // it, or is behind by this one unanswered edit, never ahead.
      ASSERT_EQ(now, block + sent) << "step " << step << ": the note holds neither text whole";
      EXPECT_TRUE(now_version == version || now_version == version + 1) << "step " << step;
    }
    const bool moved_on = now_version == version + 1;

    const auto history = answer_of(reopened, next_id++, "version_history", {{"note_id", id}});
    ASSERT_TRUE(history.is_array());
    std::int64_t newest = 0;
    for (const auto& snapshot : history) {
      const std::int64_t number = snapshot["version_number"];
      const auto kept = answer_of(reopened, next_id++, "read_version", {{"note_id", id}, {"version_number", number}});
      EXPECT_EQ(kept["content"].get<std::string>().size(), snapshot["content_size"].get<std::size_t>())
          << "step " << step << ": snapshot " << number << " is not whole";
      newest = std::max(newest, number);
    }
    if (moved_on) {
      // The answered text the edit replaced is kept.
      ASSERT_GT(newest, 0) << "step " << step;
      const auto kept = answer_of(reopened, next_id++, "read_version", {{"note_id", id}, {"version_number", newest}});
      EXPECT_EQ(kept["content"], replaced) << "step " << step << ": the replaced text is not the newest snapshot";
    }
    text = now;
    version = now_version;
    if (answered) {
      steps = step - 1;
      break;
    }
  }
  // An edit changes the disk in several steps; each was a kill's place.
  EXPECT_GT(steps, 5);

  // What a kill left under a hidden name is taken over by the next start,
  // and what the last edit displaced goes as its server stops.
  {
    Server server(home.path(), false);
    handshake(server);
    const auto done = answer_of(server, next_id++, "edit_note", {{"note_id", id}, {"content", "# Last\n"}});
    EXPECT_EQ(done["version"], version + 1);
    const int ended = server.stop();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << ended;
  }
  EXPECT_EQ(temporary_files(home.path()), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(Shards, EditNoteKilledAtEachStep, testing::Range(0, kShards));

}  // namespace kill_steps
}  // namespace
}  // namespace mw::mcp
