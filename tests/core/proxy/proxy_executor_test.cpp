// The executor: requests from many threads run one at a time in the order
// they were submitted, on a memory notebook exactly as one caller issuing
// them in that order would see; a slow job holds up later requests, never
// the threads that submit.

#include "core/proxy/proxy_executor.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/sync/served_sync.hpp"
#include "tests/core/proxy/request_samples.hpp"
#include "tests/core/proxy/submitted.hpp"
#include "tests/support/recording_backend.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::proxy {
namespace {

// Sends one request and blocks until its answer arrives, so requests issued through it are
// strictly one after another. The promise lives in this frame and the callback holds a reference
// to it; waiting on the future here keeps the frame alive until the callback has set the value.
ProxyResponse call(ProxyExecutor& executor, ProxyRequest request) {
  std::promise<ProxyResponse> answer;
  auto answered = answer.get_future();
  EXPECT_TRUE(test::submit(executor, std::move(request),
                           [&answer](ProxyResponse response) { answer.set_value(std::move(response)); }));
  return answered.get();
}

// The returned reference points into the response. A caller that passes the temporary from call()
// has to copy the value within the same expression, as `const std::string root =
// value_of<result::Id>(call(...))` does. A wrong outcome or kind throws: in a test body that fails
// the test, but on a thread the test started itself an uncaught exception ends the whole process.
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
    // The paths handed to the database and the environment variables set by the members below name
    // the same temporary directory, so both ways of finding the configuration agree.
    auto db = local::Db::memory({.paths = test::user_paths(home_.path(), home_.path() / "config")});
    EXPECT_TRUE(db) << db.error();
    executor_ = std::make_unique<ProxyExecutor>(ProxyServer(std::make_unique<local::LocalBackend>(std::move(*db)), served_sync_steps()));
  }

  // The order of these members matters. The two environment settings read home_ while they are
  // initialized, and they are in place before the constructor body opens the database. Destruction
  // runs backwards, so the executor ends while its directory and environment still exist.
  test::TempDir home_;
  test::ScopedEnv env_home_{"HOME", home_.path().string()};
  test::ScopedEnv env_config_{"MARBLEWICK_CONFIG_DIR", (home_.path() / "config").string()};
  std::unique_ptr<ProxyExecutor> executor_;
};

