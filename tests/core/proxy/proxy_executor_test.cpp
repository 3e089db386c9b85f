// The executor: requests from many threads run one at a time in the order
// they were submitted, on a memory notebook exactly as one caller issuing
// them in that order would see; a slow job holds up later requests, never
// the threads that submit.

#include "core/proxy/proxy_executor.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/sync/served_sync.hpp"
#include "tests/core/proxy/submitted.hpp"
#include "tests/support/recording_backend.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::proxy {
namespace {

ProxyResponse call(ProxyExecutor& executor, ProxyRequest request) {
  std::promise<ProxyResponse> answer;
  auto answered = answer.get_future();
  EXPECT_TRUE(test::submit(executor, std::move(request),
                           [&answer](ProxyResponse response) { answer.set_value(std::move(response)); }));
  return answered.get();
}

template <class Kind>
const typename Kind::Value& value_of(const ProxyResponse& response) {
  const auto* ok = std::get_if<ProxyResponse::Ok>(&response.outcome);
  if (ok == nullptr) throw std::runtime_error("not an Ok answer");
  const auto* value = ok->payload.get_if<Kind>();
  if (value == nullptr) throw std::runtime_error("an answer of another kind");
  return *value;
}

class MemoryNotebook : public ::testing::Test {
 protected:
  MemoryNotebook() {
    auto db = local::Db::memory({.paths = test::user_paths(home_.path(), home_.path() / "config")});
    EXPECT_TRUE(db) << db.error();
    executor_ = std::make_unique<ProxyExecutor>(ProxyServer(std::make_unique<local::LocalBackend>(std::move(*db)), served_sync_steps()));
  }

