// Local agent pings on real files in a temporary home, with a clock moved
// by hand: the adapter over the ping library's files, and the main loop's
// poll that keeps the lists and the ping dialogs in step with them.

#include "tui/ping/local_ping_adapter.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::tui {
namespace {

namespace fs = std::filesystem;
using mw::test::read_file;
using mw::test::write_file;
using ping::LocalNotification;
using ping::NotificationStatus;
using std::chrono::seconds;

// The order of the members matters: adapter_ is built from home_ and clock_, and C++ initialises
// members in the order they are declared, so both must stay above it. Tests write the files
// directly or through the adapter, move the clock, poll, and then look at c_.
class LocalPings : public ::testing::Test {
 protected:
  mw::test::TempDir home_;
  mw::test::ManualClock clock_;
  LocalPingAdapter adapter_ = *LocalPingAdapter::create(platform::UserPaths::at_home(home_.path()), clock_);
  // The time of the last read, handed to the poll and updated by it. Empty means nothing was read
  // yet, so the next poll reads at once.
  std::optional<platform::Clock::Instant> last_poll_;
  Context c_;

  // Both conditions must hold for a poll to read the files; a test below takes them away one at a
  // time.
  void SetUp() override {
    c_.auth_state.user = SignedInUser{"user-1", "me@example.com"};
    c_.ping_enabled = true;
  }