// Eight writers each submit 200 writes that expect versions first, first + 1 and so on. A writer's
// write k is behind its own write k - 1, so by then the note has reached at least first + k. The
// earliest write k to run therefore finds exactly that version and succeeds, and the seven others
// are refused. Of 1600 requests, 200 succeed and 1400 meet a conflict, however the threads
// interleave.
TEST_F(MemoryNotebook, ConcurrentVersionedWritesSucceedOncePerVersion) {
  const std::string root = value_of<result::Id>(call(*executor_, {RootId{}}));
  const Note note = value_of<result::Note>(call(*executor_, {ops::AddNote{.directory_id = root, .name = "shared"}}));
  // The version after creation is read rather than assumed, and every expected version below is
  // counted from it.
  const std::int64_t first = note.version_number;

  constexpr int writers = 8;
  constexpr int writes = 200;
  struct Outcome {
    int writer;
    int write;
    std::optional<std::int64_t> new_version;  // none: refused
  };
  // No lock is needed: the answers come one at a time from a single thread, and the test reads the
  // vector only after a later request has been answered through a future, which orders those
  // appends before the read.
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
        // The callback runs after this loop has moved on, so it takes the writer and write numbers
        // by value. Only outcomes is taken by reference, and it outlives the callbacks.
        EXPECT_TRUE(test::submit(*executor_, {update}, [&outcomes, writer, write](ProxyResponse response) {
          // Stays empty unless the answer is a success. An Ok answer of another shape is thus
          // counted as refused and shows up below as a missing version, while an error has to be
          // exactly the merge conflict.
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
  // Joining shows only that everything was submitted, not that it was answered. The two calls that
  // follow are submitted behind all the writes, so once they return every callback above has run.
  for (std::thread& thread : threads) thread.join();
  // Answered behind every write.
  const auto version = call(*executor_, {ops::FetchNoteVersionNumber{.note_id = note.id}});
  const auto content = call(*executor_, {ops::FetchNoteContent{.note_id = note.id}});

  ASSERT_EQ(outcomes.size(), std::size_t{writers * writes});
  // next[w] is the write number that writer w must be answered for next. Answers 0, 1, 2 for one
  // writer pass; 0, 2 fails at the second, where 1 was expected. Answers of different writers may
  // interleave freely.
  std::vector<int> next(writers, 0);
  std::map<std::int64_t, int> successes;  // new version -> the write that made it
  std::string last_content;
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.write, next[outcome.writer]++) << "writer " << outcome.writer << " answered out of order";
    if (!outcome.new_version) continue;
    // A success on expected version first + write has to yield the version right after it: write 0
    // makes first + 1, write 199 makes first + 200.
    EXPECT_EQ(*outcome.new_version, first + outcome.write + 1);
    // emplace reports false when the version is already there, so two writers that both succeeded
    // on one version are caught here.
    EXPECT_TRUE(successes.emplace(*outcome.new_version, outcome.write).second);
    // Overwritten at each success, so after the loop it holds the text of the last write that
    // succeeded in answer order. Comparing it with the stored text ties the order of the answers
    // to the order in which the writes took effect.
    last_content = fmt::format("writer {} write {}", outcome.writer, outcome.write);
  }
  EXPECT_EQ(successes.size(), std::size_t{writes});
  EXPECT_EQ(value_of<result::VersionNumber>(version), first + writes);
  EXPECT_EQ(value_of<result::Text>(content), last_content);
}

TEST_F(MemoryNotebook, AnswersAsOneCallerIssuingTheRequestsInOrder) {
  // The root id is fetched with a waiting call because the requests below need it as a field; from
  // then on nothing waits until the stop.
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
  // Iterates by mutable reference so that each request can be moved out. The array keeps its
  // length afterwards, which is why std::size(stream) can still be compared with the number of
  // answers.
  for (ProxyRequest& request : stream) {
    ASSERT_TRUE(test::submit(*executor_, std::move(request),
                             [&answers](ProxyResponse response) { answers.push_back(std::move(response)); }));
  }
  // Stopping serves as the wait: the requests already submitted are answered before it returns,
  // and after it no callback appends to answers, so the vector can be read without a lock.
  executor_->stop();

  ASSERT_EQ(answers.size(), std::size(stream));
  EXPECT_EQ(value_of<result::Note>(answers[0]).name, "first");
  EXPECT_EQ(answers[1], (ProxyResponse{ProxyResponse::Ok{ResultPayload{result::Unit{}}}}));
  EXPECT_EQ(answers[2], (ProxyResponse{ProxyResponse::Ok{ResultPayload{result::Unit{}}}}));
  EXPECT_EQ(value_of<result::Text>(answers[3]), "# Hello");
  EXPECT_EQ(answers[4], (ProxyResponse{ProxyResponse::Ok{ResultPayload{result::Unit{}}}}));
  // The same fetch that gave the text at index 3 is refused at index 5, because the removal at
  // index 4 lies between them. Running either fetch out of its place would change one of the two
  // answers.
  EXPECT_EQ(answers[5], (ProxyResponse{ProxyResponse::Err{"Resource not found"}}));
  EXPECT_TRUE(value_of<result::Notes>(answers[6]).empty());
  // After a stop, submit reports false and drops the request; its callback must not run, not even
  // with an error.
  EXPECT_FALSE(test::submit(*executor_, {RootId{}}, [](ProxyResponse) { ADD_FAILURE() << "answered after stopping"; }));
}

// ---- reads beside the store thread ----

std::string wire(const ProxyResponse& response) {
  // Comparing the serialized text catches differences that equal parsed values would hide, such as
  // the order of fields or the number of digits in a time.
  std::string out;
  response.serialize(out);
  return out;
}

// A notebook of each storage that readers can share: a few folders, notes
// with texts and versions, labels and their links, written through the
// server that owns it.
class SharedNotebook : public ::testing::TestWithParam<bool> {
 protected:
  SharedNotebook() {
    // One context serves both storages, so they differ only in where the data lives. The parameter
    // is true for the single file and false for memory.
    const local::DbContext context{.paths = test::user_paths(home_.path(), home_.path() / "config")};
    auto db = single_file() ? local::Db::single_file((home_.path() / "notebook" / "data.redb").string(), context)
                            : local::Db::memory(context);
    EXPECT_TRUE(db) << db.error();
    auto backend = std::make_unique<local::LocalBackend>(std::move(*db));
    // Taken before the pointer is moved away. Moving a unique_ptr does not move the object it
    // owns, so this address stays good while the backend passes into the server and later into an
    // executor.
    local_ = backend.get();
    writer_.emplace(std::move(backend), served_sync_steps());
  }

  bool single_file() const { return GetParam(); }
  // Usable only until executor() has moved the server out; the optional still holds a value after
  // that, but a moved-from one. Tests therefore add their notes and read the device id first.
  CoreBackend& notebook() { return writer_->backend(); }

  ProxyServer open_reader() {
    // Goes through local_ rather than writer_, and opens another handle on the same database on
    // every call, so each reader server owns a backend of its own.
    auto reader = local_->db().open_reader();
    EXPECT_TRUE(reader) << reader.error();
    return ProxyServer(std::make_unique<local::LocalBackend>(std::move(*reader)), served_sync_steps());
  }

  // Moves the server into an executor with `readers` readers beside it,
  // `submitter_reads` of them used by submitting threads.
  std::unique_ptr<ProxyExecutor> executor(int readers, std::size_t submitter_reads = 0) {
    std::vector<ProxyServer> servers;
    // The readers are opened before the writer is moved in the return below. With 5 readers and 3
    // submitter reads, 2 handles are left for the reader threads; with 4 and 0, submitting threads
    // get none.
    for (int i = 0; i < readers; ++i) servers.push_back(open_reader());
    return std::make_unique<ProxyExecutor>(std::move(*writer_), std::move(servers), submitter_reads);
  }

  // These two hold the bodies of two tests each, run once with reads handed to reader threads only
  // and once with part of them run by the submitters. Being members, they can reach the protected
  // fixture state.
  void reads_submitted_after_writes_see_them(int readers, std::size_t submitter_reads);
  void many_readers_beside_one_writer(int readers, std::size_t submitter_reads);

  // Writes straight to the backend, past the server and its request handling, so it belongs in the
  // setup before an executor is running.
  Note add_note(const std::string& directory, const std::string& name, const std::string& text) {
    auto created = local::create_note_with_file(*local_, directory, name, text);
    EXPECT_TRUE(created) << created.error();
    return created->note;
  }

  test::TempDir home_;
  test::ScopedEnv env_home_{"HOME", home_.path().string()};
  test::ScopedEnv env_config_{"MARBLEWICK_CONFIG_DIR", (home_.path() / "config").string()};
  // Does not own the backend: writer_ does at first, then the executor built from it. Using it
  // after that executor is gone would read a destroyed object.
  local::LocalBackend* local_ = nullptr;
  std::optional<ProxyServer> writer_;
};

INSTANTIATE_TEST_SUITE_P(Storages, SharedNotebook, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "SingleFile" : "Memory"; });

