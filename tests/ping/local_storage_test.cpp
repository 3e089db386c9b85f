// The local exchange with the agent-side ping tool, on real files in a
// temporary home, with forked processes for the locks.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/data/json/json.hpp"
#include "ping/local_storage.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::ping {
namespace {

namespace fs = std::filesystem;
using mw::test::read_file;
using mw::test::write_file;

// Runs LocalBackend on real files under a temporary home: a queue of answers, stored as an object
// with an items list, and the notifications, stored as a plain array. Many tests compare the bytes
// on disk as well as the returned value, because a refused or failed change has to leave the data
// file exactly as it was. Others put symlinks at the data, temporary and lock paths and check that
// nothing is read or written through them. The last test forks two processes that add to one queue
// and counts what arrives.
LocalNotification pending(std::string id, NotificationStatus status = NotificationStatus::Pending) {
  return LocalNotification{.id = std::move(id), .message = "Deploy?", .created_at = 100, .status = status};
}

// Members are built in the order they are declared, and store_ is made from home_ and clock_, so
// both must stay above it.
class LocalStorage : public ::testing::Test {
 protected:
  mw::test::TempDir home_;
  mw::test::ManualClock clock_;
  LocalBackend store_ = *LocalBackend::create(platform::UserPaths::at_home(home_.path()), clock_);
  // Spelled out by hand instead of taken from the store, so that the first test can check the
  // store's own choice of folder against it.
  fs::path base_ = home_ / "Library" / "Application Support" / "marblewick-ping";

