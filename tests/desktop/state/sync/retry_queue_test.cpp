// The retry queues on disk: each change written at once to an owner-only
// file, read back by the next run, and a file that is no queue set aside
// rather than half-read. Then the state's three queues across a restart of
// the application, with the work they hold done after it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/state/log.hpp"
#include "desktop/state/retry_queue.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using state::RetryQueue;

// The tests change a queue object and then read the file behind it, so they check what is on disk
// and not only what is in memory. The first suite works on a bare queue in a temporary directory.
// The restart suite runs the whole state against the emulator, and there the order counts: the
// notes reach the cloud first, then writes are refused so that work piles up, then the state is
// rebuilt, and the refusals end before it connects again. Files are compared as parsed JSON
// objects of id to attempt count, so key order and spacing do not matter.
nlohmann::json queue_file_json(const fs::path& file) { return nlohmann::json::parse(read_file(file)); }

class RetryQueueFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Built from dir_, which must stay declared before it. The "config" directory is not made here,
  // so the first write has to create it as well.
  fs::path file_ = dir_.path() / "config" / "sync-retry-queue.json";
};

TEST_F(RetryQueueFileTest, EachChangeIsWrittenAtOnceToAnOwnerOnlyFileTheNextQueueReads) {
  {
    // The inner scope ends this queue before the next one is built, so the second can know the
    // counts only from the file.
    RetryQueue queue(file_);
    EXPECT_TRUE(queue.empty());
    queue.set("note-a", 1);
    ASSERT_TRUE(fs::exists(file_));
    EXPECT_EQ(mode_of(file_), 0600U);
    EXPECT_EQ(queue_file_json(file_), nlohmann::json({{"note-a", 1}}));

    queue.set("note-b", 3);
    // Setting an id again replaces its count: note-a goes from 1 to 2, with no sum and no second
    // entry.
    queue.set("note-a", 2);
    EXPECT_EQ(queue_file_json(file_), nlohmann::json({{"note-a", 2}, {"note-b", 3}}));

    queue.erase("note-b");
    EXPECT_EQ(queue_file_json(file_), nlohmann::json({{"note-a", 2}}));
    // A count of 0 is an entry too: "Retry All" puts notes back so.
    queue.set("note-c", 0);
    // Four more writes have followed the first mode check, and none of them may widen the
    // permissions.
    EXPECT_EQ(mode_of(file_), 0600U);
  }
  const RetryQueue again(file_);
  EXPECT_EQ(again.counts(), (RetryQueue::Counts{{"note-a", 2}, {"note-c", 0}}));
  EXPECT_EQ(again.attempts("note-a"), 2);
  // An absent id and note-c, stored with 0, both give 0 attempts; only contains() tells them
  // apart.
  EXPECT_EQ(again.attempts("absent"), 0);
  EXPECT_TRUE(again.contains("note-c"));

  RetryQueue cleared(file_);
  cleared.clear();
  // Clearing leaves a file with an empty object rather than no file, and that reads back as an
  // empty queue.
  EXPECT_EQ(queue_file_json(file_), nlohmann::json::object());
  EXPECT_TRUE(RetryQueue(file_).empty());
}

TEST_F(RetryQueueFileTest, AFileThatIsNoQueueIsSetAsideAndTheQueueStartsEmpty) {
  struct Case {
    std::string name;
    std::string text;
  };
  // In the negative count case a good entry comes before the bad one, so keeping note-a alone
  // would count as half-reading.
  const std::vector<Case> cases = {
      {"not JSON", "{\"note-a\": 1,"},
      {"an array", "[[\"note-a\", 1]]"},
      {"a number", "3"},
      {"a negative count", "{\"note-a\": 1, \"note-b\": -1}"},
      {"a count that is text", "{\"note-a\": \"1\"}"},
      {"a fractional count", "{\"note-a\": 1.5}"},
  };
  const fs::path aside = fs::path(file_.string() + ".unreadable");
  fs::create_directories(file_.parent_path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left its own copy here; without the removal, the exists check below could
    // pass on that old file.
    fs::remove(aside);
    write_file(file_, c.text);
    // The capture must be in place before the queue is built, because the constructor reads the
    // file and logs the problem.
    LoggerCapture log(state::app_state_log());

    RetryQueue queue(file_);
    EXPECT_TRUE(queue.empty()) << "nothing is half-read";
    EXPECT_FALSE(fs::exists(file_));
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(read_file(aside), c.text) << "kept as it was, for a person to look at";
    EXPECT_FALSE(log.lines_containing(file_.filename().string()).empty()) << log.text();

    // The bad file was moved away, so this write creates a new one, which must again be
    // owner-only.
    queue.set("note-z", 1);
    EXPECT_EQ(queue_file_json(file_), nlohmann::json({{"note-z", 1}}));
    EXPECT_EQ(mode_of(file_), 0600U);
  }
}