// The exact bytes of a label list, on the store thread and on a reader:
// ids lowered, times cut after their kept digits, texts escaped (quotes,
// backslashes, controls) and ill-formed UTF-8 replaced, null and empty
// fields apart, in the order the labels were stored.
TEST_P(SharedNotebook, LabelListsAnswerTheirExactBytes) {
  // Plain SQL stores the strings exactly as written here. The row order is on purpose neither that
  // of the ids, the names nor the creation times: the id starting with ABCDEF comes first although
  // it sorts after the 0190 ones, so a reply sorted by one of these would fail.
  ASSERT_TRUE(local_->db().storage().execute_sql(
      "INSERT INTO Tag (id, name, description, color, icon, created_at, updated_at) VALUES "
      "('ABCDEF01-2345-4789-8ABC-DEF012345678', 'say \"hi\"\\ then' || char(9) || 'tab' || char(1), 'Ärger', "
      "NULL, 'x', '2024-05-06T07:08:09.000000000Z', '2024-05-06T07:08:09.070000000Z'), "
      "('0190c3d2-5a1e-7000-8000-00000000000b', CAST(x'61ff62' AS TEXT), NULL, '#00ff00', NULL, "
      "'2024-05-06T07:08:09.123456000Z', '2024-05-06T07:08:09.123456789Z'), "
      "('0190c3d2-5a1e-7000-8000-00000000000c', 'plain', '', '', '', '2024-05-06T07:08:09.100000000Z', "
      "'2024-05-06T07:08:09.000001000Z')"));
  ASSERT_TRUE(local_->db().storage().execute_sql(
      "INSERT INTO Workspace (id, name, description, color, icon, created_at, updated_at) VALUES "
      "('0190C3D2-5A1E-7000-8000-0000000000AA', 'home', 'where \"I\" am', '#ff0000', 'house', "
      "'2024-05-06T07:08:09.500000000Z', '2024-05-06T07:08:10.000000000Z')"));
  // Fractions shrink in steps of three digits: .000000000 vanishes, .070000000 becomes .070,
  // .123456000 becomes .123456 and .123456789 stays whole. The byte ff cannot occur in UTF-8 and
  // turns into the replacement character, whose three bytes stand in an ordinary literal because
  // raw strings do not interpret escapes. That literal ends before the b, which would otherwise be
  // read as one more hex digit.
  const std::string tags =
      R"({"status":"Ok","data":{"type":"Tags","value":[)"
      R"({"id":"abcdef01-2345-4789-8abc-def012345678","name":"say \"hi\"\\ then\ttab\u0001",)"
      R"("description":"Ärger","color":null,"icon":"x","created_at":"2024-05-06T07:08:09Z",)"
      R"("updated_at":"2024-05-06T07:08:09.070Z"},)"
      R"({"id":"0190c3d2-5a1e-7000-8000-00000000000b","name":"a)" "\xEF\xBF\xBD" R"(b","description":null,)"
      R"("color":"#00ff00","icon":null,"created_at":"2024-05-06T07:08:09.123456Z",)"
      R"("updated_at":"2024-05-06T07:08:09.123456789Z"},)"
      R"({"id":"0190c3d2-5a1e-7000-8000-00000000000c","name":"plain","description":"","color":"","icon":"",)"
      R"("created_at":"2024-05-06T07:08:09.100Z","updated_at":"2024-05-06T07:08:09.000001Z"}]}})";
  const std::string workspaces =
      R"({"status":"Ok","data":{"type":"Workspaces","value":[)"
      R"({"id":"0190c3d2-5a1e-7000-8000-0000000000aa","name":"home","description":"where \"I\" am",)"
      R"("color":"#ff0000","icon":"house","created_at":"2024-05-06T07:08:09.500Z",)"
      R"("updated_at":"2024-05-06T07:08:10Z"}]}})";
  // Opened after the rows are stored. The writer and the reader are then held to the same expected
  // text, not merely to each other, so an error common to both would still show.
  ProxyServer reader = open_reader();
  for (ProxyServer* server : {&*writer_, &reader}) {
    EXPECT_EQ(wire(server->handle({ops::FetchTags{}})), tags);
    EXPECT_EQ(wire(server->handle({ops::FetchWorkspaces{}})), workspaces);
  }
}