  // Writes the file directly, without going through the backend, so a test can start from states
  // such as an expired notification.
  void put_notifications(const std::vector<LocalNotification>& all) {
    write_file(store_.notifications_path(), json::to_json(all).dump(2));
  }
  // Uses EXPECT because the ASSERT macros return without a value and do not compile in a function
  // that returns a string. After a failure the test goes on with an empty id.
  std::string add(std::string_view message) {
    auto id = store_.add_queued_response(message);
    EXPECT_TRUE(id) << id.error().display();
    return id.value_or("");
  }
};

TEST_F(LocalStorage, TheFolderIsPrivateAndNeedsAHome) {
  EXPECT_EQ(store_.base_dir(), base_);
  struct stat info{};
  ASSERT_EQ(::stat(base_.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: the owner alone may read, write
  // and enter.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(LocalBackend::create(platform::UserPaths{}, clock_).error().display(),
            "Storage error: Cannot find config directory");
}

TEST_F(LocalStorage, AFirstAnswerCreatesTheLockAndTheQueue) {
  const std::string id = add("  ship it \n");
  EXPECT_TRUE(fs::exists(base_ / ".queue.json.lock"));
  const std::string text = read_file(store_.queue_path());
  // The file ends at the closing brace, without a newline.
  EXPECT_EQ(text.back(), '}');
  // The whole text can be compared because the creation time comes from the manual clock; the id
  // is the one part that varies. The message has lost the blanks and the newline around it.
  EXPECT_EQ(text, "{\n  \"items\": [\n    {\n      \"id\": \"" + id +
                      "\",\n      \"message\": \"ship it\",\n      \"created_at\": 1767225600\n    }\n  ]\n}");
  struct stat info{};
  ASSERT_EQ(::stat(store_.queue_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // In the text form of a UUID the groups have 8, 4, 4, 4 and 12 digits. The third group starts at
  // index 14 with the version digit, so these ids are version 7, which begins with a timestamp.
  EXPECT_EQ(id[14], '7');
  const auto items = store_.list_queued_responses();
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ((*items)[0].message, "ship it");
}

TEST_F(LocalStorage, TheQueueTakesNinetyNineThenRefusesTheHundredAndFirst) {
  LocalQueue queue;
  // Fills the queue to one below the limit in a single write. The next add is the hundredth and is
  // accepted, and the one after it is refused without touching the file.
  for (int i = 0; i < 99; ++i) queue.items.push_back({.id = "id-" + std::to_string(i), .message = "m", .created_at = 1});
  write_file(store_.queue_path(), json::to_json(queue).dump(2));
  add("the hundredth");
  const std::string before = read_file(store_.queue_path());
  const auto refused = store_.add_queued_response("one too many");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), PingError::invalid_request("Queue full (100 items, max 100)"));
  EXPECT_EQ(read_file(store_.queue_path()), before);
}

TEST_F(LocalStorage, MessagesAreLimitedByCharactersNotBytes) {
  add(std::string(10'240, 'a'));
  std::string two_byte;
  // One character in two bytes of UTF-8. The finished string has 10240 characters but 20480 bytes
  // and is accepted, so the limit cannot be counting bytes.
  for (int i = 0; i < 10'240; ++i) two_byte += "\xc3\xa9";
  add(two_byte);
  EXPECT_EQ(store_.add_queued_response(std::string(10'241, 'a')).error(),
            PingError::invalid_request("Message too long (10241 chars, max 10240)"));
  // No notification "n" exists, yet the error is about the length: the size check comes before the
  // lookup.
  EXPECT_EQ(store_.respond_to_notification("n", std::string(10'241, 'a')).error(),
            PingError::invalid_request("Response too long (10241 chars, max 10240)"));
  EXPECT_FALSE(fs::exists(base_ / ".notifications.json.lock"));  // refused before any file work
}

TEST_F(LocalStorage, AnswersFindTheirNotificationOnce) {
  // One of each case: "a" is pending and gets answered, "b" has expired but can still be answered,
  // "c" stays pending and is the only one listed at the end.
  put_notifications({pending("a"), pending("b", NotificationStatus::Expired), pending("c")});
  ASSERT_TRUE(store_.respond_to_notification("a", " yes "));
  EXPECT_EQ(store_.respond_to_notification("a", "again").error(),
            PingError::storage("Notification has already been responded to"));
  EXPECT_EQ(store_.respond_to_notification("zzz", "x").error(), PingError::storage("Notification not found"));
  ASSERT_TRUE(store_.respond_to_notification("b", "late"));
  const auto left = store_.list_pending_notifications();
  ASSERT_TRUE(left);
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0].id, "c");
  // Read from the file itself, since the listing leaves out answered notifications. Answers to
  // notifications keep their surrounding blanks, unlike queued messages, which are trimmed.
  const auto all = json::read<std::vector<LocalNotification>>(read_file(store_.notifications_path()));
  ASSERT_TRUE(all);
  EXPECT_EQ((*all)[0].response, " yes ");  // stored as received
  EXPECT_EQ((*all)[1].status, NotificationStatus::Responded);
}

TEST_F(LocalStorage, RemovingAndClearingRewriteTheQueue) {
  const std::string first = add("one");
  add("two");
  // Removing an unknown id succeeds and changes nothing, so a caller can repeat a removal without
  // handling an error.
  ASSERT_TRUE(store_.remove_queued_response("not-queued"));
  EXPECT_EQ(store_.list_queued_responses()->size(), 2u);
  ASSERT_TRUE(store_.remove_queued_response(first));
  EXPECT_EQ(store_.list_queued_responses()->front().message, "two");
  ASSERT_TRUE(store_.clear_queue());
  // Clearing writes an empty list; the file itself stays.
  EXPECT_EQ(read_file(store_.queue_path()), "{\n  \"items\": []\n}");
}

TEST_F(LocalStorage, ACorruptedFileIsListedEmptyAndSurvivesAFailedChangeByteForByte) {
  write_file(store_.notifications_path(), "not json at all");
  {
    // Each block has its own capture, so the second search cannot match a line logged by the first
    // call.
    mw::test::LogCapture log;
    EXPECT_TRUE(store_.list_pending_notifications()->empty());
    EXPECT_NE(log.text().find("warning Corrupted JSON in " + store_.notifications_path().string() +
                              ", treating as empty: "),
              std::string::npos);
  }
  {
    mw::test::LogCapture log;
    // The change starts from an empty list, finds no "a" there and fails before anything is
    // written. That is why the damaged bytes are still on disk afterwards.
    EXPECT_EQ(store_.respond_to_notification("a", "x").error(), PingError::storage("Notification not found"));
    EXPECT_NE(log.text().find(", starting fresh: "), std::string::npos);
  }
  EXPECT_EQ(read_file(store_.notifications_path()), "not json at all");
}

// A reader that shows the failure gets it instead of an empty list; no
// warning is logged and the file stays.
TEST_F(LocalStorage, ACorruptedFileFailsAListingThatAsksForIt) {
  write_file(store_.notifications_path(), "not json at all");
  mw::test::LogCapture log;
  const auto listed = store_.list_pending_notifications(LocalBackend::CorruptFile::Fail);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind(), PingErrorKind::Storage);
  EXPECT_TRUE(listed.error().display().starts_with("Storage error: Corrupted JSON in " +
                                                   store_.notifications_path().string() + ": "))
      << listed.error().display();
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(read_file(store_.notifications_path()), "not json at all");
  // Blank is not corrupt: even a reader that asks for failures gets an empty list for a file of
  // whitespace.
  write_file(store_.notifications_path(), " \n");
  EXPECT_TRUE(store_.list_pending_notifications(LocalBackend::CorruptFile::Fail)->empty()) << "blank is empty";
}

TEST_F(LocalStorage, ACorruptedQueueIsReplacedAtTheNextSuccessfulChange) {
  // The item has the key "id" twice, which makes the whole file count as corrupt. Had the item
  // been accepted, the queue would hold two entries after the add instead of one.
  write_file(store_.queue_path(), R"({"items":[{"id":"a","id":"b","message":"m","created_at":1}]})");
  add("fresh");
  EXPECT_EQ(store_.list_queued_responses()->size(), 1u);
}

TEST_F(LocalStorage, BlankFilesAreEmptyWithoutAWarningAndBadUtf8Fails) {
  write_file(store_.queue_path(), "  \n");
  mw::test::LogCapture log;
  EXPECT_TRUE(store_.list_queued_responses()->empty());
  EXPECT_EQ(log.text(), "");
  // The byte 0xff cannot occur in UTF-8. Such a file is not treated as empty like other damaged
  // content: listing and adding both fail, so the add cannot replace it.
  write_file(store_.queue_path(), "{\"items\":[\xff]}");
  EXPECT_EQ(store_.list_queued_responses().error().kind(), PingErrorKind::Storage);
  EXPECT_EQ(store_.add_queued_response("x").error().kind(), PingErrorKind::Storage);
}

TEST_F(LocalStorage, UnknownKeysAreReadAndDroppedAtTheNextWrite) {
  write_file(store_.notifications_path(),
             R"([{"id":"a","message":"m","created_at":1,"status":"pending","response":null,"extra":{"x":1},)"
             R"("title":"T","questions":[{"id":"q","label":"L","type":"choice","options":["x"]}]}])");
  const auto listed = store_.list_pending_notifications();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].title, "T");
  // Any successful change rewrites the whole file from the parsed values, so the unknown key
  // "extra" is lost here although the answer has nothing to do with it.
  ASSERT_TRUE(store_.respond_to_notification("a", "x"));
  const std::string text = read_file(store_.notifications_path());
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_NE(text.find("\"options\": null"), std::string::npos);
  EXPECT_EQ(text.back(), ']');
}

TEST_F(LocalStorage, LinksAtTheDataFileAreRefusedOnReadAndWrite) {
  const fs::path target = base_ / "elsewhere.json";  // inside, so only the link is wrong
  // The target is a valid empty queue, so following the link would have worked without an error;
  // the refusal can only come from the link itself.
  write_file(target, R"({"items":[]})");
  fs::create_symlink(target, store_.queue_path());
  const std::string refusal = "Storage error: Security error: " + store_.queue_path().string() + " is a symlink";
  EXPECT_EQ(store_.list_queued_responses().error().display(), refusal);
  EXPECT_EQ(store_.add_queued_response("x").error().display(), refusal);
  EXPECT_EQ(read_file(target), R"({"items":[]})");
}

TEST_F(LocalStorage, ALinkAtTheTemporaryPathFailsTheWriteAndLeavesTheQueue) {
  add("kept");
  const std::string before = read_file(store_.queue_path());
  const fs::path target = home_ / "victim";
  write_file(target, "victim");
  // New content goes to this temporary path before it replaces the queue. A write that followed
  // the link would overwrite "victim" with queue data.
  fs::create_symlink(target, base_ / ".queue.json.tmp");
  const auto refused = store_.add_queued_response("x");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("is a symlink"), std::string::npos);
  EXPECT_EQ(read_file(store_.queue_path()), before);
  EXPECT_EQ(read_file(target), "victim");
}

TEST_F(LocalStorage, ALinkAtTheLockPathIsRefused) {
  // The link points to a name that does not exist. Opening the lock through it with creation
  // allowed would make that file, which the last check rules out.
  fs::create_symlink(home_ / "lock-target", base_ / ".queue.json.lock");
  EXPECT_NE(store_.clear_queue().error().display().find("is a symlink"), std::string::npos);
  EXPECT_FALSE(fs::exists(home_ / "lock-target"));
}

TEST(LocalStorageAtomicWrite, ALinkedTargetKeepsItsTargetAndTheTemporaryFileGoes) {
  mw::test::TempDir dir;
  write_file(dir / "real", "real");
  fs::create_symlink(dir / "real", dir / "data.json");
  const auto failed = atomic_write_bytes(dir / "data.json", dir / ".data.json.tmp", "new");
  // The result is an optional error text, so a true value here means that the write failed.
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find("is a symlink"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / ".data.json.tmp"));
  EXPECT_EQ(read_file(dir / "real"), "real");
}

TEST(LocalStorageContainment, PathsMustResolveInsideTheBase) {
  mw::test::TempDir dir;
  fs::create_directories(dir / "base");
  EXPECT_TRUE(LocalBackend::validate_path_containment(dir / "base", dir / "base" / "queue.json"));
  // "up" leads back to the parent of the base, so base/up/x.json really lies beside the base.
  // Comparing the paths as written would accept it; the links have to be resolved first.
  fs::create_symlink(dir.path(), dir / "base" / "up");
  EXPECT_EQ(LocalBackend::validate_path_containment(dir / "base", dir / "base" / "up" / "x.json").error().display(),
            "Storage error: Security error: path " + (dir / "base" / "up" / "x.json").string() +
                " is outside base directory");
  // "basement.json" begins with the letters of "base" but is its neighbour, so a plain string
  // prefix test would wrongly accept it.
  EXPECT_FALSE(LocalBackend::validate_path_containment(dir / "base", dir / "basement.json"));
}

// Each add reads the queue, appends and writes it back. Without the lock, two processes could read
// the same list and the later write would drop the other's item. Twice fifty is exactly the limit
// of 100, so no add is refused for a full queue.
TEST_F(LocalStorage, TwoProcessesAddingFiftyEachLeaveAHundred) {
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it runs neither the rest of the test nor the destructors
    // of the fixture, which the parent still needs. Its exit status is the only report it gives.
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < 50; ++i) failures += store_.add_queued_response("from a child").has_value() ? 0 : 1;
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Both parts are needed: the exit status has a meaning only if the child ended normally and
    // not by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto items = store_.list_queued_responses();
  ASSERT_TRUE(items);
  EXPECT_EQ(items->size(), 100u);
}

}  // namespace
}  // namespace mw::ping
