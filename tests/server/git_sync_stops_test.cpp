// `marblewick server git` stopped by each signal at each moment of its
// work (a write, and a sync's fetch, merge and push, each held where git
// holds its lock files), while another clone pushes changes: the next
// start mends the clone by itself, serves every note a client was told was
// written, and a sync merges the other clone's change and pushes them all.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/store/tags.hpp"
#include "core/proxy/proxy_client.hpp"
#include "core/sync/sync_runner.hpp"
#include "tests/server/server_process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/git_sandbox.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

const std::string stops_token = "stops-token";

std::string acknowledged_note_file(const std::string& id, const std::string& body) {
  return "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\n" + body;
}

struct AcknowledgedNote {
  std::string id;
  std::string text;
};

struct Stop {
  const char* name;
  int signal;
};

class GitSyncStops : public ::testing::TestWithParam<Stop> {
 protected:
  GitSyncStops() {
    sandbox_.git(sandbox_.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
    sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "served"});
    // Holds the git of the verb named in `armed` (once) at the moment its
    // ref locks are taken, until `release` is there or it is ended.
    const fs::path hook = served_ / ".git" / "hooks" / "reference-transaction";
    std::ofstream(hook) << "#!/bin/sh\n"
                           "cat > /dev/null\n"
                           "[ \"$1\" = prepared ] || exit 0\n"
                           "verb=$(tr '\\0' '\\n' < /proc/$PPID/cmdline | sed -n 2p)\n"
                           "[ \"$verb\" = \"$(cat '" + armed_.string() + "' 2>/dev/null)\" ] || exit 0\n"
                           "mv '" + armed_.string() + "' '" + (sandbox_ / "taken").string() + "' 2>/dev/null || exit 0\n"
                           "echo $PPID > '" + (sandbox_ / "held.tmp").string() + "'\n"
                           "mv '" + (sandbox_ / "held.tmp").string() + "' '" + held_.string() + "'\n"
                           "while [ ! -e '" + release_.string() + "' ]; do sleep 0.02; done\n";
    fs::permissions(hook, fs::perms::owner_all);
  }

  std::unique_ptr<ServerProcess> start() {
    return std::make_unique<ServerProcess>(
        ServerOptions{.storage = {"git", served_.string(), "origin", "main"},
                      .env = {{"HOME", (sandbox_ / "server-home").string()},
                              {"MARBLEWICK_CONFIG_DIR", (sandbox_ / "server-home" / ".marblewick").string()},
                              {"MARBLEWICK_SERVER_TOKEN", stops_token},
                              {"GIT_CONFIG_NOSYSTEM", "1"},
                              {"GIT_AUTHOR_NAME", "T"},
                              {"GIT_AUTHOR_EMAIL", "t@example.com"},
                              {"GIT_COMMITTER_NAME", "T"},
                              {"GIT_COMMITTER_EMAIL", "t@example.com"}}});
  }

  static std::unique_ptr<proxy::ProxyClient> connect_to(ServerProcess& server) {
    auto connected = proxy::ProxyClient::connect("http://127.0.0.1:" + std::to_string(server.port()) + "/",
                                                 SecretString(stops_token));
    return connected ? std::move(*connected) : nullptr;
  }

  // Writes `count` notes through the server, each acknowledged.
  void write_notes(ServerProcess& server, int count) {
    const auto client = connect_to(server);
    ASSERT_NE(client, nullptr);
    for (int i = 0; i < count; ++i) {
      const std::string name = "note " + std::to_string(written_.size());
      auto note = client->add_note({.directory_id = client->root_id(), .name = name});
      ASSERT_TRUE(note) << note.error();
      const std::string text = "# " + name + "\n\nAcknowledged.\n";
      ASSERT_TRUE(client->update_note_content({.note_id = note->id, .content = text}));
      written_.push_back({note->id, text});
    }
  }

  // Another clone changes the same table files and pushes, so that the
  // served clone's next sync has something to fetch and must merge.
  void push_from_another_clone() {
    const fs::path other = sandbox_ / "other";
    if (!fs::exists(other)) sandbox_.git(sandbox_.path(), {"clone", "-q", "remote.git", "other"});
    {
      auto db = local::Db::git(other.string(), "origin", "main", {.paths = sandbox_.user_paths()});
      ASSERT_TRUE(db) << db.error();
      const std::string tag = "theirs-" + std::to_string(theirs_.size());
      ASSERT_TRUE(local::add_tag(*db, {.name = tag}));
      theirs_.push_back(tag);
    }
    const auto pushed = run(SyncJob{.job = SyncJob::Git{.path = other.string(), .remote = "origin", .branch = "main"}});
    ASSERT_TRUE(pushed) << pushed.error();
  }

  static Result<void> sync(ServerProcess& server) {
    const auto client = connect_to(server);
    if (!client) return std::unexpected(Error::backend_error("no connection"));
    return run(*client->sync_job());
  }

  // Waits for the index to be written by a write of the server's, which
  // `writers` keep making.
  bool wait_for_index_lock() {
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return false;
    bool seen = ::inotify_add_watch(watch, (served_ / ".git").c_str(), IN_CREATE) < 0;
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (!seen && std::chrono::steady_clock::now() < end) {
      pollfd ready{watch, POLLIN, 0};
      if (::poll(&ready, 1, 1000) <= 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; n > 0 && at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string_view(event->name) == "index.lock") seen = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    ::close(watch);
    return seen;
  }

  // Stops the server with the case's signal in the middle of a write.
  void stop_during_a_write(ServerProcess& server, int signal) {
    std::atomic<bool> writing = true;
    std::jthread writer([&] {
      const auto client = connect_to(server);
      for (int i = 0; client && writing; ++i) {
        auto note = client->add_note({.directory_id = client->root_id(), .name = "during " + std::to_string(i)});
        if (!note) return;
        const std::string text = "Written during the stop.\n";
        if (!client->update_note_content({.note_id = note->id, .content = text})) return;
        const std::scoped_lock lock(mutex_);
        written_.push_back({note->id, text});
      }
    });
    EXPECT_TRUE(wait_for_index_lock());
    ::kill(server.pid(), signal);
    writing = false;
    writer.join();
    expect_ended_as_asked(server, signal);
  }

  // Every signal but SIGKILL ends the server as Ctrl+C does: its writes
  // finished, its notebook closed.
  static void expect_ended_as_asked(ServerProcess& server, int signal) {
    const int status = server.wait_exit(60s);
    if (signal == SIGKILL) return;
    EXPECT_EQ(status, 0) << server.out() << server.err();
    EXPECT_NE(server.out().find("shutting down"), std::string::npos) << server.out();
  }

  // Stops the server with the case's signal while its sync's git `verb`
  // holds its locks; the git carries on afterwards only where the stop
  // left it running.
  void stop_during_a_sync(ServerProcess& server, int signal, const std::string& verb) {
    fs::remove(held_);
    fs::remove(release_);
    std::ofstream(armed_) << verb << "\n";
    auto answer = std::async(std::launch::async, [&] { return sync(server); });
    ASSERT_TRUE(eventually([&] { return fs::exists(held_); }, 60s)) << verb << "\n" << server.out();
    pid_t git = 0;
    std::ifstream(held_) >> git;
    ASSERT_GT(git, 0);
    const auto git_gone = [git] { return !fs::exists("/proc/" + std::to_string(git)); };
    ::kill(server.pid(), signal);
    if (signal == SIGKILL) {
      server.wait_exit(60s);
    } else if (verb == "merge") {
      // A merge is never cut short: the stop waits for it.
      EXPECT_TRUE(server.wait_for_output("shutting down", 30s)) << server.out();
    } else {
      // The git waiting on the remote is ended with the stop.
      EXPECT_TRUE(eventually(git_gone, 30s)) << verb;
    }
    std::ofstream(release_) << "";
    EXPECT_TRUE(eventually(git_gone, 60s)) << verb;
    expect_ended_as_asked(server, signal);
    (void)answer.get();
    fs::remove(armed_);
  }

  // Every start after a stop: serving, every acknowledged note there with
  // its text; a sync then merges the other clone's change and pushes every
  // note; the clone is left with nothing to commit and no lock file.
  void expect_mended_and_synced(const std::string& after) {
    SCOPED_TRACE(after);
    auto server = start();
    ASSERT_TRUE(server->serving()) << server->out() << server->err();
    const auto client = connect_to(*server);
    ASSERT_NE(client, nullptr) << server->out();
    for (const AcknowledgedNote& note : written_) {
      auto text = client->fetch_note_content({.note_id = note.id});
      ASSERT_TRUE(text) << note.id << ": " << text.error() << "\n" << server->out();
      EXPECT_EQ(*text, acknowledged_note_file(note.id, note.text));
    }
    const auto synced = sync(*server);
    ASSERT_TRUE(synced) << synced.error() << "\n" << server->out();
    const std::string notes = sandbox_.git(sandbox_ / "remote.git", {"show", "main:.marblewick-db/Note.jsonl"});
    for (const AcknowledgedNote& note : written_) EXPECT_NE(notes.find(note.id), std::string::npos) << note.id;
    const std::string tags = sandbox_.git(sandbox_ / "remote.git", {"show", "main:.marblewick-db/Tag.jsonl"});
    for (const std::string& tag : theirs_) EXPECT_NE(tags.find(tag), std::string::npos) << tag;
    EXPECT_EQ(sandbox_.git(served_, {"status", "--porcelain"}), "");
    std::error_code error;
    for (fs::recursive_directory_iterator at(served_ / ".git", error), end; !error && at != end; at.increment(error)) {
      EXPECT_NE(at->path().extension(), ".lock") << at->path();
    }
    EXPECT_EQ(server->interrupt(), 0) << server->out();
  }

  GitSandbox sandbox_;
  fs::path served_ = sandbox_ / "served";
  fs::path armed_ = sandbox_ / "armed";
  fs::path held_ = sandbox_ / "held";
  fs::path release_ = sandbox_ / "release";
  std::mutex mutex_;
  std::vector<AcknowledgedNote> written_;
  std::vector<std::string> theirs_;
};

TEST_P(GitSyncStops, EveryMomentLeavesACloneTheNextStartServesAndSyncs) {
  const Stop stop = GetParam();
  {
    auto server = start();
    ASSERT_TRUE(server->serving()) << server->out() << server->err();
    write_notes(*server, 2);
    ASSERT_TRUE(sync(*server)) << server->out();
    EXPECT_EQ(server->interrupt(), 0);
  }
  for (const std::string moment : {"write", "fetch", "merge", "push"}) {
    SCOPED_TRACE(moment);
    push_from_another_clone();
    auto server = start();
    ASSERT_TRUE(server->serving()) << server->out() << server->err();
    write_notes(*server, 3);
    if (moment == "write") {
      stop_during_a_write(*server, stop.signal);
    } else {
      stop_during_a_sync(*server, stop.signal, moment);
    }
    if (HasFatalFailure()) return;
    expect_mended_and_synced(std::string(stop.name) + " during the " + moment);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, GitSyncStops,
                         ::testing::Values(Stop{"SIGTERM", SIGTERM}, Stop{"SIGINT", SIGINT}, Stop{"SIGKILL", SIGKILL},
                                           Stop{"SIGHUP", SIGHUP}),
                         [](const ::testing::TestParamInfo<Stop>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mw::test