TEST_P(SharedNotebook, AReaderAnswersEveryReadByteForByteAsTheWriter) {
  const std::string root = notebook().root_id();
  const auto folder = notebook().add_directory({.parent_id = root, .name = "projects"});
  ASSERT_TRUE(folder) << folder.error();
  const Note first = add_note(root, "first", "# First\n\nsome text\n");
  const Note second = add_note(folder->id, "second", "# Second\n");
  const auto alpha = notebook().add_tag({.name = "alpha", .description = "the first", .color = "#ff0000"});
  const auto beta = notebook().add_tag({.name = "beta"});
  const auto home = notebook().add_workspace({.name = "home", .icon = "house"});
  ASSERT_TRUE(alpha && beta && home);
  ASSERT_TRUE(notebook().add_note_tag({.note_id = first.id, .tag_id = alpha->id}));
  ASSERT_TRUE(notebook().add_note_tag({.note_id = second.id, .tag_id = alpha->id}));
  ASSERT_TRUE(notebook().add_note_tag({.note_id = second.id, .tag_id = beta->id}));
  ASSERT_TRUE(notebook().add_note_workspace({.note_id = second.id, .workspace_id = home->id}));
  // Gives the first note a second version, so that the version list, the single versions and the
  // difference between 1 and 2 have something to show.
  const auto updated = notebook().update_note_content_versioned(
      {.note_id = first.id, .content = "# First\n\nmore text\n", .expected_version = first.version_number});
  ASSERT_TRUE(updated) << updated.error();
  ASSERT_TRUE(notebook().toggle_note_pin({.note_id = second.id}));
  const std::string device = notebook().current_device_id().value_or("");
  const std::string missing = "0190c3d2-5a1e-7000-8000-0000000000ff";

  ProxyServer reader = open_reader();
  // The current device belongs to each server and is not stored with the notebook, so a fresh
  // reader does not learn it from the database. Without this copy, answers that depend on the
  // device could differ for a reason this test is not about.
  reader.backend().set_current_device_id(notebook().current_device_id());

  std::vector<ProxyRequest> requests;
  requests.push_back({ops::FetchDirectory{.directory_id = root}});
  requests.push_back({ops::FetchDirectory{.directory_id = folder->id}});
  requests.push_back({ops::FetchDirectories{.parent_id = root}});
  requests.push_back({ops::FetchNotes{.directory_id = root}});
  requests.push_back({ops::FetchNotes{.directory_id = folder->id}});
  // Two notes that exist, a well-formed id that names nothing, and a string that is no id at all:
  // nine requests for each, 36 in total, so refusals are compared as closely as results.
  for (const std::string& id : {first.id, second.id, missing, std::string("not an id")}) {
    requests.push_back({ops::FetchNoteContent{.note_id = id}});
    requests.push_back({ops::GetNoteSync{.note_id = id}});
    requests.push_back({ops::FetchNoteTags{.note_id = id}});
    requests.push_back({ops::FetchNoteWorkspaces{.note_id = id}});
    requests.push_back({ops::FetchNoteVersions{.note_id = id}});
    requests.push_back({ops::FetchNoteVersionNumber{.note_id = id}});
    requests.push_back({ops::FetchNoteConflicts{.note_id = id}});
    requests.push_back({ops::HasUnresolvedConflicts{.note_id = id}});
    requests.push_back({ops::FetchNotePath{.device_id = device, .note_id = id}});
  }
  requests.push_back({ops::FetchTags{}});
  requests.push_back({ops::FetchTag{.tag_id = alpha->id}});
  requests.push_back({ops::FetchTag{.tag_id = missing}});
  requests.push_back({ops::FetchWorkspaces{}});
  requests.push_back({ops::FetchWorkspace{.workspace_id = home->id}});
  requests.push_back({ops::FetchAllNoteTags{}});
  requests.push_back({ops::FetchAllNoteWorkspaces{}});
  requests.push_back({ops::FetchNotesByTag{.tag_id = alpha->id}});
  requests.push_back({ops::FetchNotesByWorkspace{.workspace_id = home->id}});
  // Versions 1 and 2 come from creating the note and updating it once; 9 lies beyond them and asks
  // for a version that is not there.
  for (const std::int64_t version : {std::int64_t{1}, std::int64_t{2}, std::int64_t{9}}) {
    requests.push_back({ops::FetchNoteVersion{.note_id = first.id, .version_number = version}});
  }
  requests.push_back({ops::DiffNoteVersions{.note_id = first.id, .from_version = 1, .to_version = 2}});
  requests.push_back({ops::FetchDevice{.device_id = device}});
  requests.push_back({ops::FetchDevices{}});
  requests.push_back({ops::FetchDeviceMappings{.device_id = device}});
  requests.push_back({ops::FetchNotesOnDevice{.device_id = device}});
  requests.push_back({ops::FetchUnresolvedConflicts{}});
  requests.push_back({ops::FetchConflict{.conflict_id = missing}});
  // Every read of the wire list once more, with sample fields: mostly the
  // refusals of ids that name nothing.
  std::size_t kinds = 0;
  // Each kind is sampled twice, with present true and false, and both samples are sent. Only the
  // first is counted, so kinds is the number of distinct reads and not of requests.
  for (std::size_t index = 0; index < ProxyRequest::variant_count; ++index) {
    for (const bool present : {true, false}) {
      ProxyRequest sample = test::request_sample(index, present);
      if (!reads_only(sample)) continue;
      kinds += present ? 1 : 0;
      requests.push_back(std::move(sample));
    }
  }
  // Fails when the set of requests that reads_only accepts grows or shrinks. Whoever changes that
  // set has to adjust the number, and can add a request with real ids to the list above.
  EXPECT_EQ(kinds, 28u);

  for (ProxyRequest& request : requests) {
    // The text for the failure message and the copy for the reader are both taken before the
    // writer's handle consumes the request.
    const std::string shown = request.serialize();
    ProxyRequest again = request;
    const std::string by_writer = wire(writer_->handle(std::move(request)));
    EXPECT_EQ(wire(reader.handle(std::move(again))), by_writer) << shown;
  }
}

