// The dispatcher on a recording back end: every carried request reaches the
// operation of its name with its fields and comes back in its kind; failures
// answer only their short text; the answers made at once, the resolution
// words, and the sync job with its failures.

#include "core/proxy/proxy_server.hpp"

#include <gtest/gtest.h>

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/backend/operation_table.hpp"
#include "tests/core/proxy/carried_answers.hpp"
#include "tests/core/proxy/request_samples.hpp"
#include "tests/support/recording_backend.hpp"

namespace mw::proxy {
namespace {

// Hands requests straight to ProxyServer::handle and compares whole responses. Underneath sits a
// recording back end that notes the calls it gets and answers from what the test has put in its
// fields. serve builds the pair; a test then sets up the back end, calls handle, and looks at the
// recorded calls and the reload count. operation_named leads from a request's name to the name of
// its operation through operation_table, and gives an empty view when no row matches.
std::string_view operation_named(std::string_view request) {
  for (const OperationInfo& row : operation_table) {
    if (row.request == request) return row.name;
  }
  return {};
}

using JobRun = std::function<Result<void>(SyncJob)>;
using Reload = std::function<Result<void>()>;

// The server owns the back end, so the raw pointer is good only as long as server lives. The
// members stand in the order in which the tests unpack them: backend, reloads, server.
struct Served {
  test::RecordingBackend* backend;
  std::shared_ptr<int> reloads;  // how often the back end was reloaded
  ProxyServer server;
};

// A server on a recording back end whose jobs go through `run` and whose
// reloads answer `reload`.
Served serve(JobRun run = [](SyncJob) -> Result<void> { return {}; },
             Reload reload = [] { return Result<void>{}; }) {
  auto backend = std::make_unique<test::RecordingBackend>();
  // Taken before the unique_ptr is moved into the server, since it is null afterwards.
  auto* recorder = backend.get();
  // Shared between the reload step and the returned Served, because both outlive this call; a
  // local captured by reference would dangle.
  auto reloads = std::make_shared<int>(0);
  // The address check shows that the server reloads the very back end it serves. The count goes up
  // before reload answers, so a refused reload is counted as well.
  SyncSteps steps{.run = std::move(run), .reload = [reloads, recorder, reload](CoreBackend& reloaded) {
                    EXPECT_EQ(&reloaded, recorder);
                    ++*reloads;
                    return reload();
                  }};
  return {recorder, reloads, ProxyServer(std::move(backend), std::move(steps))};
}

// Kind cannot be deduced from Kind::Value, so callers name it, as in ok<result::Bool>(false). That
// also lets a literal or std::nullopt convert to the kind's value type.
template <class Kind>
ProxyResponse ok(typename Kind::Value value) {
  return {ProxyResponse::Ok{ResultPayload{Kind{std::move(value)}}}};
}
const ProxyResponse unit{ProxyResponse::Ok{ResultPayload{result::Unit{}}}};
ProxyResponse err(std::string text) { return {ProxyResponse::Err{std::move(text)}}; }

TEST(ProxyServer, EveryCarriedRequestReachesItsOperationAndAnswersInItsKind) {
  // Counted because the loop would also succeed on an empty or shortened list of samples.
  std::size_t carried = 0;
  for (const test::CarriedAnswer& sample : test::carried_answers()) {
    const std::string_view method = ProxyRequest::method_names[sample.index];
    SCOPED_TRACE(method);
    ++carried;
    // In a call of its own, so that a failed assertion ends only this
    // request's checks.
    [&] {
      // A fresh server for each request, so that exactly one recorded call can be expected.
      auto [backend, reloads, server] = serve();
      // A request with no row in operation_table gives an empty name here, which then shows up as
      // a mismatch with the recorded call.
      const std::string_view operation = operation_named(method);
      // A sample without a value sets no answer, so its ok response has to follow from what the
      // back end replies unprompted.
      if (sample.value.has_value()) backend->answers[operation] = sample.value;

      EXPECT_EQ(server.handle(test::request_sample(sample.index, true)), sample.ok);
      ASSERT_EQ(backend->calls.size(), 1u);
      EXPECT_EQ(backend->calls[0].operation, operation);
      // The sample is built a second time for the comparison, which relies on request_sample
      // giving equal requests for equal arguments.
      EXPECT_TRUE(test::records(backend->calls[0].request, test::request_sample(sample.index, true)));

      // An empty value (no path, no release, no list entries) is still a
      // value of the kind, never a failure.
      auto [quiet_backend, quiet_reloads, quiet_server] = serve();
      EXPECT_EQ(quiet_server.handle(test::request_sample(sample.index, true)), sample.empty);
      EXPECT_EQ(quiet_backend->calls.size(), 1u);
    }();
  }
  // All but the six answered by the server itself.
  EXPECT_EQ(carried, 96u);
}

TEST(ProxyServer, AFailedOperationAnswersOnlyItsShortText) {
  for (const test::CarriedAnswer& sample : test::carried_answers()) {
    SCOPED_TRACE(ProxyRequest::method_names[sample.index]);
    auto [backend, reloads, server] = serve();
    // The map takes a function that makes the error, not an error. The message names a path in
    // someone's notebook, and the answer must hold nothing of it, whichever operation failed.
    backend->failures[operation_named(ProxyRequest::method_names[sample.index])] = [] {
      return Error::not_found("/home/someone/notes/private plans.md");
    };
    EXPECT_EQ(server.handle(test::request_sample(sample.index, true)), err("Resource not found"));
  }

  struct Case {
    std::function<Error()> error;
    std::string answer;
  };
  // The error's category alone does not decide the answer. A symbolic link somewhere in a note's
  // path is cut to "Invalid input", but one at the notes folder itself is told in full; a UNIQUE
  // failure is cut too, but a git storage message is not. The full form is the short text, a colon
  // and the error's display text.
  const std::vector<Case> cases = {
      {[] { return Error::database(SqlError{.code = 19, .extended_code = 2067, .message = "UNIQUE failed: Note.path"}); },
       "Database operation failed"},
      {[] { return Error::validation("note name cannot be empty"); }, "Invalid input"},
      {[] { return Error::todo("teams require cloud backend"); }, "Feature not yet implemented"},
      {[] { return Error::version_not_found("note 1f00 version 9"); }, "Version not found"},
      {[] { return Error::validation("path passes through a symbolic link: /home/someone/notes/sub"); },
       "Invalid input"},
      // Only whoever runs the server can mend these: the client hears why.
      {[] {
         return Error::validation("the notes folder is a symbolic link, and notes are never read or written through "
                                  "one: /srv/notes (make it a real folder)");
       },
       "Invalid input: validation error: the notes folder is a symbolic link, and notes are never read or written "
       "through one: /srv/notes (make it a real folder)"},
      {[] {
         return Error::database(SqlError{.code = 1, .extended_code = 1,
                                         .message = "git storage: .marblewick-db/Note.jsonl in /srv/repo differs"});
       },
       "Database operation failed: sqlite: git storage: .marblewick-db/Note.jsonl in /srv/repo differs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    auto [backend, reloads, server] = serve();
    // One operation is enough here, as the loop above has gone through the carried requests.
    backend->failures["fetch_note_content"] = c.error;
    EXPECT_EQ(server.handle({ops::FetchNoteContent{.note_id = "n1"}}), err(c.answer));
  }
}

TEST(ProxyServer, AnswersTheBackEndsQueriesAtOnce) {
  auto [backend, reloads, server] = serve();
  // These are plain fields of the back end, not operations, which is why calls is still empty at
  // the end of the test.
  backend->root = "0190c3d2-root";
  backend->version_history = false;
  backend->device_id = "device-1";
  EXPECT_EQ(server.handle({RootId{}}), ok<result::Id>("0190c3d2-root"));
  EXPECT_EQ(server.handle({SupportsVersionHistory{}}), ok<result::Bool>(false));
  EXPECT_EQ(server.handle({CurrentDeviceId{}}), ok<result::OptionalDeviceId>("device-1"));

  // The change must reach the back end itself, and the next query must show it, so a value
  // remembered by the server from the query above would fail.
  EXPECT_EQ(server.handle({SetCurrentDeviceId{.device_id = "device-2"}}), unit);
  EXPECT_EQ(backend->device_id, "device-2");
  EXPECT_EQ(server.handle({CurrentDeviceId{}}), ok<result::OptionalDeviceId>("device-2"));
  // Without a device_id the request clears the current one, and the query then answers Ok with an
  // empty value, not an error.
  EXPECT_EQ(server.handle({SetCurrentDeviceId{}}), unit);
  EXPECT_EQ(server.handle({CurrentDeviceId{}}), ok<result::OptionalDeviceId>(std::nullopt));

  // Even a failing back end answers these; no operation is called.
  backend->fail = true;
  EXPECT_EQ(server.handle({RootId{}}), ok<result::Id>("0190c3d2-root"));
  EXPECT_EQ(server.handle({SupportsVersionHistory{}}), ok<result::Bool>(false));
  EXPECT_TRUE(backend->calls.empty());
}

TEST(ProxyServer, ResolvesConflictsOnlyWithTheThreeExactWords) {
  struct Case {
    std::string text;
    std::optional<ConflictResolution> resolution;  // none: refused
  };
  // The whole text has to match: nothing is trimmed, and case counts. The last case holds a quote
  // and a backslash, which must stand unescaped in the error text, since escaping belongs to
  // serialization.
  const std::vector<Case> cases = {
      {"KeepLocal", ConflictResolution::KeepLocal},
      {"KeepRemote", ConflictResolution::KeepRemote},
      {"AutoMerge", ConflictResolution::AutoMerge},
      {"keeplocal", std::nullopt},
      {"KEEPREMOTE", std::nullopt},
      {" AutoMerge", std::nullopt},
      {"KeepLocal\n", std::nullopt},
      {"", std::nullopt},
      {"Keep\"Local\\", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto [backend, reloads, server] = serve();
    const auto answer = server.handle({ResolveConflict{.conflict_id = "c1", .resolution = c.text}});
    // A refused word never gets as far as the back end, and the answer repeats it verbatim, as in
    // "invalid resolution: keeplocal".
    if (!c.resolution) {
      EXPECT_EQ(answer, err("invalid resolution: " + c.text));
      EXPECT_TRUE(backend->calls.empty());
      continue;
    }
    EXPECT_EQ(answer, unit);
    ASSERT_EQ(backend->calls.size(), 1u);
    EXPECT_EQ(backend->calls[0].operation, "resolve_conflict");
    // The request handled carries the resolution as text, while the operation takes the enum, so
    // the recorded type is ops::ResolveConflict. any_cast throws if anything else was recorded.
    EXPECT_EQ(std::any_cast<ops::ResolveConflict>(backend->calls[0].request),
              (ops::ResolveConflict{.conflict_id = "c1", .resolution = *c.resolution}));
  }
  // With a valid word the back end's own failure is the answer, in its short form.
  auto [backend, reloads, server] = serve();
  backend->fail = true;
  EXPECT_EQ(server.handle({ResolveConflict{.conflict_id = "c1", .resolution = "AutoMerge"}}), err("Resource not found"));
}

TEST(ProxyServer, AVersionedUpdateNeverPassesAContentHash) {
  auto [backend, reloads, server] = serve();
  backend->answers["update_note_content_versioned"] = UpdateResult{UpdateResult::Success{4}};
  // The request carries a hash, and the server has to drop it on the way. The expected operation
  // below leaves content_hash at its default, so passing "abc" on would make the two unequal.
  const auto answer = server.handle({ops::UpdateNoteContentVersioned{
      .note_id = "n1", .content = "text", .expected_version = 3, .content_hash = "abc"}});
  EXPECT_EQ(answer, ok<result::UpdateResultData>(UpdateResult{UpdateResult::Success{4}}));
  ASSERT_EQ(backend->calls.size(), 1u);
  EXPECT_EQ(std::any_cast<ops::UpdateNoteContentVersioned>(backend->calls[0].request),
            (ops::UpdateNoteContentVersioned{.note_id = "n1", .content = "text", .expected_version = 3}));
}

const SyncJob git_job{SyncJob::Git{.path = "/srv/notes", .remote = "origin", .branch = "main"}};

TEST(ProxyServer, SyncWithoutAJobAnswersAtOnce) {
  bool ran = false;
  auto [backend, reloads, server] = serve([&](SyncJob) -> Result<void> {
    ran = true;
    return {};
  });
  // backend->job is left unset, so there is nothing to run, and without a run there is no reload
  // either.
  EXPECT_EQ(server.handle({Sync{}}), unit);
  EXPECT_FALSE(ran);
  EXPECT_EQ(*reloads, 0);
  EXPECT_TRUE(backend->calls.empty());
}

// After every job, whatever its outcome, the back end is reloaded; a failed
// reload is the answer only when the job itself succeeded.
TEST(ProxyServer, SyncRunsTheBackEndsJobReloadsAndAnswersTheOutcome) {
  const Reload reloaded = [] { return Result<void>{}; };
  const Reload refused = [] {
    return Result<void>(std::unexpected(Error::invalid_state("the pulled notebook has another root directory")));
  };
  struct Case {
    std::string name;
    std::function<Result<void>()> outcome;
    Reload reload;
    ProxyResponse answer;
  };
  // A failure answers its reason with its short message: "Database
  // operation failed" alone says nothing of what to do.
  const auto with_reason = [](const Error& error) { return err(std::string(error.user_message()) + ": " + error.display()); };
  // A function, so that the job's failure and the expected answer are made from the same text.
  const auto conflict = [] { return Error::merge_conflict("Tag row 7 changed on both sides"); };
  // Has to match the error in refused word for word, because the answer contains its display text.
  const Error unloadable = Error::invalid_state("the pulled notebook has another root directory");
  // What a job throws becomes a backend error, with the exception's what() after "sync task
  // panicked: ".
  const Error thrown = Error::backend_error("sync task panicked: pool gone");
  // Returned and thrown failures are each tried with a working and with a refused reload, and the
  // answer must be the same both times. The thrown 42 is no std::exception and has no what(), so
  // it is reported as "unknown exception".
  const std::vector<Case> cases = {
      {"succeeds", [] { return Result<void>{}; }, reloaded, unit},
      {"succeeds, reload fails", [] { return Result<void>{}; }, refused, with_reason(unloadable)},
      {"fails", [&] { return Result<void>(std::unexpected(conflict())); }, reloaded, with_reason(conflict())},
      {"fails, reload fails", [&] { return Result<void>(std::unexpected(conflict())); }, refused,
       with_reason(conflict())},
      {"throws", []() -> Result<void> { throw std::runtime_error("pool gone"); }, reloaded, with_reason(thrown)},
      {"throws, reload fails", []() -> Result<void> { throw std::runtime_error("pool gone"); }, refused,
       with_reason(thrown)},
      {"throws something else", []() -> Result<void> { throw 42; }, reloaded,
       with_reason(Error::backend_error("sync task panicked: unknown exception"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SyncJob> jobs;
    // The server keeps this function, which refers to jobs and c, so jobs is declared before the
    // server and outlives it.
    auto [backend, reloads, server] = serve(
        [&](SyncJob job) {
          // Noted before the outcome runs, because that may throw and would leave the list empty.
          jobs.push_back(job);
          return c.outcome();
        },
        c.reload);
    // With a job set, Sync has something to run.
    backend->job = git_job;
    EXPECT_EQ(server.handle({Sync{}}), c.answer);
    // One equal entry means that the job was handed on unchanged and run once, with no retry after
    // a failure.
    EXPECT_EQ(jobs, std::vector<SyncJob>{git_job});
    // This holds for the throwing cases too, so the exception must be caught before the reload
    // step.
    EXPECT_EQ(*reloads, 1);
  }
}

TEST(ProxyServer, AThrowingJobIsABackEndFailureNamingWhatWasThrown) {
  auto [backend, reloads, server] = serve([](SyncJob) -> Result<void> { throw std::runtime_error("pool gone"); });
  // Called directly to see the Error itself: the exception comes back as a failed Result and does
  // not reach the caller. Through handle the same failure would read "Backend operation failed:
  // backend: sync task panicked: pool gone".
  const auto outcome = server.run_sync_job(git_job);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().display(), "backend: sync task panicked: pool gone");
}

}  // namespace
}  // namespace mw::proxy