  [[nodiscard]] std::int64_t now_seconds() const {
    return std::chrono::duration_cast<seconds>(clock_.wall_now().time_since_epoch()).count();
  }
  // A ping is dated back from the current time of the manual clock. The default of 10 seconds
  // keeps it well within its lifetime of 300.
  LocalNotification ping(std::string id, std::int64_t age_seconds = 10) const {
    return LocalNotification{.id = std::move(id), .message = "Deploy?", .created_at = now_seconds() - age_seconds};
  }
  // Replaces the whole file without going through the adapter, as another program would. The
  // notifications are a bare JSON array, while the queue is an object that holds its items.
  void put(const std::vector<LocalNotification>& all) const {
    write_file(adapter_.notifications_path(), json::to_json(all).dump(2));
  }
  void put_queue(const std::vector<ping::QueueItem>& items) const {
    write_file(adapter_.queue_path(), json::to_json(ping::LocalQueue{items}).dump(2));
  }
  // The notifications file as the agent-side tool would read it back.
  [[nodiscard]] std::vector<LocalNotification> in_file() const {
    auto all = json::read<std::vector<LocalNotification>>(read_file(adapter_.notifications_path()));
    EXPECT_TRUE(all);
    return all.value_or(std::vector<LocalNotification>{});
  }
  // The result is empty when the poll went well, and otherwise the message that is also put in the
  // status line.
  std::optional<std::string> poll() { return poll_local_pings(c_, &adapter_, last_poll_, clock_); }
  // A poll a second after the last one.
  std::optional<std::string> poll_later() {
    // A full second is the shortest step after which the files are read again, so the poll here
    // does see changes made since the last one.
    clock_.advance(seconds(1));
    return poll();
  }
  [[nodiscard]] std::vector<std::string> pending_ids() const {
    std::vector<std::string> ids;
    for (const auto& p : c_.pending_pings) ids.push_back(p.id);
    return ids;
  }
};

TEST_F(LocalPings, TheAdapterUsesTheLibrarysFolder) {
  const auto folder = home_ / "Library" / "Application Support" / "marblewick-ping";
  EXPECT_EQ(adapter_.base_dir(), folder);
  EXPECT_EQ(adapter_.notifications_path(), folder / "notifications.json");
  EXPECT_EQ(adapter_.queue_path(), folder / "queue.json");
  // Paths without a home directory give an error when the adapter is created, not at its first
  // use.
  EXPECT_EQ(LocalPingAdapter::create(platform::UserPaths{}, clock_).error().display(),
            "Storage error: Cannot find config directory");
}

TEST_F(LocalPings, ARecordBecomesThePendingPingTheDialogsKeep) {
  LocalNotification rich = ping("rich");
  rich.options = {{"a", "b"}};
  rich.title = "Release";
  rich.input_type = ping::InputType::MultiSelect;
  rich.descriptions = {{"first"}};
  rich.default_selection = "b";
  rich.default_value = "x";
  rich.mode = ping::QuestionMode::Accordion;
  rich.questions = {
      {{.id = "q1", .label = "Sure?", .type = ping::QuestionType::Confirmation},
       {.id = "q2", .label = "Which?", .type = ping::QuestionType::Choice, .options = {{"x"}}, .multi_select = true}}};
  // Put first in the file, so the test also shows that an answered ping is left out and the
  // pending ones keep their order.
  LocalNotification answered = ping("answered");
  answered.status = NotificationStatus::Responded;
  put({answered, rich, ping("plain")});
  const auto pending = adapter_.list_pending_notifications();
  ASSERT_TRUE(pending) << pending.error().display();
  ASSERT_EQ(pending->size(), 2u);
  const auto& p = (*pending)[0];
  EXPECT_EQ(p.id, "rich");
  // The ping was made 10 seconds ago and lives for 300, so 290 seconds remain.
  EXPECT_EQ(p.expires_at, clock_.wall_now() - seconds(10) + seconds(300));
  EXPECT_EQ(p.input_type, "multi_select");
  EXPECT_EQ(p.mode, "accordion");
  EXPECT_EQ(p.title, "Release");
  EXPECT_EQ(p.default_selection, "b");
  EXPECT_EQ(p.default_value, "x");
  ASSERT_TRUE(p.questions);
  EXPECT_EQ((*p.questions)[0].kind, "confirmation");
  // The flag is passed on for a choice question and left unset for a confirmation, where it has no
  // meaning.
  EXPECT_EQ((*p.questions)[0].multi_select, std::nullopt);
  EXPECT_EQ((*p.questions)[1].kind, "choice");
  EXPECT_EQ((*p.questions)[1].multi_select, true);
  // A ping that names no input type keeps that absence; no default is filled in here.
  EXPECT_EQ((*pending)[1].input_type, std::nullopt);
}

TEST_F(LocalPings, AnExpiryTooFarOutForTheClockIsNowPlusTheLifetime) {
  const auto now = clock_.wall_now();
  // Adding 300 seconds to INT64_MAX would overflow, and the sum could not be held by the clock
  // anyway. The lifetime is counted from now instead.
  EXPECT_EQ(to_pending(LocalNotification{.id = "far", .created_at = INT64_MAX}, now).expires_at, now + seconds(300));
  // One second before the clock's last moment even now + 300 seconds does not fit, so the expiry
  // falls back to now itself.
  const auto late = std::chrono::system_clock::time_point::max() - seconds(1);
  EXPECT_EQ(to_pending(LocalNotification{.id = "far", .created_at = INT64_MAX}, late).expires_at, late);
}

// The limit is inclusive: at an age of 299 seconds a ping is pending, at 300 it has expired.
// Expiry is written to the file as well, as a response of "[expired]", so the side that asked can
// see it.
TEST_F(LocalPings, PingsExpireExactlyAtThreeHundredSeconds) {
  put({ping("young", 299), ping("due", 300), ping("old", 301), ping("negative", 0)});
  auto all = in_file();
  // The helper dates pings relative to the clock, so a time before the epoch has to be set in the
  // record by hand.
  all[3].created_at = -5;  // counts as the epoch: long expired
  put(all);
  poll();
  EXPECT_EQ(pending_ids(), std::vector<std::string>{"young"});
  const auto after = in_file();
  // Indexing by position also shows that the poll marks expired records in place and neither
  // removes nor reorders them.
  for (std::size_t i : {1u, 2u, 3u}) {
    EXPECT_EQ(after[i].status, NotificationStatus::Responded) << after[i].id;
    EXPECT_EQ(after[i].response, "[expired]") << after[i].id;
  }
  EXPECT_EQ(after[0].status, NotificationStatus::Pending);

  // One second more brings the age from 299 to 300.
  poll_later();  // "young" is now 300 seconds old
  EXPECT_TRUE(c_.pending_pings.empty());
  EXPECT_EQ(in_file()[0].response, "[expired]");
}

TEST_F(LocalPings, TwoPollsWithinASecondReadOnce) {
  put({ping("a")});
  poll();
  put({ping("a"), ping("b")});
  // One millisecond short of a second: "b" is in the file already but must not show yet.
  clock_.advance(std::chrono::milliseconds(999));
  poll();
  EXPECT_EQ(pending_ids(), std::vector<std::string>{"a"});
  // The last read now lies in the future. The difference is negative, which counts as too soon.
  clock_.advance(-seconds(5));  // a clock that went back reads nothing either
  poll();
  EXPECT_EQ(pending_ids(), std::vector<std::string>{"a"});
  // This makes exactly 1000 ms since the first poll. The two polls that read nothing did not move
  // last_poll_, or the wait would have started over.
  clock_.advance(seconds(5) + std::chrono::milliseconds(1));
  poll();
  EXPECT_EQ(pending_ids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(LocalPings, EmptyAndBlankFilesHoldNothingAndABrokenOneIsSaidAndKept) {
  mw::test::LogCapture log;
  // An empty list and a file of white space both mean no pings, without a message. Other text that
  // does not parse is an error, as the end of this test shows.
  for (const std::string text : {"[]", "  \n\t "}) {
    write_file(adapter_.notifications_path(), text);
    EXPECT_EQ(poll_later(), std::nullopt) << text;
    EXPECT_TRUE(c_.pending_pings.empty()) << text;
  }
  put({ping("a")});
  poll_later();
  ASSERT_EQ(c_.pending_pings.size(), 1u);
  // A broken file is no empty one: the pings shown stay, the user is told,
  // and the file is left for them to mend.
  write_file(adapter_.notifications_path(), "{");
  // A failed read leaves the previous list in place, returns the message and sets it as the
  // status. The file keeps its content, so nothing the user might still repair is overwritten.
  const auto failure = poll_later();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->starts_with("Pings could not be read: Storage error: Corrupted JSON in " +
                                   adapter_.notifications_path().string() + ": "))
      << *failure;
  ASSERT_TRUE(c_.status_message);
  EXPECT_EQ(c_.status_message->first, *failure);
  EXPECT_EQ(c_.pending_pings.size(), 1u);
  EXPECT_EQ(read_file(adapter_.notifications_path()), "{");
  EXPECT_TRUE(log.lines_containing("Corrupted JSON").empty()) << "said on screen, not under it";
}

TEST_F(LocalPings, AnAnswerOf10240CharactersIsWrittenAndOneMoreIsRefusedUntouched) {
  put({ping("a")});
  std::string longest;
  // "é" takes two bytes, so the longest answer has 20,480 bytes. It is accepted because the limit
  // counts characters.
  for (int i = 0; i < 10'240; ++i) longest += "é";
  ASSERT_TRUE(adapter_.respond_to_notification("a", longest));
  EXPECT_EQ(in_file()[0].response, longest);
  put({ping("b")});
  // The bytes are compared, not the parsed records, so even a rewrite with equal content in
  // another layout would be noticed.
  const std::string before = read_file(adapter_.notifications_path());
  const auto refused = adapter_.respond_to_notification("b", longest + "é");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Invalid MCP request: Response too long (10241 chars, max 10240)");
  EXPECT_EQ(read_file(adapter_.notifications_path()), before);
}

TEST_F(LocalPings, AnUnknownIdIsNotFoundAndTheFileStays) {
  put({ping("a")});
  const std::string before = read_file(adapter_.notifications_path());
  // The id is looked up before anything is written; a miss leaves the file byte for byte as it
  // was.
  const auto missing = adapter_.respond_to_notification("nope", "yes");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "Storage error: Notification not found");
  EXPECT_EQ(read_file(adapter_.notifications_path()), before);
}

TEST_F(LocalPings, AFileReplacedByASymbolicLinkKeepsThePreviousList) {
  put({ping("a")});
  poll();
  const auto elsewhere = home_ / "elsewhere.json";
  // The link's target is a well-formed list with a pending ping. If the link were followed,
  // "planted" would appear, so the refusal is due to the link and not to the content.
  write_file(elsewhere, json::to_json(std::vector{ping("planted")}).dump());
  fs::remove(adapter_.notifications_path());
  fs::create_symlink(elsewhere, adapter_.notifications_path());
  EXPECT_FALSE(adapter_.list_pending_notifications());
  poll_later();
  // As with a broken file, a failed read does not empty the list on screen.
  EXPECT_EQ(pending_ids(), std::vector<std::string>{"a"});
  // And said, not kept silent.
  ASSERT_TRUE(c_.status_message);
  EXPECT_TRUE(c_.status_message->first.starts_with("Pings could not be read: ")) << c_.status_message->first;
}

// The queue the user turned to while it is empty stays in front, so its
// "a" adds the first answer; a tab emptied by another program gives way.
TEST_F(LocalPings, AnEmptyQueueChosenStaysInFront) {
  put({ping("a")});
  poll();
  c_.ping_notifications_dialog.emplace();
  auto& dialog = *c_.ping_notifications_dialog;
  // The dialog has its own copy of the pings, and the test fills it by hand; later polls keep that
  // copy up to date.
  dialog.pending = c_.pending_pings;
  dialog.next_tab();
  ASSERT_EQ(dialog.tab, 1);
  // Another read finds the queue still empty. It was empty before too, so the poll must not take
  // this for a queue that has just run out.
  poll_later();
  EXPECT_EQ(dialog.tab, 1);
  // The same key reaches the queue's action only while tab 1 is in front, so this shows the tab as
  // the user would notice it.
  EXPECT_EQ(c_.consume(KeyInput::ch(U'a')), Action(TuiActionKind::PingNotificationsAddResponse));
}

TEST_F(LocalPings, QueuedAnswersAreReadInOrderAndABrokenQueueKeepsThem) {
  put_queue({{.id = "q1", .message = "ship it", .created_at = 100}, {.id = "q2", .message = "wait", .created_at = -3}});
  poll();
  ASSERT_EQ(c_.queued_responses.size(), 2u);
  EXPECT_EQ(c_.queued_responses[0].message, "ship it");
  EXPECT_EQ(c_.queued_responses[0].created_at, std::chrono::system_clock::time_point(seconds(100)));
  // A time before the epoch counts as the epoch, as it does for pings.
  EXPECT_EQ(c_.queued_responses[1].created_at, std::chrono::system_clock::time_point());
  const auto elsewhere = home_ / "elsewhere.json";
  // The target is a valid empty queue: were the link followed, the two answers would vanish from
  // the list.
  write_file(elsewhere, R"({"items": []})");
  fs::remove(adapter_.queue_path());
  fs::create_symlink(elsewhere, adapter_.queue_path());
  poll_later();
  EXPECT_EQ(c_.queued_responses.size(), 2u);
}

// A second process that answers the ping inside its own transaction: it
// holds the lock file while it rewrites the notifications, and this
// process's answer, waiting for the lock, finds the ping answered.
TEST_F(LocalPings, APingAnsweredByAnotherProcessUnderTheLockIsRefusedHere) {
  put({ping("a")});
  // Two pipes fix the order of events: on locked the child reports that it holds the lock, and on
  // go the parent lets it continue.
  int locked[2];
  int go[2];
  ASSERT_EQ(::pipe(locked), 0);
  ASSERT_EQ(::pipe(go), 0);
  const auto lock_path = adapter_.base_dir() / ".notifications.json.lock";
  // The answered list is prepared before the fork, so the child only has to write finished text.
  std::vector<LocalNotification> answered = in_file();
  answered[0].status = NotificationStatus::Responded;
  answered[0].response = "from the agent";
  const std::string text = json::to_json(answered).dump(2);
  const auto temp = adapter_.base_dir() / ".notifications.json.tmp";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The lock is opened after the fork, so the descriptor belongs to the child alone and its exit
    // releases the lock. The child leaves by _exit, which runs no destructors, so the temporary
    // home is not torn down under the parent. The codes 2, 3 and 4 tell which step failed.
    const int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
    char byte = 'L';
    if (::write(locked[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(3);
    write_file(temp, text);
    std::error_code error;
    // The rename puts the complete file in place in one step, so a reader sees either the old list
    // or the new one, never half of it.
    fs::rename(temp, adapter_.notifications_path(), error);
    ::_exit(error ? 4 : 0);  // the lock goes with the process
  }
  char byte = 0;
  // Blocks until the child holds the lock. Without this the parent's answer could go first and be
  // accepted.
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  // The child keeps the lock until it exits, after its rename. However the two processes are
  // scheduled, this call gets its turn only then, and it must read the file again under the lock
  // to find the ping answered.
  const auto refused = adapter_.respond_to_notification("a", "from here");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "Storage error: Notification has already been responded to");
  // The refusal must not have replaced the first answer with the second.
  EXPECT_EQ(in_file()[0].response, "from the agent");
  for (int fd : {locked[0], locked[1], go[0], go[1]}) ::close(fd);
}

TEST_F(LocalPings, TheNotificationsDialogKeepsItsSelectionByIdAndSwitchesTab) {
  put({ping("a"), ping("b"), ping("c")});
  put_queue({{.id = "q1", .message = "m", .created_at = 1}});
  poll();
  c_.ping_notifications_dialog.emplace();
  auto& dialog = *c_.ping_notifications_dialog;
  dialog.pending = c_.pending_pings;
  // The selection follows the ping, not its position: after the next poll "c" is first, so the
  // index goes from 2 to 0. The list widget keeps an index of its own, which has to move along.
  dialog.selected = 2;  // "c"
  put({ping("c"), ping("d")});
  poll_later();
  EXPECT_EQ(dialog.pending.size(), 2u);
  EXPECT_EQ(dialog.selected, 0u);
  EXPECT_EQ(dialog.list.selected, 0u);

  dialog.tab = 1;
  dialog.queue = c_.queued_responses;
  dialog.selected = 0;
  // Unlike a queue that was empty when the user turned to it, this one had an item and lost it, so
  // the dialog goes back to the first tab.
  put_queue({});
  poll_later();
  EXPECT_EQ(dialog.tab, 0);
  EXPECT_EQ(dialog.selected, 0u);

  put({});
  poll_later();
  // With no pings left the dialog's index rests at 0, while the widget's is unset, so no row is
  // marked.
  EXPECT_EQ(dialog.selected, 0u);
  EXPECT_EQ(dialog.list.selected, std::nullopt);
}

TEST_F(LocalPings, APingAnsweredElsewhereClosesTheResponseDialog) {
  put({ping("a")});
  poll();
  c_.ping_response_dialog.emplace(c_.pending_pings[0]);
  // Answered through the adapter and not through the dialog, so the context learns of it at the
  // next poll, when the ping is missing from the pending list.
  ASSERT_TRUE(adapter_.respond_to_notification("a", "elsewhere"));
  poll_later();
  EXPECT_FALSE(c_.ping_response_dialog);
  ASSERT_TRUE(c_.status_message);
  EXPECT_EQ(c_.status_message->first, "Ping request is no longer pending");
  // The message is stamped with the manual clock's time, the same clock the poll was given.
  EXPECT_EQ(c_.status_message->second, clock_.wall_now());
}

TEST_F(LocalPings, SignedOutOrPingingOffEmptiesBothListsAndClosesBothDialogs) {
  put({ping("a")});
  put_queue({{.id = "q1", .message = "m", .created_at = 1}});
  for (const bool signed_out : {true, false}) {
    // Clears the time of the last read, so both rounds start with a poll that reads at once and
    // fills the lists anew.
    last_poll_.reset();
    c_.auth_state.user = SignedInUser{"user-1", "me@example.com"};
    c_.ping_enabled = true;
    poll();
    ASSERT_EQ(c_.pending_pings.size(), 1u);
    c_.ping_response_dialog.emplace(c_.pending_pings[0]);
    c_.ping_notifications_dialog.emplace();
    if (signed_out) {
      c_.auth_state.user.reset();
    } else {
      c_.ping_enabled = false;
    }
    // A full second makes a read due again. If last_poll_ still does not move, the poll stopped
    // before it reached the files, and not because it came too soon.
    clock_.advance(seconds(1));
    const auto before = last_poll_;
    poll();
    EXPECT_TRUE(c_.pending_pings.empty());
    EXPECT_TRUE(c_.queued_responses.empty());
    EXPECT_FALSE(c_.ping_response_dialog);
    EXPECT_FALSE(c_.ping_notifications_dialog);
    EXPECT_EQ(last_poll_, before);  // no file was read
  }
}

// A ping that another process writes appears at the next poll; the answer
// the dialog builds is written back with the status "responded".
TEST_F(LocalPings, APingFromAnotherProcessIsAnsweredThroughTheDialog) {
  // The first poll finds no pings and starts the one-second wait, so the ping that follows can
  // only come from a later read.
  poll();
  LocalNotification asked = ping("deploy", 0);
  asked.input_type = ping::InputType::Choice;
  asked.options = {{"staging", "production"}};
  const std::string text = json::to_json(std::vector{asked}).dump(2);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto temp = adapter_.base_dir() / ".notifications.json.tmp";
    write_file(temp, text);
    std::error_code error;
    // The child writes a temporary file and renames it over the real one, then leaves by _exit
    // without running the test's destructors.
    fs::rename(temp, adapter_.notifications_path(), error);
    ::_exit(error ? 1 : 0);
  }
  int status = 0;
  // The child has finished before the poll, so the ping is certain to be in place when the file is
  // read.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  poll_later();
  ASSERT_EQ(pending_ids(), std::vector<std::string>{"deploy"});

  c_.ping_response_dialog.emplace(c_.pending_pings[0]);
  // Moves from "staging" to "production". The key is used up by the dialog and asks nothing of the
  // main loop.
  EXPECT_EQ(c_.consume(KeyInput::key(KeyKind::Down)), Action::none());
  // Enter only returns the action; nothing is written yet. The test takes the main loop's part on
  // the next line and hands the chosen option to the adapter.
  EXPECT_EQ(c_.consume(KeyInput::key(KeyKind::Enter)), Action(TuiActionKind::SendPingResponse));
  ASSERT_TRUE(adapter_.respond_to_notification("deploy", c_.ping_response_dialog->selected_response()));
  const auto after = in_file();
  EXPECT_EQ(after[0].status, NotificationStatus::Responded);
  EXPECT_EQ(after[0].response, "production");
}

}  // namespace
}  // namespace mw::tui