TEST_P(SharedNotebook, AReaderRefusesToWrite) {
  const Note note = add_note(notebook().root_id(), "kept", "# Kept\n");
  ProxyServer reader = open_reader();
  reader.backend().set_current_device_id(notebook().current_device_id());
  const ProxyResponse refused = reader.handle({ops::AddTag{.name = "never"}});
  EXPECT_TRUE(std::holds_alternative<ProxyResponse::Err>(refused.outcome)) << wire(refused);
  // Asks the writer, not the reader that refused, so a tag that had been stored in spite of the
  // error would be found.
  EXPECT_EQ(value_of<result::Tags>(writer_->handle({ops::FetchTags{}})).size(), 0u);
  // The refused write must not spoil the handle: the same reader still answers a read, with the
  // same bytes as the writer.
  EXPECT_EQ(wire(reader.handle({ops::FetchNoteContent{.note_id = note.id}})),
            wire(writer_->handle({ops::FetchNoteContent{.note_id = note.id}})));
}

// Each write is followed at once, without waiting for its answer, by reads
// that depend on it: every read answers what the write before it left,
// whether it ran on a reader or behind the write.
void SharedNotebook::reads_submitted_after_writes_see_them(int readers, std::size_t submitter_reads) {
  // The note and the device id are taken while the fixture still holds the server; the executor
  // built below takes it over.
  const Note note = add_note(notebook().root_id(), "counted", "start");
  const std::optional<std::string> own = notebook().current_device_id();
  const std::optional<std::string> chosen = "0190c3d2-5a1e-7000-8000-0000000000aa";
  auto running = executor(readers, submitter_reads);
  constexpr int rounds = 200;
  struct Answered {
    int round;
    std::optional<std::string> device;  // the device a CurrentDeviceId must answer
    ProxyResponse response;
  };
  std::vector<Answered> answers;  // appended under the lock
  // Needed here, unlike in the tests without readers: reads may be answered on several threads at
  // the same time.
  std::mutex answers_lock;
  // Builds a callback labelled with its round and the device it must report. The labels are held
  // by value because the answers arrive later and in no fixed order, so their position in the
  // vector says nothing about the round.
  auto keep = [&](int round, std::optional<std::string> device = std::nullopt) {
    return [&answers, &answers_lock, round, device](ProxyResponse response) {
      const std::scoped_lock lock(answers_lock);
      answers.push_back({round, device, std::move(response)});
    };
  };
  // Answers of writes are not looked at. A write that failed shows in the read behind it, which
  // then returns the older state.
  auto ignore = [](ProxyResponse) {};
  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(test::submit(
        *running, {ops::UpdateNoteContent{.note_id = note.id, .content = fmt::format("v{}", round)}}, ignore));
    ASSERT_TRUE(test::submit(*running, {ops::FetchNoteContent{.note_id = note.id}}, keep(round)));
    // Runs in rounds 0, 10, up to 190, so 20 times. In round 30 the tags of rounds 0, 10, 20 and
    // 30 exist, which is the 30 / 10 + 1 = 4 checked at the end.
    if (round % 10 == 0) {
      ASSERT_TRUE(test::submit(*running, {ops::AddTag{.name = fmt::format("tag-{}", round)}}, ignore));
      ASSERT_TRUE(test::submit(*running, {ops::FetchTags{}}, keep(round)));
    }
    if (round % 50 == 0) {
      // The current device is the server's own state, not stored.
      ASSERT_TRUE(test::submit(*running, {SetCurrentDeviceId{.device_id = chosen}}, ignore));
      ASSERT_TRUE(test::submit(*running, {CurrentDeviceId{}}, keep(round, chosen)));
      // Putting the own device back makes two neighbouring reads expect different answers, so one
      // that overtakes a change or falls behind the next is noticed. It also leaves the later
      // writes with the notebook's own device.
      ASSERT_TRUE(test::submit(*running, {SetCurrentDeviceId{.device_id = own}}, ignore));
      ASSERT_TRUE(test::submit(*running, {CurrentDeviceId{}}, keep(round, own)));
    }
  }
  // After the stop no callback is running or still to come, so the answers are read below without
  // the lock.
  running->stop();

  int tag_answers = 0;
  int device_answers = 0;
  for (const auto& [round, device_wanted, answer] : answers) {
    const auto* ok = std::get_if<ProxyResponse::Ok>(&answer.outcome);
    ASSERT_NE(ok, nullptr) << wire(answer);
    if (const auto* text = ok->payload.get_if<result::Text>()) {
      // Only the end is compared because a file puts a metadata block before the text. The v keeps
      // rounds apart: a text ending in v15 does not end in v5. The round must match exactly, so a
      // read that ran too late and saw the next write fails as well as one that ran too early.
      EXPECT_TRUE(text->ends_with(fmt::format("v{}", round))) << *text;
    } else if (const auto* tags = ok->payload.get_if<result::Tags>()) {
      EXPECT_EQ(tags->size(), static_cast<std::size_t>(round / 10 + 1)) << "round " << round;
      ++tag_answers;
    } else if (const auto* device = ok->payload.get_if<result::OptionalDeviceId>()) {
      EXPECT_EQ(*device, device_wanted) << "round " << round;
      ++device_answers;
    } else {
      ADD_FAILURE() << wire(answer);
    }
  }
  // The counts guard against answers that never came, which the loop alone would not notice: 20
  // tag lists, and 8 device answers from two reads in each of rounds 0, 50, 100 and 150.
  EXPECT_EQ(tag_answers, rounds / 10);
  EXPECT_EQ(device_answers, rounds / 50 * 2);
}

TEST_P(SharedNotebook, AReadSubmittedAfterAWriteSeesIt) { reads_submitted_after_writes_see_them(4, 0); }