  test::TempDir home_;
  test::ScopedEnv env_home_{"HOME", home_.path().string()};
  test::ScopedEnv env_config_{"MARBLEWICK_CONFIG_DIR", (home_.path() / "config").string()};
  std::unique_ptr<ProxyExecutor> executor_;
};

TEST_F(MemoryNotebook, ConcurrentVersionedWritesSucceedOncePerVersion) {
  const std::string root = value_of<result::Id>(call(*executor_, {RootId{}}));
  const Note note = value_of<result::Note>(call(*executor_, {ops::AddNote{.directory_id = root, .name = "shared"}}));
  const std::int64_t first = note.version_number;

  constexpr int writers = 8;
  constexpr int writes = 200;
  struct Outcome {
    int writer;
    int write;
    std::optional<std::int64_t> new_version;  // none: refused
  };
  std::vector<Outcome> outcomes;  // appended on the store thread only
  std::vector<std::thread> threads;
  for (int writer = 0; writer < writers; ++writer) {
    threads.emplace_back([&, writer] {
      // Every writer names the versions in turn, as if each had read the
      // one before; only the first to arrive at a version may write it.
      for (int write = 0; write < writes; ++write) {
        ops::UpdateNoteContentVersioned update{.note_id = note.id,
                                               .content = fmt::format("writer {} write {}", writer, write),
                                               .expected_version = first + write};
        EXPECT_TRUE(test::submit(*executor_, {update}, [&outcomes, writer, write](ProxyResponse response) {
          std::optional<std::int64_t> new_version;
          if (const auto* ok = std::get_if<ProxyResponse::Ok>(&response.outcome)) {
            if (const auto* result = ok->payload.get_if<result::UpdateResultData>()) {
              if (const auto* success = std::get_if<UpdateResult::Success>(&result->outcome)) {
                new_version = success->new_version;
              }
            }
          } else {
            EXPECT_EQ(response, (ProxyResponse{ProxyResponse::Err{"Merge conflict detected"}}));
          }
          outcomes.push_back({writer, write, new_version});
        }));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Answered behind every write.
  const auto version = call(*executor_, {ops::FetchNoteVersionNumber{.note_id = note.id}});
  const auto content = call(*executor_, {ops::FetchNoteContent{.note_id = note.id}});

  ASSERT_EQ(outcomes.size(), std::size_t{writers * writes});
  std::vector<int> next(writers, 0);
  std::map<std::int64_t, int> successes;  // new version -> the write that made it
  std::string last_content;
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.write, next[outcome.writer]++) << "writer " << outcome.writer << " answered out of order";
    if (!outcome.new_version) continue;
    EXPECT_EQ(*outcome.new_version, first + outcome.write + 1);
    EXPECT_TRUE(successes.emplace(*outcome.new_version, outcome.write).second);
    last_content = fmt::format("writer {} write {}", outcome.writer, outcome.write);
  }
  EXPECT_EQ(successes.size(), std::size_t{writes});
  EXPECT_EQ(value_of<result::VersionNumber>(version), first + writes);
  EXPECT_EQ(value_of<result::Text>(content), last_content);
}

TEST_F(MemoryNotebook, AnswersAsOneCallerIssuingTheRequestsInOrder) {
  const std::string root = value_of<result::Id>(call(*executor_, {RootId{}}));
  // Submitted without waiting: each request relies on the one before.
  std::vector<ProxyResponse> answers;
  // An array, not a vector, which would copy them: a copy of a request
  // compiles the variant's copy for all its hundred alternatives, a few
  // hundred MB of this compile.
  ProxyRequest stream[] = {
      {ops::AddNoteWithId{.note_id = "0190c3d2-5a1e-7000-8000-000000000001", .directory_id = root, .name = "first"}},
      {ops::RenameNote{.note_id = "0190c3d2-5a1e-7000-8000-000000000001", .name = "renamed"}},
      {ops::UpdateNoteContent{.note_id = "0190c3d2-5a1e-7000-8000-000000000001", .content = "# Hello"}},
      {ops::FetchNoteContent{.note_id = "0190c3d2-5a1e-7000-8000-000000000001"}},
      {ops::RemoveNote{.note_id = "0190c3d2-5a1e-7000-8000-000000000001"}},
      {ops::FetchNoteContent{.note_id = "0190c3d2-5a1e-7000-8000-000000000001"}},
      {ops::FetchNotes{.directory_id = root}},
  };
  for (ProxyRequest& request : stream) {
    ASSERT_TRUE(test::submit(*executor_, std::move(request),
                             [&answers](ProxyResponse response) { answers.push_back(std::move(response)); }));
  }
  executor_->stop();

  ASSERT_EQ(answers.size(), std::size(stream));
  EXPECT_EQ(value_of<result::Note>(answers[0]).name, "first");
  EXPECT_EQ(answers[1], (ProxyResponse{ProxyResponse::Ok{ResultPayload{result::Unit{}}}}));
  EXPECT_EQ(answers[2], (ProxyResponse{ProxyResponse::Ok{ResultPayload{result::Unit{}}}}));
  EXPECT_EQ(value_of<result::Text>(answers[3]), "# Hello");
  EXPECT_EQ(answers[4], (ProxyResponse{ProxyResponse::Ok{ResultPayload{result::Unit{}}}}));
  EXPECT_EQ(answers[5], (ProxyResponse{ProxyResponse::Err{"Resource not found"}}));
  EXPECT_TRUE(value_of<result::Notes>(answers[6]).empty());
  EXPECT_FALSE(test::submit(*executor_, {RootId{}}, [](ProxyResponse) { ADD_FAILURE() << "answered after stopping"; }));
}

TEST(ProxyExecutor, ASlowSyncHoldsUpLaterRequestsButNotTheSubmitters) {
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::promise<void> started;
  auto job_started = started.get_future();
  auto backend = std::make_unique<test::RecordingBackend>();
  const test::RecordingBackend& recorded = *backend;
  backend->job = SyncJob{SyncJob::Git{.path = "/srv/notes", .remote = "origin", .branch = "main"}};
  SyncSteps steps{.run =
                      [&](SyncJob) -> Result<void> {
                        started.set_value();
                        opened.wait();
                        return {};
                      },
                  .reload = [](CoreBackend&) { return Result<void>{}; }};
  ProxyExecutor executor(ProxyServer(std::move(backend), std::move(steps)));

  std::vector<ProxyResponse> answered;  // on the store thread only
  ASSERT_TRUE(
      test::submit(executor, {Sync{}}, [&](ProxyResponse response) { answered.push_back(std::move(response)); }));
  ASSERT_EQ(job_started.wait_for(std::chrono::seconds(60)), std::future_status::ready);

  // Submitting returns while the job holds the store.
  std::atomic<int> later_answered = 0;
  std::vector<std::thread> submitters;
  for (int t = 0; t < 4; ++t) {
    submitters.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        EXPECT_TRUE(test::submit(executor, {ops::FetchTags{}}, [&](ProxyResponse) { ++later_answered; }));
      }
    });
  }
  for (std::thread& submitter : submitters) submitter.join();
  EXPECT_EQ(later_answered.load(), 0);

  gate.set_value();
  executor.stop();
  EXPECT_EQ(answered, std::vector<ProxyResponse>{(ProxyResponse{ProxyResponse::Ok{ResultPayload{result::Unit{}}}})});
  EXPECT_EQ(later_answered.load(), 100);
  EXPECT_EQ(recorded.calls.size(), 100u);
}

}  // namespace
}  // namespace mw::proxy
