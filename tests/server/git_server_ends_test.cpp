// `marblewick server git` ended while three clients write notes: by
// SIGTERM, which ends it as Ctrl+C does (its writes finished, its notebook
// closed, the clone at its branch), and by SIGKILL the moment a write has
// moved its branch, written a table file or written the index, after which
// the next start mends the clone. Either way every note a
// client was told was written is served with its text, and a sync that
// must merge another clone's change pushes them all.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/store/tags.hpp"
#include "core/proxy/proxy_client.hpp"
#include "core/sync/sync_runner.hpp"
#include "tests/server/server_process.hpp"
#include "tests/support/git_sandbox.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

const std::string ends_token = "ends-token";

// A note's file as the server writes it: the note's block, then `body`.
std::string served_note_file(const std::string& id, const std::string& body) {
  return "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\n" + body;
}

// A step of a write the server's next write is stopped at: a name made
// (`made`) or replaced in `folder` (below the clone), seen as it happens.
struct WriteStep {
  std::string name;
  std::string folder;
  std::optional<std::string> file;  // none: any file
  bool made = false;
};

const std::vector<WriteStep> write_steps = {
    {"the branch being moved", ".git/refs/heads", "main.lock", true},
    {"the branch moved", ".git/refs/heads", "main"},
    {"a table file written", ".marblewick-db", std::nullopt},
    {"the index being written", ".git", "index.lock", true},
    {"the index written", ".git", "index"},
};

struct WrittenNote {
  std::string id;
  std::string name;
  std::string text;
};

class GitServerEnds : public ::testing::Test {
 protected:
  GitServerEnds() {
    sandbox_.git(sandbox_.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
    sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "served"});
  }

  // Every start serves the same home, where the notes' texts live.
  std::unique_ptr<ServerProcess> start() {
    return std::make_unique<ServerProcess>(
        ServerOptions{.storage = {"git", served_.string(), "origin", "main"},
                      .env = {{"HOME", (sandbox_ / "server-home").string()},
                              {"MARBLEWICK_CONFIG_DIR", (sandbox_ / "server-home" / ".marblewick").string()},
                              {"MARBLEWICK_SERVER_TOKEN", ends_token},
                              {"GIT_CONFIG_NOSYSTEM", "1"},
                              {"GIT_AUTHOR_NAME", "T"},
                              {"GIT_AUTHOR_EMAIL", "t@example.com"},
                              {"GIT_COMMITTER_NAME", "T"},
                              {"GIT_COMMITTER_EMAIL", "t@example.com"}}});
  }

  static std::unique_ptr<proxy::ProxyClient> connect_to(ServerProcess& server) {
    auto connected = proxy::ProxyClient::connect("http://127.0.0.1:" + std::to_string(server.port()) + "/",
                                                 SecretString(ends_token));
    return connected ? std::move(*connected) : nullptr;
  }

  // Three clients add notes and write their texts until the server stops
  // answering; `end` is sent once `count` more of them were answered, at
  // once or, given `step`, the moment the next write takes that step.
  void write_until_ended(ServerProcess& server, std::size_t count, int end, const WriteStep* step = nullptr) {
    const std::size_t target = written_.size() + count;
    std::vector<std::jthread> writers;
    for (int w = 0; w < 3; ++w) {
      writers.emplace_back([this, &server, w, round = rounds_] {
        const auto client = connect_to(server);
        if (!client) return;
        const std::string root = client->root_id();
        for (int i = 0;; ++i) {
          const std::string name =
              "round " + std::to_string(round) + " client " + std::to_string(w) + " note " + std::to_string(i);
          auto note = client->add_note({.directory_id = root, .name = name});
          if (!note) return;
          const std::string text = "# " + name + "\n\nWritten before the end.\n";
          if (!client->update_note_content({.note_id = note->id, .content = text})) return;
          const std::scoped_lock lock(mutex_);
          written_.push_back({note->id, name, text});
          changed_.notify_all();
        }
      });
    }
    {
      std::unique_lock lock(mutex_);
      // A ceiling only: the writers answer within milliseconds each.
      ASSERT_TRUE(changed_.wait_for(lock, 60s, [&] { return written_.size() >= target; })) << server.out();
    }
    if (step != nullptr) {
      EXPECT_TRUE(wait_for_step(*step)) << step->name;
    }
    ::kill(server.pid(), end);
    writers.clear();
    ++rounds_;
  }

  // Waits until a write takes `step` (a ceiling only: writers never stop).
  bool wait_for_step(const WriteStep& step) {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return false;
    bool seen = ::inotify_add_watch(watch, (served_ / step.folder).c_str(), step.made ? IN_CREATE : IN_MOVED_TO) < 0;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!seen && std::chrono::steady_clock::now() < end) {
      pollfd ready{watch, POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; n > 0 && at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (!step.file || (event->len > 0 && std::string_view(event->name) == *step.file)) seen = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::close(watch);
    return seen;
  }

  // The next start serves every note written so far with its text, and
  // leaves the clone with nothing to commit.
  void expect_every_note_served(ServerProcess& server) {
    ASSERT_TRUE(server.serving()) << server.out() << server.err();
    EXPECT_EQ(sandbox_.git(served_, {"status", "--porcelain"}), "") << server.out();
    const auto client = connect_to(server);
    ASSERT_NE(client, nullptr);
    for (const WrittenNote& note : written_) {
      auto text = client->fetch_note_content({.note_id = note.id});
      ASSERT_TRUE(text) << note.name << ": " << text.error();
      EXPECT_EQ(*text, served_note_file(note.id, note.text)) << note.name;
    }
  }

  // Another clone of the pushed notebook pushes a change of the same
  // table files, so that the served clone's next sync must merge.
  void push_from_another_clone() {
    sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "other"});
    auto other = local::Db::git((sandbox_ / "other").string(), "origin", "main", {.paths = sandbox_.user_paths()});
    ASSERT_TRUE(other) << other.error();
    ASSERT_TRUE(local::add_tag(*other, {.name = "theirs"}));
    const auto pushed =
        run(SyncJob{.job = SyncJob::Git{.path = (sandbox_ / "other").string(), .remote = "origin", .branch = "main"}});
    ASSERT_TRUE(pushed) << pushed.error();
  }

  // The served clone syncs, merging the other clone's change, and every
  // written note reaches the remote.
  void expect_every_note_synced(ServerProcess& server) {
    const auto client = connect_to(server);
    ASSERT_NE(client, nullptr);
    const auto job = client->sync_job();
    ASSERT_TRUE(job);
    const auto synced = run(*job);
    ASSERT_TRUE(synced) << synced.error() << "\n" << server.out();
    const std::string notes = sandbox_.git(sandbox_ / "remote.git", {"show", "main:.marblewick-db/Note.jsonl"});
    for (const WrittenNote& note : written_) EXPECT_NE(notes.find(note.id), std::string::npos) << note.name;
    EXPECT_NE(sandbox_.git(sandbox_ / "remote.git", {"show", "main:.marblewick-db/Tag.jsonl"}).find("theirs"),
              std::string::npos);
    EXPECT_EQ(sandbox_.git(served_, {"status", "--porcelain"}), "");
  }

  // The notebook pushed once, and changed by another clone meanwhile.
  void start_notebook() {
    auto server = start();
    ASSERT_TRUE(server->serving()) << server->out() << server->err();
    const auto client = connect_to(*server);
    ASSERT_NE(client, nullptr);
    const auto job = client->sync_job();
    ASSERT_TRUE(job);
    const auto synced = run(*job);
    ASSERT_TRUE(synced) << synced.error() << "\n" << server->out();
    EXPECT_EQ(server->interrupt(), 0);
    push_from_another_clone();
  }

  GitSandbox sandbox_;
  fs::path served_ = sandbox_ / "served";
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<WrittenNote> written_;  // guarded by mutex_ while writers run
  int rounds_ = 0;
};