// Many callers reading while one writes, each waiting for its answers as a
// client on one connection does. A read never goes back behind what an
// earlier read of the same caller saw, and the writer reads its own writes.
void SharedNotebook::many_readers_beside_one_writer(int readers, std::size_t submitter_reads) {
  const Note note = add_note(notebook().root_id(), "shared", "v0");
  auto running = executor(readers, submitter_reads);
  const std::string root = value_of<result::Id>(call(*running, {RootId{}}));
  constexpr int writes = 60;
  constexpr int reader_count = 8;
  std::atomic<bool> written{false};
  // Counts the eight readers and the writer, so no thread begins before all nine are running and
  // the reads really overlap the writes.
  std::latch started(reader_count + 1);

  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    started.arrive_and_wait();
    for (int i = 1; i <= writes; ++i) {
      // The tag is added before the text in each step and each call waits, so after step i the
      // writer must see exactly i tags and the text of step i.
      const auto tag = call(*running, {ops::AddTag{.name = fmt::format("w{}", i)}});
      EXPECT_TRUE(std::holds_alternative<ProxyResponse::Ok>(tag.outcome)) << wire(tag);
      const auto text = call(*running, {ops::UpdateNoteContent{.note_id = note.id, .content = fmt::format("v{}", i)}});
      EXPECT_TRUE(std::holds_alternative<ProxyResponse::Ok>(text.outcome)) << wire(text);
      EXPECT_EQ(value_of<result::Tags>(call(*running, {ops::FetchTags{}})).size(), static_cast<std::size_t>(i));
      EXPECT_EQ(value_of<result::Text>(call(*running, {ops::FetchNoteContent{.note_id = note.id}})),
                fmt::format("v{}", i));
    }
    // Set only after the last write has been answered, which is what the readers' final round
    // relies on.
    written = true;
  });
  for (int r = 0; r < reader_count; ++r) {
    threads.emplace_back([&] {
      started.arrive_and_wait();
      std::size_t tags_seen = 0;
      int text_seen = 0;
      // One round more once the writer is done: it then sees every write.
      for (bool last = false; !last;) {
        // The flag is read before the requests of this round, not after them. If it is true, every
        // write had been answered before these reads were submitted, so they must see the final
        // state. Reading it at the end could finish the loop on data fetched before the last
        // write.
        last = written;
        const auto tags = value_of<result::Tags>(call(*running, {ops::FetchTags{}}));
        // Tags are only added, so a smaller count than before would mean that this caller was sent
        // back to an older state. The same holds for the version in the text below.
        EXPECT_GE(tags.size(), tags_seen);
        tags_seen = tags.size();
        // The first text is behind the note's metadata block in a file.
        const std::string read = value_of<result::Text>(call(*running, {ops::FetchNoteContent{.note_id = note.id}}));
        // Takes what follows the last line break. Without one, find_last_of returns npos, and npos
        // + 1 wraps to 0, so the whole text is kept.
        const std::string text = read.substr(read.find_last_of('\n') + 1);
        EXPECT_TRUE(text.starts_with('v')) << read;
        // The -1 keeps std::stoi from throwing on a text without the expected v, which on this
        // thread would end the process; the comparison below then fails in the ordinary way.
        const int version = text.starts_with('v') ? std::stoi(text.substr(1)) : -1;
        EXPECT_GE(version, text_seen);
        text_seen = version;
        EXPECT_EQ(value_of<result::Id>(call(*running, {RootId{}})), root);
        EXPECT_FALSE(value_of<result::Notes>(call(*running, {ops::FetchNotes{.directory_id = root}})).empty());
      }
      EXPECT_EQ(tags_seen, static_cast<std::size_t>(writes));
      EXPECT_EQ(text_seen, writes);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

TEST_P(SharedNotebook, ManyReadersBesideOneWriterSeeOnlyWholeWrites) { many_readers_beside_one_writer(4, 0); }

// Reads that run within submit, on the submitting thread, keep the same
// order with the writes as those handed to the reader threads.
TEST_P(SharedNotebook, ReadsOnTheSubmittingThreadsSeeWhatWasSubmittedBefore) {
  // Of the five handles three serve the submitting threads and two the reader threads, so both
  // ways of running a read can occur in one run.
  reads_submitted_after_writes_see_them(5, 3);
}

TEST_P(SharedNotebook, ReadsOnTheSubmittingThreadsBesideOneWriterSeeOnlyWholeWrites) {
  many_readers_beside_one_writer(5, 3);
}

// With nothing pending on the store thread and a handle free, a read is
// answered before submit returns, on the thread that submitted it; more
// reads at once than the submitters may take go to the reader threads, and
// every one is answered.
TEST_P(SharedNotebook, AReadWithAFreeHandleIsAnsweredWithinSubmit) {
  add_note(notebook().root_id(), "here", "# Here\n");
  // Two handles, one for submitters and one for the reader thread, so a second read at the same
  // moment already finds the submitters' share taken.
  auto running = executor(2, 1);
  std::optional<std::thread::id> answered_on;
  // The root id is fetched while the arguments are being built, so that request is answered before
  // this submit begins and does not leave the store thread busy.
  ASSERT_TRUE(test::submit(*running, {ops::FetchNotes{.directory_id = value_of<result::Id>(call(*running, {RootId{}}))}},
                           [&](ProxyResponse response) {
                             EXPECT_TRUE(std::holds_alternative<ProxyResponse::Ok>(response.outcome)) << wire(response);
                             answered_on = std::this_thread::get_id();
                           }));
  // Checked without any wait in between. Had the answer come later, the optional would still be
  // empty here, and an empty optional equals no thread id.
  EXPECT_EQ(answered_on, std::this_thread::get_id());

  // Six threads with 50 reads each compete for the single submitter handle. The count of 300 at
  // the end shows that reads which found it taken were handed on and not lost.
  constexpr int submitters = 6;
  constexpr int each = 50;
  std::atomic<int> answered = 0;
  std::latch started(submitters);
  std::vector<std::thread> threads;
  for (int t = 0; t < submitters; ++t) {
    threads.emplace_back([&] {
      started.arrive_and_wait();
      for (int i = 0; i < each; ++i) {
        EXPECT_TRUE(test::submit(*running, {ops::FetchTags{}}, [&](ProxyResponse) { ++answered; }));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Joining the threads covers only their submits; the stop waits for the reads that were passed
  // to the reader thread, so the count is final.
  running->stop();
  EXPECT_EQ(answered, submitters * each);
}

// With readers too: the reads submitted behind a write wait for it.
class SlowSync : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Readers, SlowSync, ::testing::Values(0, 2));

TEST_P(SlowSync, ASlowSyncHoldsUpLaterRequestsButNotTheSubmitters) {
  // The gate keeps the job inside its run step until the test opens it, and started reports that
  // the step has been entered. Both outlive the executor, which is declared after them and so
  // destroyed before them.
  std::promise<void> gate;
  std::shared_future<void> opened = gate.get_future().share();
  std::promise<void> started;
  auto job_started = started.get_future();
  auto backend = std::make_unique<test::RecordingBackend>();
  // Taken before the backend is moved into the executor and valid as long as that executor lives,
  // which is to the end of the test.
  const test::RecordingBackend& recorded = *backend;
  backend->job = SyncJob{SyncJob::Git{.path = "/srv/notes", .remote = "origin", .branch = "main"}};
  // No split step is given, so the job runs whole through run and occupies the store thread for as
  // long as run waits.
  SyncSteps steps{.run =
                      [&](SyncJob) -> Result<void> {
                        started.set_value();
                        opened.wait();
                        return {};
                      },
                  .reload = [](CoreBackend&) { return Result<void>{}; }};
  std::vector<ProxyServer> readers;
  for (int i = 0; i < GetParam(); ++i) {
    // Each reader gets a recording backend of its own, so a read that ran there would be missing
    // from the calls recorded by the writer's backend.
    readers.emplace_back(std::make_unique<test::RecordingBackend>(), SyncSteps{});
  }
  ProxyExecutor executor(ProxyServer(std::move(backend), std::move(steps)), std::move(readers));

  std::vector<ProxyResponse> answered;  // on the store thread only
  ASSERT_TRUE(
      test::submit(executor, {Sync{}}, [&](ProxyResponse response) { answered.push_back(std::move(response)); }));
  // The later requests must be submitted while the job is known to hold the store; without this
  // wait they could be queued before it has begun.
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
  // Reached only if all 100 submits returned while the gate was shut. A submit that waited for the
  // store would hang the test here.
  for (std::thread& submitter : submitters) submitter.join();
  // None may be answered yet, even with two idle readers, since these reads were submitted behind
  // a sync that has not finished.
  EXPECT_EQ(later_answered.load(), 0);

  // The gate is opened before the stop, because stopping waits for the running job and the job
  // waits for the gate.
  gate.set_value();
  executor.stop();
  EXPECT_EQ(answered, std::vector<ProxyResponse>{(ProxyResponse{ProxyResponse::Ok{ResultPayload{result::Unit{}}}})});
  EXPECT_EQ(later_answered.load(), 100);
  // All 4 * 25 reads reached the writer's backend, so none of those held up by the sync was run on
  // a reader. The sync itself is not among the recorded calls.
  EXPECT_EQ(recorded.calls.size(), 100u);
}

// A job that splits waits on the network beside the store: requests
// submitted while its fetch waits are answered, writes among them; its
// merge runs on the store thread, alone, and the push after it waits again
// beside the store. The answer is the job's.
TEST(SplitSync, TheStoreServesWhileTheRemoteIsWaitedFor) {
  struct Case {
    const char* name;
    // Names the part that returns an error, or nothing when all succeed. Comparing an empty
    // optional with a name gives false, so no part fails then.
    std::optional<std::string> failing;  // the part that fails
    ProxyResponse answer;
  };
  const Case cases[] = {
      {"all parts succeed", std::nullopt, ProxyResponse{ProxyResponse::Ok{ResultPayload{result::Unit{}}}}},
      {"the fetch fails", "fetch", ProxyResponse{ProxyResponse::Err{"Backend operation failed: " + Error::backend_error("fetch").display()}}},
      {"the merge fails", "merge", ProxyResponse{ProxyResponse::Err{"Backend operation failed: " + Error::backend_error("merge").display()}}},
      {"the push fails", "push", ProxyResponse{ProxyResponse::Err{"Backend operation failed: " + Error::backend_error("push").display()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, because a promise can be fulfilled only once.
    std::promise<void> fetching;
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    // Parts run on different threads, the merge on the store thread and the fetch and push beside
    // it, so the shared list is locked.
    std::mutex mutex;
    std::vector<std::string> ran;  // the parts and reloads, in order
    auto record = [&](std::string what) {
      const std::scoped_lock lock(mutex);
      ran.push_back(std::move(what));
    };
    auto part = [&](std::string name) -> Result<void> {
      // Recorded before the failure is decided, so a part that fails still appears in the list of
      // what ran.
      record(name);
      if (c.failing == name) return std::unexpected(Error::backend_error(name));
      return {};
    };
    auto backend = std::make_unique<test::RecordingBackend>();
    const test::RecordingBackend& recorded = *backend;
    backend->job = SyncJob{SyncJob::Git{.path = "/srv/notes", .remote = "origin", .branch = "main"}};
    // Since split returns parts, run must not be used; throwing there makes a job that runs whole
    // visible at once.
    SyncSteps steps{
        .run = [](SyncJob) -> Result<void> { throw std::logic_error("a split job never runs whole"); },
        .reload =
            [&](CoreBackend&) {
              record("reload");
              return Result<void>{};
            },
        .split = [&](const SyncJob&, std::stop_token) -> std::optional<SplitSync> {
          return SplitSync{.fetch =
                               [&] {
                                 // Announces that the fetch has begun and then holds it, which
                                 // gives the test a definite moment at which the remote is being
                                 // waited for.
                                 fetching.set_value();
                                 release.wait();
                                 return part("fetch");
                               },
                           .merge = [&] { return part("merge"); },
                           .push = [&] { return part("push"); }};
        }};
    ProxyExecutor executor(ProxyServer(std::move(backend), std::move(steps)));
    std::promise<ProxyResponse> synced;
    auto sync_answer = synced.get_future();
    ASSERT_TRUE(test::submit(executor, {Sync{}}, [&](ProxyResponse answer) { synced.set_value(std::move(answer)); }));
    ASSERT_EQ(fetching.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

    // The fetch waits: a read and a write are answered meanwhile.
    EXPECT_TRUE(std::holds_alternative<ProxyResponse::Ok>(call(executor, {ops::FetchTags{}}).outcome));
    EXPECT_TRUE(std::holds_alternative<ProxyResponse::Ok>(call(executor, {ops::AddTag{.name = "meanwhile"}}).outcome));
    // Exactly the read and the write just made. Both calls returned while the fetch was held,
    // which they could not have done if the fetch occupied the store thread.
    EXPECT_EQ(recorded.calls.size(), 2u);
    // A wait of zero seconds only looks: the sync may not be answered while its fetch is still
    // held.
    EXPECT_EQ(sync_answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    released.set_value();
    EXPECT_EQ(sync_answer.get(), c.answer);
    executor.stop();
    // A failed fetch skips the merge and push, a failed merge skips the push, and in both cases
    // the store is still reloaded. The reload comes before the push, so a failed push leaves the
    // same list as a success and differs only in the answer.
    const std::vector<std::string> expected = c.failing == "fetch"   ? std::vector<std::string>{"fetch", "reload"}
                                              : c.failing == "merge" ? std::vector<std::string>{"fetch", "merge", "reload"}
                                                                     : std::vector<std::string>{"fetch", "merge", "reload", "push"};
    EXPECT_EQ(ran, expected);
  }
}

// A sync whose fetch waits on a remote that never answers must not hold
// the executor's end: stopping ends the wait, and the sync is answered
// with the fetch's failure.
TEST(SplitSync, StoppingEndsAFetchThatWaitsOnTheNetwork) {
  std::promise<void> fetching;
  auto backend = std::make_unique<test::RecordingBackend>();
  backend->job = SyncJob{SyncJob::Git{.path = "/srv/notes", .remote = "origin", .branch = "main"}};
  SyncSteps steps{
      .run = [](SyncJob) -> Result<void> { throw std::logic_error("a split job never runs whole"); },
      .reload = [](CoreBackend&) { return Result<void>{}; },
      .split = [&](const SyncJob&, std::stop_token stop) -> std::optional<SplitSync> {
        // The token is captured by value because the fetch runs after split has returned and its
        // parameter is gone.
        return SplitSync{.fetch =
                             [&fetching, stop]() -> Result<void> {
                               fetching.set_value();
                               // Only a stop ends this wait; the ceiling keeps a missing
                               // stop from hanging the test.
                               std::mutex mutex;
                               // This kind of condition variable has a wait that takes a stop
                               // token, which the plain one lacks; a stop request wakes it without
                               // a notify. The predicate is constantly false, so the wait ends by
                               // the stop or after 60 seconds and not by a spurious wakeup.
                               std::condition_variable_any never;
                               std::unique_lock lock(mutex);
                               (void)never.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; });
                               // The two endings return different errors, so the answer checked at
                               // the end tells whether the stop or the ceiling ended the wait.
                               if (stop.stop_requested()) return std::unexpected(Error::git("the fetch was ended"));
                               return std::unexpected(Error::backend_error("the fetch was never stopped"));
                             },
                         .merge = [] { return Result<void>{}; },
                         .push = [] { return Result<void>{}; }};
      }};
  ProxyExecutor executor(ProxyServer(std::move(backend), std::move(steps)));
  std::promise<ProxyResponse> synced;
  auto sync_answer = synced.get_future();
  ASSERT_TRUE(test::submit(executor, {Sync{}}, [&](ProxyResponse answer) { synced.set_value(std::move(answer)); }));
  // Stopping earlier could end the sync before its fetch had started, and the test would then not
  // show that a wait in progress is broken off.
  ASSERT_EQ(fetching.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

  const auto started = std::chrono::steady_clock::now();
  executor.stop();
  // Half of the fetch's own 60 second ceiling, so a stop that merely sat out the wait would fail
  // here, with room left for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  // Looks without waiting: the sync must already be answered when stop returns, not at some later
  // time.
  ASSERT_EQ(sync_answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(sync_answer.get(), (ProxyResponse{ProxyResponse::Err{"Git operation failed: git error: the fetch was ended"}}));
}

}  // namespace
}  // namespace mw::proxy
