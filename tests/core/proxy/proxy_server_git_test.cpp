// The dispatcher over a notebook kept in git with a bare remote: a sync
// brings what another clone pushed, the served notebook shows it, and it
// takes writes afterwards, also when the job failed after its pull.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/proxy/proxy_server.hpp"
#include "core/sync/served_sync.hpp"
#include "core/sync/sync_runner.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/scoped_env.hpp"

namespace mw::proxy {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

const ProxyResponse unit{ProxyResponse::Ok{ResultPayload{result::Unit{}}}};

std::unique_ptr<CoreBackend> open(const fs::path& clone, const platform::UserPaths& paths) {
  auto db = local::Db::git(clone.string(), "origin", "main", {.paths = paths});
  EXPECT_TRUE(db) << db.error();
  if (!db) return nullptr;
  return std::make_unique<local::LocalBackend>(std::move(*db));
}

SyncJob job_for(const fs::path& clone) {
  return SyncJob{SyncJob::Git{.path = clone.string(), .remote = "origin", .branch = "main"}};
}

// The tag names the server answers, sorted.
Words tag_names(ProxyServer& server) {
  const ProxyResponse answer = server.handle({ops::FetchTags{}});
  Words names;
  const auto* ok = std::get_if<ProxyResponse::Ok>(&answer.outcome);
  const auto* tags = ok ? ok->payload.get_if<result::Tags>() : nullptr;
  EXPECT_NE(tags, nullptr) << answer;
  if (tags) {
    for (const TagData& tag : *tags) names.push_back(tag.name);
  }
  std::ranges::sort(names);
  return names;
}

void expect_tag_added(ProxyServer& server, const std::string& name) {
  const ProxyResponse answer = server.handle({ops::AddTag{.name = name}});
  const auto* ok = std::get_if<ProxyResponse::Ok>(&answer.outcome);
  EXPECT_TRUE(ok && ok->payload.holds<result::Tag>()) << answer;
}

// A bare remote with the served clone; another clone writes beside it.
struct SharedRemote {
  SharedRemote() {
    sandbox.git(sandbox.path(), {"init", "-q", "--bare", "-b", "main", "remote.git"});
    sandbox.git(sandbox.path(), {"clone", "-q", "remote.git", "served"});
  }

  // Clones the other side when it is missing, adds a tag there and pushes it.
  void push_tag_from_other(const std::string& name) {
    if (!fs::exists(other)) sandbox.git(sandbox.path(), {"clone", "-q", "remote.git", "other"});
    auto backend = open(other, sandbox.user_paths());
    ASSERT_NE(backend, nullptr);
    const auto added = backend->add_tag({.name = name});
    ASSERT_TRUE(added) << added.error();
    const auto pushed = run(job_for(other));
    ASSERT_TRUE(pushed) << pushed.error();
  }

  mw::test::GitSandbox sandbox;
  mw::test::ScopedEnv config{"MARBLEWICK_CONFIG_DIR", (sandbox.home() / "config").string()};
  fs::path served = sandbox / "served";
  fs::path other = sandbox / "other";
};

TEST(GitServedNotebook, SyncBringsAnotherClonesRowsAndTheNextWriteSucceeds) {
  SharedRemote remote;
  auto backend = open(remote.served, remote.sandbox.user_paths());
  ASSERT_NE(backend, nullptr);
  ProxyServer server(std::move(backend), served_sync_steps());
  expect_tag_added(server, "served-1");
  ASSERT_EQ(server.handle({Sync{}}), unit);

  remote.push_tag_from_other("other-1");
  if (HasFatalFailure()) return;

  EXPECT_EQ(server.handle({Sync{}}), unit);
  EXPECT_EQ(tag_names(server), (Words{"other-1", "served-1"}));
  expect_tag_added(server, "served-2");
  EXPECT_EQ(server.handle({Sync{}}), unit);

  // What the server wrote after the pull reached the remote.
  remote.sandbox.git(remote.other, {"pull", "-q", "origin", "main"});
  auto reopened = open(remote.other, remote.sandbox.user_paths());
  ASSERT_NE(reopened, nullptr);
  ProxyServer other(std::move(reopened), served_sync_steps());
  EXPECT_EQ(tag_names(other), (Words{"other-1", "served-1", "served-2"}));
}

// A job can end badly after its pull moved the branch; the served notebook
// must still read the pulled rows and take writes.
TEST(GitServedNotebook, AJobThatEndsBadlyAfterItsPullStillLeavesTheNotebookCurrent) {
  struct Case {
    std::string name;
    std::function<Result<void>()> ending;  // after the real job ran
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"fails",
       [] { return Result<void>(std::unexpected(Error::merge_conflict("Tag row changed on both sides"))); },
       "Merge conflict detected: " + Error::merge_conflict("Tag row changed on both sides").display()},
      {"throws", []() -> Result<void> { throw std::runtime_error("worker lost"); },
       "Backend operation failed: " + Error::backend_error("sync task panicked: worker lost").display()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedRemote remote;
    bool badly = false;
    auto backend = open(remote.served, remote.sandbox.user_paths());
    ASSERT_NE(backend, nullptr);
    SyncSteps steps = served_sync_steps();
    steps.run = [&, run_job = steps.run](SyncJob job) -> Result<void> {
      auto ran = run_job(std::move(job));
      EXPECT_TRUE(ran) << ran.error();
      if (!badly) return ran;
      return c.ending();
    };
    ProxyServer server(std::move(backend), std::move(steps));
    ASSERT_EQ(server.handle({Sync{}}), unit);  // publishes the notebook
    remote.push_tag_from_other("other-1");
    if (HasFatalFailure()) return;

    badly = true;
    EXPECT_EQ(server.handle({Sync{}}), (ProxyResponse{ProxyResponse::Err{c.answer}}));
    EXPECT_EQ(tag_names(server), (Words{"other-1"}));
    expect_tag_added(server, "served-1");
    badly = false;
    EXPECT_EQ(server.handle({Sync{}}), unit);
    EXPECT_EQ(tag_names(server), (Words{"other-1", "served-1"}));
  }
}

}  // namespace
}  // namespace mw::proxy