TEST_F(GitServerEnds, SigtermEndsTheServerAsCtrlCDoesWithEveryWrittenNoteInItsClone) {
  start_notebook();
  if (HasFatalFailure()) return;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto server = start();
    ASSERT_TRUE(server->serving()) << server->out() << server->err();
    write_until_ended(*server, 6, SIGTERM);
    EXPECT_EQ(server->wait_exit(30s), 0) << server->out() << server->err();
    EXPECT_NE(server->out().find("shutting down"), std::string::npos) << server->out();
    // Closed whole: nothing left to mend, nothing to commit.
    EXPECT_EQ(sandbox_.git(served_, {"status", "--porcelain"}), "");
  }
  auto server = start();
  expect_every_note_served(*server);
  expect_every_note_synced(*server);
  EXPECT_EQ(server->interrupt(), 0);
}

TEST_F(GitServerEnds, AfterSigkillAtAnyMomentTheNextStartServesAndSyncsEveryWrittenNote) {
  start_notebook();
  if (HasFatalFailure()) return;
  for (std::size_t round = 0; round < 2 * write_steps.size(); ++round) {
    const WriteStep& step = write_steps[round % write_steps.size()];
    SCOPED_TRACE(step.name);
    auto server = start();
    if (round > 0) expect_every_note_served(*server);
    ASSERT_TRUE(server->serving()) << server->out() << server->err();
    write_until_ended(*server, 4, SIGKILL, &step);
    EXPECT_EQ(server->wait_exit(30s), -1);
  }
  auto server = start();
  expect_every_note_served(*server);
  expect_every_note_synced(*server);
  EXPECT_EQ(server->interrupt(), 0);
}

}  // namespace
}  // namespace mw::test
