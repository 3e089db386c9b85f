// `marblewick mcp` killed with SIGKILL while it runs edit_note in a loop:
// after each restart every acknowledged edit is there, the note's file, its
// newest snapshot and the database agree, every snapshot is whole, and no
// temporary file outlives the next write in its directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nlohmann/json.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::mcp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One `marblewick mcp` over pipes. Every read has a deadline, so a server
// that stops answering fails the test instead of hanging it.
class Child {
 public:
  explicit Child(const fs::path& home) {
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
      ::setsid();
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(in_pipe[0], 0);
      ::dup2(out_pipe[1], 1);
      ::dup2(null, 2);
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    to_ = in_pipe[1];
    from_ = out_pipe[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) kill();
  }

  void send(const nlohmann::json& message) {
    const std::string line = message.dump() + "\n";
    for (std::size_t sent = 0; sent < line.size();) {
      const ssize_t n = ::write(to_, line.data() + sent, line.size() - sent);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  // The next answer line, or nothing when the server ended or the deadline
  // passed.
  std::optional<nlohmann::json> receive() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        auto line = nlohmann::json::parse(buffer_.substr(0, end));
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd ready{.fd = from_, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  void kill() { end(SIGKILL); }
  // Asks the server to stop as a service manager does (SIGTERM) or Ctrl+C
  // (SIGINT): it ends as at the end of its input, its notebook closed.
  // Answers how it ended.
  int stop(int signal = SIGTERM) { return end(signal); }

 private:
  int end(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(to_);
    ::close(from_);
    pid_ = -1;
    return status;
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buffer_;
};

nlohmann::json call(std::int64_t id, const std::string& tool, nlohmann::json arguments) {
  return {{"jsonrpc", "2.0"},
          {"id", id},
          {"method", "tools/call"},
          {"params", {{"name", tool}, {"arguments", std::move(arguments)}}}};
}

// A session that has passed the handshake.
std::unique_ptr<Child> start(const fs::path& home) {
  auto child = std::make_unique<Child>(home);
  child->send({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", nlohmann::json::object()}});
  EXPECT_TRUE(child->receive().has_value());
  child->send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  return child;
}

// The tool answer of one call, parsed; fails the test on an error.
nlohmann::json answer_of(Child& child, std::int64_t id, const std::string& tool, nlohmann::json arguments) {
  child.send(call(id, tool, std::move(arguments)));
  const auto reply = child.receive();
  if (!reply) {
    ADD_FAILURE() << tool << ": no answer";
    return nullptr;
  }
  const auto& result = (*reply)["result"];
  EXPECT_FALSE(result.value("isError", true)) << reply->dump();
  return nlohmann::json::parse(result["content"][0]["text"].get<std::string>());
}

struct Tracked {
  std::string id;
  std::string block;                  // the metadata block every edit keeps
  std::string text;                   // the newest acknowledged text, block included
  std::int64_t version = 0;           // and its version
  std::optional<std::string> before;  // the text it replaced, held by the newest snapshot
};

// An edit sent and not yet answered.
struct Pending {
  std::size_t note = 0;
  std::string text;
};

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

TEST(EditNoteCrash, AcknowledgedEditsSurviveAKillAtAnyMoment) {
  test::TempDir home;
  std::vector<Tracked> notes;
  {
    auto child = start(home.path());
    for (int i = 0; i < 3; ++i) {
      const auto created = answer_of(*child, 100 + i, "create_note", {{"name", "Crash " + std::to_string(i)}});
      const std::string id = created["id"];
      const auto read = answer_of(*child, 200 + i, "read_note", {{"note_id", id}});
      // Made without content, the file holds the metadata block alone.
      notes.push_back({id, read["content"], read["content"], read["version"], std::nullopt});
    }
  }

  std::mt19937 random(27);
  std::int64_t next_id = 1000;
  std::size_t edits = 0;
  constexpr int kills = 12;
  for (int round = 0; round < kills; ++round) {
    // Several requests in the pipe at once: the kill falls while the
    // server works on whichever one it has reached.
    auto child = start(home.path());
    const std::size_t acknowledged = random() % 8;
    std::vector<Pending> sent;
    std::size_t answered = 0;
    while (answered < acknowledged) {
      while (sent.size() < answered + 4) {
        const std::size_t note = (edits + sent.size()) % notes.size();
        const std::string text = "# Edit " + std::to_string(round) + "." + std::to_string(sent.size()) + "\n\n" +
                                 std::string(200 + random() % 2000, 'a' + static_cast<char>(sent.size() % 26)) + "\n";
        child->send(call(next_id++, "edit_note", {{"note_id", notes[note].id}, {"content", text}}));
        sent.push_back({note, text});
      }
      const auto reply = child->receive();
      ASSERT_TRUE(reply.has_value()) << "round " << round;
      const auto& result = (*reply)["result"];
      ASSERT_FALSE(result.value("isError", true)) << reply->dump();
      const auto done = nlohmann::json::parse(result["content"][0]["text"].get<std::string>());
      ASSERT_EQ(done["status"], "updated") << done.dump();
      Tracked& note = notes[sent[answered].note];
      EXPECT_EQ(done["version"], note.version + 1);
      note.before = note.text;
      note.text = note.block + sent[answered].text;
      note.version = done["version"];
      ++answered;
    }
    edits += answered;
    // Where in the edit under way the kill falls: anywhere from its first
    // read to past its commit (an edit takes a few milliseconds here).
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 12'000));
    child->kill();
    child.reset();
    // The server may have gone on past the last answer read: the edits sent
    // and not answered may have been applied, in the order sent, the last
    // of them perhaps only partly.
    auto restarted = start(home.path());
    for (std::size_t n = 0; n < notes.size(); ++n) {
      Tracked& note = notes[n];
      std::vector<std::string> pending;
      for (std::size_t i = answered; i < sent.size(); ++i) {
        if (sent[i].note == n) pending.push_back(note.block + sent[i].text);
      }
      const auto read = answer_of(*restarted, next_id++, "read_note", {{"note_id", note.id}});
      const std::int64_t version = read["version"];
      const std::string text = read["content"];
      const std::int64_t applied = version - note.version;
      ASSERT_GE(applied, 0) << "round " << round << ": an acknowledged version was lost";
      ASSERT_LE(applied, static_cast<std::int64_t>(pending.size())) << "round " << round;
      const auto k = static_cast<std::size_t>(applied);
      if (k > 0) {
        note.before = k >= 2 ? pending[k - 2] : note.text;
        note.text = pending[k - 1];
        note.version = version;
        edits += k;
      }
      if (k < pending.size() && text == pending[k]) {
        // Killed between replacing the file and the commit: the file is
        // ahead of the database by an edit that was never acknowledged,
        // never behind it. Its snapshot row went with the transaction.
        note.text = text;
      } else {
        EXPECT_EQ(text, note.text) << "round " << round << ": the file and the database disagree";
      }

      const auto history = answer_of(*restarted, next_id++, "version_history", {{"note_id", note.id}});
      ASSERT_TRUE(history.is_array());
      std::int64_t newest = 0;
      for (const auto& snapshot : history) {
        const std::int64_t number = snapshot["version_number"];
        const auto kept = answer_of(*restarted, next_id++, "read_version",
                                    {{"note_id", note.id}, {"version_number", number}});
        EXPECT_EQ(kept["content"].get<std::string>().size(), snapshot["content_size"].get<std::size_t>())
            << "round " << round << ": snapshot " << number << " is not whole";
        newest = std::max(newest, number);
      }
      if (note.before) {
        ASSERT_GT(newest, 0);
        const auto kept =
            answer_of(*restarted, next_id++, "read_version", {{"note_id", note.id}, {"version_number", newest}});
        EXPECT_EQ(kept["content"], *note.before) << "round " << round << ": the newest snapshot is not the text replaced";
      }
    }
  }
  EXPECT_GT(edits, 0u);

  // What a kill left under a hidden name is taken over by the next start,
  // and what the last edits displaced goes as the server stops.
  {
    auto child = start(home.path());
    for (std::size_t n = 0; n < notes.size(); ++n) {
      const auto done =
          answer_of(*child, next_id++, "edit_note", {{"note_id", notes[n].id}, {"content", "# Last\n"}});
      EXPECT_EQ(done["version"], notes[n].version + 1);
    }
    const int ended = child->stop();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << ended;
  }
  EXPECT_EQ(temporary_files(home.path()), std::vector<fs::path>{});
}

// `marblewick mcp` killed with SIGKILL during a burst of create_note: after
// the restart every note the notebook lists has its file, whether or not
// its creation was answered.
TEST(CreateNoteCrash, NoNoteIsLeftWithoutItsFile) {
  test::TempDir home;
  std::mt19937 random(41);
  std::int64_t next_id = 1;
  constexpr int kills = 12;
  for (int round = 0; round < kills; ++round) {
    auto child = start(home.path());
    for (int i = 0; i < 6; ++i) {
      child->send(call(next_id++, "create_note",
                       {{"name", "Burst " + std::to_string(round) + "." + std::to_string(i)},
                        {"content", "# Burst\n\n" + std::string(200 + random() % 2000, 'b') + "\n"}}));
    }
    ASSERT_TRUE(child->receive().has_value()) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 8'000));
    child->kill();
    child.reset();

    auto restarted = start(home.path());
    const auto listed = answer_of(*restarted, next_id++, "list_notes", nlohmann::json::object());
    ASSERT_TRUE(listed.is_array());
    for (const auto& note : listed) {
      restarted->send(call(next_id++, "read_note", {{"note_id", note["id"]}}));
      const auto reply = restarted->receive();
      ASSERT_TRUE(reply.has_value());
      EXPECT_FALSE((*reply)["result"].value("isError", true))
          << "round " << round << ": a note without its file: " << note.dump() << " " << reply->dump();
    }
  }
}

// The file of the note `id` in the notes folder of `home`.
fs::path note_file(const fs::path& home, const std::string& id) {
  for (const auto& entry : fs::directory_iterator(home / ".marblewick" / "notes")) {
    std::ifstream in(entry.path());
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().find(id) != std::string::npos) return entry.path();
  }
  return {};
}

// However the server ends, a program that held the note's file open across
// an edit and writes into it once the server is gone has its line kept:
// beside the note, named in the next server's answer, and nothing is left
// hidden. SIGTERM and SIGINT end the server as the end of its input does,
// its notebook closed.
TEST(ServerEnd, ALineWrittenIntoTheHeldFileAfterTheServerEndedReachesTheNextAnswer) {
  for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    test::TempDir home;
    std::int64_t next_id = 1;
    std::string id;
    {
      auto child = start(home.path());
      id = answer_of(*child, next_id++, "create_note", {{"name", "Held"}, {"content", "first\n"}})["id"];
      EXPECT_EQ(child->stop(), 0);
    }
    const fs::path file = note_file(home.path(), id);
    ASSERT_FALSE(file.empty());
    const int held = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held, 0);
    {
      auto child = start(home.path());
      EXPECT_EQ(answer_of(*child, next_id++, "edit_note", {{"note_id", id}, {"content", "agent edit\n"}})["status"],
                "updated");
      const int ended = child->stop(signal);
      if (signal == SIGKILL) {
        EXPECT_TRUE(WIFSIGNALED(ended)) << ended;
      } else {
        EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << ended;
      }
    }
    const std::string line = "LOGGER LINE AFTER THE SERVER ENDED\n";
    ASSERT_EQ(::write(held, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(held);
    {
      auto child = start(home.path());
      child->send(call(next_id++, "edit_note", {{"note_id", id}, {"content", "second agent edit\n"}}));
      const auto reply = child->receive();
      ASSERT_TRUE(reply.has_value());
      EXPECT_NE(reply->dump().find("Held.conflict.md"), std::string::npos) << reply->dump();
      EXPECT_EQ(child->stop(), 0);
    }
    std::ifstream in(file.parent_path() / "Held.conflict.md");
    std::ostringstream copy;
    copy << in.rdbuf();
    EXPECT_NE(copy.str().find(line), std::string::npos) << copy.str();
    for (const auto& entry : fs::recursive_directory_iterator(file.parent_path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with('.')) << "left hidden: " << entry.path();
    }
  }
}

}  // namespace
}  // namespace mw::mcp