TEST_F(RetryQueueFileTest, WithoutAFileTheQueueLastsAsLongAsTheObject) {
  RetryQueue queue(std::nullopt);
  queue.set("note-a", 1);
  EXPECT_EQ(queue.attempts("note-a"), 1);
  EXPECT_FALSE(fs::exists(dir_.path() / "config"));
}

class QueuesAcrossRestartTest : public SyncHome {
 protected:
  [[nodiscard]] fs::path queue_file(const std::string& name) const {
    return paths().config_dir.value_or(config_dir()) / name;
  }
};

TEST_F(QueuesAcrossRestartTest, QueuedWorkSurvivesARestartInOwnerOnlyFilesAndIsDoneAfterIt) {
  start_signed_in();
  // new_cloud_note waits for the cloud's row, so both notes are there before writes are refused,
  // and only the later changes are left waiting.
  const std::string deleted = new_cloud_note().id;
  const std::string edited = new_cloud_note().id;
  const std::string missing_folder = "5b3c1f0e-9a47-4e61-8d2b-0c6f1a2e3d4b";

  // The cloud refuses every note write: the deletion and the edit wait.
  emulator_.add_fault(cloud::Fault{.method = "PATCH", .path = "/rest/v1/notes", .status = 503});
  auto removed = wait(state_->core().delete_note(deleted));
  ASSERT_TRUE(removed) << removed.error().description();
  state_->push_queues().push_note_deletion(deleted);
  // The deletion's push is not awaited, so the test polls until the refused attempt lands in the
  // queue. The edit's push below is awaited and can be checked directly.
  ASSERT_TRUE(settle_until([&] { return state_->push_queues().deletions().contains(deleted); }));
  auto text = wait(state_->core().get_note_content(edited));
  ASSERT_TRUE(text) << text.error().description();
  ASSERT_TRUE(wait(state_->core().update_note_content(edited, *text + "typed before quitting\n")));
  wait(state_->note_pushes().push(edited, state_->sync_session().generation()));
  ASSERT_TRUE(state_->push_queues().notes().contains(edited));
  // A folder gone from this machine before its push ran.
  state_->push_queues().push_folder(missing_folder);
  ASSERT_TRUE(settle_until([&] { return state_->push_queues().folders_and_labels().contains(missing_folder); }));

  for (const char* name : {"sync-retry-queue.json", "deletion-retry-queue.json", "directory-sync-retry-queue.json"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(queue_file(name)));
    EXPECT_EQ(mode_of(queue_file(name)), 0600U);
  }
  // One refused attempt gives a count of 1.
  EXPECT_EQ(queue_file_json(queue_file("deletion-retry-queue.json")), nlohmann::json({{deleted, 1}}));

  make_state();
  // The new state is not connected yet, so these counts come from the files and not from fresh
  // attempts.
  EXPECT_EQ(state_->push_queues().deletions().attempts(deleted), 1);
  EXPECT_EQ(state_->push_queues().notes().attempts(edited), 1);
  EXPECT_EQ(state_->push_queues().folders_and_labels().attempts(missing_folder), 1);

  // The refusals must end before connecting, or the retried writes would get 503 again and stay
  // queued.
  emulator_.journal().clear_faults();
  connect_state();
  wait(state_->initialize());
  ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));
  // With the timer cancelled, the test runs the pass itself and can await its end before checking.
  state_->push_queues().cancel_retry_timer();
  wait(state_->push_queues().run_pass());

  EXPECT_FALSE(state_->push_queues().deletions().contains(deleted));
  const auto row = cloud_note(deleted);
  // A deleted note keeps its row in the cloud with deleted_at filled in, so a missing row would be
  // a failure too.
  ASSERT_FALSE(row.is_null());
  EXPECT_FALSE(row["deleted_at"].is_null()) << "the deletion made before the restart reached the cloud";
  EXPECT_FALSE(state_->push_queues().notes().contains(edited));
  const auto edited_row = cloud_note(edited);
  ASSERT_FALSE(edited_row.is_null());
  EXPECT_NE(edited_row["content"].get<std::string>().find("typed before quitting"), std::string::npos);
  EXPECT_EQ(queue_file_json(queue_file("deletion-retry-queue.json")), nlohmann::json::object());
  EXPECT_EQ(queue_file_json(queue_file("sync-retry-queue.json")), nlohmann::json::object());
}

}  // namespace
}  // namespace mw::test
