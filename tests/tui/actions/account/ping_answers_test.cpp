// Answering agent pings and keeping prepared answers, on the real ping
// files of a temporary home: the answer dialog, the notifications dialog
// and its tabs, through the handler table and, end to end, the keys.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "tests/support/files.hpp"
#include "tui/actions/account/pings.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

using ping::LocalNotification;
using std::chrono::seconds;
using Strings = std::vector<std::string>;

// Drives a real App with pings enabled and a signed-in user, and checks three places that must
// agree: the lists in `app->context`, the dialogs, and the ping files on disk. A test usually
// writes pings with `put()`, sends actions through `act()` or keys through `pass()`, then reads
// the outcome back with `alert()`, `pending_ids()`, `answer_of()` and `queue_file()`. The file
// readers parse the files anew on each call, so they show what was written and not what the App
// believes.
class PingAnswersTest : public AppFixture {
 protected:
  PingAnswersTest() {
    make(AppSettings{.ping_enabled = true});
    app->context.auth_state.user = SignedInUser{"user-1", "me@example.com"};
  }

  // Whole seconds of the fixture's clock, the one the tests advance. Ages given to `ping()` count
  // back from it, which is what lets a test tell 299 seconds from 300.
  std::int64_t now() const { return std::chrono::duration_cast<seconds>(clock.wall_now().time_since_epoch()).count(); }
  // Dereferences the adapter pointer, so it is for tests that still have local pings; `put()`
  // checks the pointer before its first use.
  const LocalPingAdapter& adapter() const { return *app->pings().adapter(); }

  // The pings into notifications.json, and the lists as the poll leaves
  // them (without answering the expired ones, which the handlers do).
  void put(const std::vector<LocalNotification>& pings) {
    ASSERT_NE(app->pings().adapter(), nullptr);
    test::write_file(adapter().notifications_path(), json::to_json(pings).dump(2));
    auto pending = adapter().list_pending_notifications();
    ASSERT_TRUE(pending) << pending.error().display();
    app->context.pending_pings = *pending;
    auto queued = adapter().list_queued_responses();
    ASSERT_TRUE(queued);
    app->context.queued_responses = *queued;
  }
  // A plain ping without input type, options or questions; tests set those on the returned value.
  // `age` is in seconds before now, so `ping("e2", 300)` was created exactly 300 seconds ago.
  LocalNotification ping(std::string id, std::int64_t age = 0) const {
    return {.id = std::move(id), .message = "Deploy?", .created_at = now() - age};
  }
  // The answer the file holds for `id`; none while unanswered.
  std::optional<std::string> answer_of(const std::string& id) const {
    auto all = json::read<std::vector<LocalNotification>>(test::read_file(adapter().notifications_path()));
    EXPECT_TRUE(all);
    for (const auto& n : all.value_or(std::vector<LocalNotification>{})) {
      if (n.id == id) return n.response;
    }
    return std::nullopt;
  }
  // The queued messages in file order, without their ids. An unreadable queue fails the test and
  // yields an empty list.
  Strings queue_file() const {
    Strings out;
    auto queue = json::read<ping::LocalQueue>(test::read_file(adapter().queue_path()));
    EXPECT_TRUE(queue);
    for (const auto& item : queue.value_or(ping::LocalQueue{}).items) out.push_back(item.message);
    return out;
  }
  Strings pending_ids() const {
    Strings ids;
    for (const auto& p : app->context.pending_pings) ids.push_back(p.id);
    return ids;
  }
  // Runs one action through the handler table, with no key involved. The result is dropped on
  // purpose: tests judge an action by the alert, the context and the files.
  void act(TuiAction action) { (void)app->handle_action(Action(std::move(action))); }
  std::string alert() const { return app->context.alert_message.value_or("<none>"); }
  std::string log_text() const { return test::read_file(config_dir() / "logs.csv"); }
  // The notifications dialog has to be open; dereferencing the empty optional would be undefined.
  // Tests therefore open it, or emplace it, before calling this.
  PingNotificationsContext& dialog() { return *app->context.ping_notifications_dialog; }
};

// ---- the answer dialog --------------------------------------------------------

TEST_F(PingAnswersTest, TheAnswerFollowsTheInputType) {
  using Dialog = PingResponseDialogContext;
  // Builds a step that replaces whatever the input holds with `text`. The text is captured by
  // value because the returned function runs long after `typed` has returned.
  const auto typed = [](std::string text) {
    return [text](Dialog& d) {
      d.input.clear();
      (void)d.input.insert_str(text);
    };
  };
  const Strings four{"a", "b", "c", "d"};
  // One row per input type and way of answering. `answer` edits the open dialog directly, as keys
  // would have left it. A confirmation writes "yes" or "no" by position, whatever its options are
  // called: with "Go" highlighted the file gets "yes". A multi-select writes a JSON array of the
  // ticked options, so flags {false, true, true, false} over a, b, c, d give ["b","c"].
  const struct {
    const char* name;
    std::optional<ping::InputType> type;
    std::optional<Strings> options;
    std::function<void(Dialog&)> answer;
    std::optional<std::string> written;  // none: nothing written
    std::string alert;
  } cases[] = {
      {"confirmation, nothing highlighted", ping::InputType::Confirmation, Strings{"Go", "Stop"},
       [](Dialog& d) { d.selected_option.reset(); }, "no", "Response sent"},
      {"confirmation, the first", ping::InputType::Confirmation, Strings{"Go", "Stop"},
       [](Dialog& d) { d.selected_option = 0; }, "yes", "Response sent"},
      {"confirmation, the second", ping::InputType::Confirmation, std::nullopt,
       [](Dialog& d) { d.selected_option = 1; }, "no", "Response sent"},
      {"multi_select, nothing ticked", ping::InputType::MultiSelect, four, [](Dialog&) {}, "[]", "Response sent"},
      {"multi_select, second and third", ping::InputType::MultiSelect, four,
       [](Dialog& d) { d.multi_selected = {false, true, true, false}; }, R"(["b","c"])", "Response sent"},
      {"multi_select, escaped", ping::InputType::MultiSelect, Strings{"say \"hi\"", "é\\"},
       [](Dialog& d) { d.multi_selected = {true, true}; }, R"(["say \"hi\"","é\\"])", "Response sent"},
      {"choice, nothing highlighted", ping::InputType::Choice, four, [](Dialog& d) { d.selected_option.reset(); },
       std::nullopt, "Please enter a response"},
      {"choice, highlighted", ping::InputType::Choice, four, [](Dialog& d) { d.selected_option = 2; }, "c",
       "Response sent"},
      {"no type, options", std::nullopt, four, [](Dialog& d) { d.selected_option = 3; }, "d", "Response sent"},
      {"choice without options", ping::InputType::Choice, Strings{}, [](Dialog&) {}, std::nullopt,
       "No options available for this prompt. Dismiss it with Ctrl+d."},
      {"no type, empty options", std::nullopt, Strings{}, typed("x"), std::nullopt,
       "No options available for this prompt. Dismiss it with Ctrl+d."},
      {"text keeps its spaces", ping::InputType::Text, std::nullopt, typed("  on Friday  "), "  on Friday  ",
       "Response sent"},
      {"text, first line only", ping::InputType::Text, std::nullopt, typed("one\ntwo"), "one", "Response sent"},
      {"no type, no options", std::nullopt, std::nullopt, typed("sure"), "sure", "Response sent"},
      {"text left empty", ping::InputType::Text, std::nullopt, typed(""), std::nullopt, "Please enter a response"},
      {"notify, highlighted option", ping::InputType::Notify, Strings{"ok"}, [](Dialog& d) { d.selected_option = 0; },
       "ok", "Response sent"},
      {"notify, typed", ping::InputType::Notify, std::nullopt, typed("seen"), "seen", "Response sent"},
      {"questions without questions", ping::InputType::Questions, std::nullopt, [](Dialog&) {}, std::nullopt,
       "No questions available for this prompt. Dismiss it with Ctrl+d."},
  };
  // The App is shared by the cases, so each gets its own id. A refused case leaves its dialog open
  // and the next open has to replace it; if it did not, the answer would go to the earlier id and
  // the new one would stay unanswered.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "p" + std::to_string(n++);
    LocalNotification p = ping(id);
    p.input_type = c.type;
    p.options = c.options;
    put({p});
    act(TuiActionKind::OpenPingResponseDialog);
    ASSERT_TRUE(app->context.ping_response_dialog);
    c.answer(*app->context.ping_response_dialog);
    act(TuiActionKind::SendPingResponse);
    EXPECT_EQ(alert(), c.alert);
    EXPECT_EQ(answer_of(id), c.written);
    // With one ping per case, a written answer means the dialog is closed and the pending list
    // empty, and a refused one means both are still there.
    EXPECT_EQ(app->context.ping_response_dialog.has_value(), !c.written) << "open until answered";
    EXPECT_EQ(pending_ids().empty(), c.written.has_value());
  }
}

TEST_F(PingAnswersTest, AQuestionnaireIsOneObjectInKeyOrder) {
  LocalNotification p = ping("q");
  p.input_type = ping::InputType::Questions;
  // Both the questions and the answers list "b" before "a", so the expected object, with "a"
  // first, can only come from ordering by key.
  p.questions = std::vector<ping::QuestionPayload>{{.id = "b", .label = "Which?"}, {.id = "a", .label = "Where?"}};
  put({p});
  act(TuiActionKind::OpenPingResponseDialog);
  ASSERT_TRUE(app->context.ping_response_dialog);
  // "b" is answered twice to show that the last entry for an id wins. The list answer for "a"
  // becomes a JSON array inside the object, and the single one a JSON string.
  app->context.ping_response_dialog->answers = {{"b", std::string("x \"y\"")},
                                                {"a", Strings{"1", "2"}},
                                                {"b", std::string("later wins")}};
  act(TuiActionKind::SendPingResponse);
  EXPECT_EQ(alert(), "Response sent");
  EXPECT_EQ(answer_of("q"), R"({"a":["1","2"],"b":"later wins"})");
}

TEST_F(PingAnswersTest, ASecretAnswerIsWrittenOnceAndNeitherLoggedNorShown) {
  LocalNotification p = ping("s");
  p.input_type = ping::InputType::SecureText;
  put({p});
  act(TuiActionKind::OpenPingResponseDialog);
  ASSERT_TRUE(app->context.ping_response_dialog);
  (void)app->context.ping_response_dialog->input.insert_str("hunter2-secret");
  // Checked before sending, while the typed text is still in the dialog; the later screen check
  // covers what is drawn once the answer is out.
  EXPECT_EQ(screen_text().find("hunter2"), std::string::npos) << "masked while typed";
  act(TuiActionKind::SendPingResponse);
  EXPECT_EQ(alert(), "Response sent");
  EXPECT_EQ(answer_of("s"), "hunter2-secret");
  // The log and the screen are searched for the start of the secret, so a shortened copy of it
  // would be caught as well.
  EXPECT_EQ(log_text().find("hunter2"), std::string::npos);
  EXPECT_EQ(screen_text().find("hunter2"), std::string::npos);

  // A refused answer names the limit, not the answer.
  put({ping("s2")});
  // The type is set on the pending list in memory alone, after `put()`; the ping in the file has
  // none. The dialog opened next is built from that list.
  app->context.pending_pings[0].input_type = "secure_text";
  act(TuiActionKind::OpenPingResponseDialog);
  (void)app->context.ping_response_dialog->input.insert_str("hunter2" + std::string(10'240, 'x'));
  act(TuiActionKind::SendPingResponse);
  // 7 characters of "hunter2" plus 10,240 of filler make the 10,247 in the message, 7 over the
  // limit.
  EXPECT_EQ(alert(), "Failed to send response: Invalid MCP request: Response too long (10247 chars, max 10240)");
  EXPECT_TRUE(app->context.ping_response_dialog) << "kept with what was typed";
  EXPECT_EQ(answer_of("s2"), std::nullopt);
  EXPECT_EQ(log_text().find("hunter2"), std::string::npos);
}

TEST_F(PingAnswersTest, AnAnswerTheFileNoLongerTakesKeepsTheDialog) {
  put({ping("a")});
  act(TuiActionKind::OpenPingResponseDialog);
  (void)app->context.ping_response_dialog->input.insert_str("fine");
  // Answers the ping behind the App's back: the file changes while the context and the open dialog
  // still hold it as pending.
  ASSERT_TRUE(adapter().respond_to_notification("a", "from elsewhere"));
  act(TuiActionKind::SendPingResponse);
  EXPECT_EQ(alert(), "Failed to send response: Storage error: Notification has already been responded to");
  EXPECT_TRUE(app->context.ping_response_dialog);
  // A failed send does not touch the pending list, even though the file already has an answer.
  EXPECT_EQ(pending_ids(), Strings{"a"});

  // From here the App has no ping files to write to, and the same open dialog gets a different
  // refusal.
  app->pings().run_without_local_pings();
  act(TuiActionKind::SendPingResponse);
  EXPECT_EQ(alert(), "Ping not available");
}

// ---- expiry -----------------------------------------------------------------

TEST_F(PingAnswersTest, ExpiredPingsAheadOfALiveOneAreClearedWithANotice) {
  // Expired at exactly now counts as expired.
  put({ping("e1", 400), ping("e2", 300), ping("e3", 301), ping("live", 299), ping("later")});
  act(TuiActionKind::OpenPingResponseDialog);
  ASSERT_TRUE(app->context.ping_response_dialog);
  EXPECT_EQ(app->context.ping_response_dialog->notification.id, "live");
  // The notice goes to the status line because a dialog opens; an alert is used when nothing is
  // left to answer, as the next test shows.
  EXPECT_EQ(status(), "Cleared 3 expired ping notifications");
  EXPECT_FALSE(app->context.alert_message);
  // Clearing an expired ping writes the marker "[expired]" as its response, so the file no longer
  // counts it as pending.
  for (const char* id : {"e1", "e2", "e3"}) EXPECT_EQ(answer_of(id), "[expired]") << id;
  EXPECT_EQ(answer_of("live"), std::nullopt);
  EXPECT_EQ(pending_ids(), (Strings{"live", "later"}));
}

TEST_F(PingAnswersTest, OnlyExpiredPingsAreClearedWithAnAlert) {
  // `adapter` false takes the ping files away, and the expired pings are then dropped from memory
  // alone. `lost` makes one of the writes fail; that ping is still removed and counted, hence
  // "Cleared 2" with the remark that some cleanup failed.
  const struct {
    const char* name;
    std::vector<LocalNotification> pings;
    bool adapter;
    bool lost;  // the first vanished from the file meanwhile
    std::string alert;
  } cases[] = {
      {"none", {}, true, false, "No pending ping notification"},
      {"one", {ping("e1", 300)}, true, false, "Cleared 1 expired ping notification"},
      {"two without the files", {ping("e1", 300), ping("e2", 900)}, false, false,
       "Cleared 2 expired ping notifications"},
      {"one gone from the file", {ping("e1", 300), ping("e2", 900)}, true, true,
       "Cleared 2 expired ping notifications (some cleanup failed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new App for each case, so that neither a removed adapter nor an alert carries over from
    // the case before.
    make(AppSettings{.ping_enabled = true});
    put(c.pings);
    // Renaming the entry in memory has the same effect as losing it from the file: the adapter
    // finds no ping with that id. It comes before the dialog takes its copy, so both lists hold
    // the same id.
    if (c.lost) app->context.pending_pings[0].id = "lost";
    if (!c.adapter) app->pings().run_without_local_pings();
    // The dialog keeps its own copy of the pending pings. It is set up by hand here so the test
    // can see that expired rows leave this copy along with the context's list.
    app->context.ping_notifications_dialog.emplace();
    app->context.ping_notifications_dialog->pending = app->context.pending_pings;
    act(TuiActionKind::OpenPingResponseDialog);
    EXPECT_EQ(alert(), c.alert);
    EXPECT_FALSE(app->context.ping_response_dialog);
    EXPECT_TRUE(pending_ids().empty());
    EXPECT_TRUE(dialog().pending.empty());
    if (c.lost) {
      // The failure for the first ping is reported by id, and the second is still marked in the
      // file: one failed write does not stop the rest.
      EXPECT_EQ(status(), "Failed to clear expired notification lost: Storage error: Notification not found");
      EXPECT_EQ(answer_of("e2"), "[expired]");
    }
  }
}

// ---- the notifications dialog -----------------------------------------------

TEST_F(PingAnswersTest, TheDialogOpensOnTheTabThatHasRows) {
  // Tab 0 lists pending pings and tab 1 queued answers. The queue tab is chosen only when it alone
  // has rows: {0, 2} opens on 1, while {1, 1} and the empty {0, 0} open on 0. `row` is the
  // highlighted list row, none when the list is empty.
  const struct {
    std::size_t pings;
    std::size_t queued;
    std::uint8_t tab;
    std::optional<std::size_t> row;
  } cases[] = {{0, 0, 0, std::nullopt}, {2, 0, 0, 0}, {0, 2, 1, 0}, {1, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pings << " pings, " << c.queued << " queued");
    make(AppSettings{.ping_enabled = true});
    // Without this the two answers queued by the third case would still be there in the fourth,
    // which expects one.
    std::filesystem::remove(adapter().queue_path());  // the files outlive the App
    std::vector<LocalNotification> pings;
    for (std::size_t i = 0; i < c.pings; ++i) pings.push_back(ping("p" + std::to_string(i)));
    // Queued before `put()`, which is what loads the queue into the context.
    for (std::size_t i = 0; i < c.queued; ++i) ASSERT_TRUE(adapter().add_queued_response("r" + std::to_string(i)));
    put(pings);
    act(TuiActionKind::OpenPingNotificationsDialog);
    ASSERT_TRUE(app->context.ping_notifications_dialog);
    EXPECT_EQ(dialog().tab, c.tab);
    EXPECT_EQ(dialog().list.selected, c.row);
    // The plain index is 0 even with no rows, unlike `list.selected`, so it does not prove by
    // itself that a row exists.
    EXPECT_EQ(dialog().selected, 0U);
    EXPECT_EQ(dialog().pending.size(), c.pings);
    EXPECT_EQ(dialog().queue.size(), c.queued);
    EXPECT_FALSE(dialog().typing);
  }
}

TEST_F(PingAnswersTest, QueuedAnswersAreTrimmedAndBoundedByTheLibrary) {
  act(TuiActionKind::OpenPingNotificationsDialog);
  act(TuiActionKind::PingNotificationsAddResponse);
  EXPECT_TRUE(dialog().typing);
  // The text travels in the action; the dialog's input is filled as well so the checks below can
  // see it being emptied after a successful add.
  dialog().input = "  ship it  ";
  act(tui::make<TuiActionKind::PingNotificationsSubmitQueue>("  ship it  "));
  EXPECT_EQ(alert(), "Response added to queue");
  EXPECT_FALSE(dialog().typing);
  EXPECT_EQ(dialog().input, "");
  EXPECT_EQ(queue_file(), Strings{"ship it"});

  // Characters, not bytes, are counted.
  std::string longest;
  // Each "é" is two bytes in UTF-8, so this is 10,240 characters in 20,480 bytes. It is accepted,
  // and one more character is refused as 10,241.
  for (int i = 0; i < 10'240; ++i) longest += "é";
  const struct {
    std::string text;
    std::string alert;
  } cases[] = {
      {" \t ", "Response cannot be empty"},
      {longest, "Response added to queue"},
      {longest + "x", "Failed to add to queue: Invalid MCP request: Message too long (10241 chars, max 10240)"},
  };
  for (const auto& c : cases) {
    act(tui::make<TuiActionKind::PingNotificationsSubmitQueue>(c.text));
    EXPECT_EQ(alert(), c.alert) << c.text.size();
  }
  // "ship it" and the longest text; the blank and the overlong one left no trace.
  EXPECT_EQ(queue_file().size(), 2U);

  // A full queue refuses the next.
  ping::LocalQueue full;
  // The 100 items are written straight to the file, so the refusal has to come from the library
  // reading it and not from a count the App kept.
  for (int i = 0; i < 100; ++i) full.items.push_back({.id = "q" + std::to_string(i), .message = "m", .created_at = 1});
  test::write_file(adapter().queue_path(), json::to_json(full).dump());
  // The form is put back into its typing state by hand, so that the checks after the refusal can
  // tell "kept" from "never open".
  dialog().typing = true;
  dialog().input = "one more";
  act(tui::make<TuiActionKind::PingNotificationsSubmitQueue>("one more"));
  EXPECT_EQ(alert(), "Failed to add to queue: Invalid MCP request: Queue full (100 items, max 100)");
  EXPECT_TRUE(dialog().typing) << "what was typed stays";
  EXPECT_EQ(dialog().input, "one more");
  EXPECT_EQ(queue_file().size(), 100U);

  app->pings().run_without_local_pings();
  act(tui::make<TuiActionKind::PingNotificationsSubmitQueue>("x"));
  EXPECT_EQ(alert(), "Ping not available");
}

TEST_F(PingAnswersTest, DeletingDismissesAPingOrRemovesAQueuedAnswer) {
  // These go in before `put()`, so the context and then the dialog pick them up for the second
  // half of the test.
  ASSERT_TRUE(adapter().add_queued_response("first"));
  ASSERT_TRUE(adapter().add_queued_response("second"));
  put({ping("a"), ping("b")});
  act(TuiActionKind::OpenPingNotificationsDialog);
  act(TuiActionKind::PingNotificationsSelectNext);
  // Two rows and two steps down: the selection stops at index 1 instead of wrapping to the top.
  act(TuiActionKind::PingNotificationsSelectNext);  // bounded
  EXPECT_EQ(dialog().selected, 1U);
  act(TuiActionKind::PingNotificationsDeleteSelected);
  EXPECT_EQ(alert(), "Notification dismissed");
  EXPECT_EQ(answer_of("b"), "[dismissed]");
  EXPECT_EQ(pending_ids(), Strings{"a"});
  // The removed row was the last one, so the selection moves back from 1 to 0; both the index and
  // the highlighted list row have to follow.
  EXPECT_EQ(dialog().selected, 0U);
  EXPECT_EQ(dialog().list.selected, 0U);

  // Gone from the file meanwhile: nothing changes.
  ASSERT_TRUE(adapter().respond_to_notification("a", "elsewhere"));
  act(TuiActionKind::PingNotificationsDeleteSelected);
  EXPECT_EQ(alert(), "Failed to dismiss: Storage error: Notification has already been responded to");
  // The row stays because the dismissal was not written, so the list does not hide a ping the App
  // failed to dismiss.
  EXPECT_EQ(dialog().pending.size(), 1U);

  act(TuiActionKind::PingNotificationsNextTab);
  ASSERT_EQ(dialog().tab, 1);
  act(TuiActionKind::PingNotificationsSelectNext);
  act(TuiActionKind::PingNotificationsSelectPrevious);
  act(TuiActionKind::PingNotificationsSelectPrevious);  // bounded
  EXPECT_EQ(dialog().selected, 0U);
  // The file lost the item already: still removed, still no error.
  ASSERT_TRUE(adapter().remove_queued_response(dialog().queue[0].id));
  act(TuiActionKind::PingNotificationsDeleteSelected);
  EXPECT_EQ(alert(), "Response removed from queue");
  EXPECT_EQ(queue_file(), Strings{"second"});
  ASSERT_EQ(dialog().queue.size(), 1U);
  EXPECT_EQ(dialog().queue[0].message, "second");
  // The context's list shrinks together with the dialog's copy.
  EXPECT_EQ(app->context.queued_responses.size(), 1U);

  app->pings().run_without_local_pings();
  act(TuiActionKind::PingNotificationsDeleteSelected);
  EXPECT_EQ(alert(), "Ping not available");
}

// The yes to a delete's question removes the row it named, wherever the
// selection is by then, and a row already gone is left as it is.
TEST_F(PingAnswersTest, ADeleteRemovesTheRowItsQuestionNamed) {
  ASSERT_TRUE(adapter().add_queued_response("first"));
  ASSERT_TRUE(adapter().add_queued_response("second"));
  put({ping("a"), ping("b")});
  act(TuiActionKind::OpenPingNotificationsDialog);
  ASSERT_EQ(dialog().tab, 0);
  EXPECT_EQ(dialog().selected, 0U);
  // The action carries the row's id and a flag, false for a ping and true for a queued answer. The
  // selection is on "a", so dismissing "b" shows that the id decides.
  act(tui::make<TuiActionKind::PingNotificationsDelete>(std::string("b"), false));
  EXPECT_EQ(answer_of("b"), "[dismissed]");
  EXPECT_EQ(pending_ids(), Strings{"a"});

  act(TuiActionKind::PingNotificationsNextTab);
  ASSERT_EQ(dialog().tab, 1);
  ASSERT_EQ(dialog().queue.size(), 2U);
  // Copied, not referenced: the delete below erases the row that owns this string, and the id is
  // needed once more afterwards.
  const std::string second = dialog().queue[1].id;
  act(tui::make<TuiActionKind::PingNotificationsDelete>(second, true));
  EXPECT_EQ(queue_file(), Strings{"first"});
  // The same delete again. The selection must not stand in for the missing id, or "first" would be
  // lost.
  act(tui::make<TuiActionKind::PingNotificationsDelete>(second, true));
  EXPECT_EQ(queue_file(), Strings{"first"});
  EXPECT_EQ(pending_ids(), Strings{"a"});
}

TEST_F(PingAnswersTest, RespondingToTheSelectedPingOpensItClearsItOrDropsItsRow) {
  ASSERT_TRUE(adapter().add_queued_response("later"));
  // "old" is exactly at the expiry limit and is the first row, so it is the one selected when the
  // dialog opens.
  put({ping("old", 300), ping("live")});
  act(TuiActionKind::OpenPingNotificationsDialog);

  act(TuiActionKind::PingNotificationsRespondToSelected);
  EXPECT_EQ(alert(), "Notification expired and was removed");
  EXPECT_EQ(answer_of("old"), "[expired]");
  EXPECT_EQ(pending_ids(), Strings{"live"});
  // With the expired row gone, "live" moves up to the selected place, and the next action needs no
  // selection step.
  ASSERT_EQ(dialog().pending.size(), 1U);

  act(TuiActionKind::PingNotificationsRespondToSelected);
  EXPECT_TRUE(app->context.ping_notifications_dialog) << "the list stays beneath the answer";
  ASSERT_TRUE(app->context.ping_response_dialog);
  EXPECT_EQ(app->context.ping_response_dialog->notification.id, "live");

  // The poll dropped it meanwhile; the Queue tab takes over.
  act(TuiActionKind::OpenPingNotificationsDialog);
  // The dialog still lists "live" from when it was opened, while the context no longer does.
  // Responding has to check the context's list and drop the stale row.
  app->context.pending_pings.clear();
  act(TuiActionKind::PingNotificationsRespondToSelected);
  EXPECT_EQ(alert(), "Notification is no longer pending");
  EXPECT_TRUE(dialog().pending.empty());
  // The last pending row is gone, and the queue tab takes over because "later" is waiting there;
  // its first row is highlighted.
  EXPECT_EQ(dialog().tab, 1);
  EXPECT_EQ(dialog().list.selected, 0U);
}

// ---- end to end -------------------------------------------------------------

// A prepared answer typed on the Queue tab lands in queue.json; a ping an
// agent wrote then appears with the next poll and is answered with keys,
// the answer written into notifications.json.
TEST_F(PingAnswersTest, PingsAndPreparedAnswersGoThroughTheFilesWithKeys) {
  pass();
  act(TuiActionKind::OpenPingNotificationsDialog);
  pass(KeyInput::key(KeyKind::Tab));
  // On the Queue tab "a" opens the form and is not part of the text. The "a" inside "on my way"
  // comes after that and is typed.
  pass(KeyInput::ch(U'a'));
  for (char32_t c : std::u32string(U"on my way")) pass(KeyInput::ch(c));
  expect_screen("ping_tabs_queue_form");
  pass(KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(alert(), "Response added to queue");
  EXPECT_EQ(queue_file(), Strings{"on my way"});
  pass(KeyInput::ch(U'x'));  // the alert closes

  LocalNotification p = ping("agent-1");
  // The message carries terminal controls: ESC[2J clears a screen, and ESC]0; up to BEL sets a
  // window title. The expected screens below fix how such a message is drawn.
  p.message = "Deploy to production?\x1b[2J\x1b]0;owned\x07";
  p.title = "Release bot";
  p.options = Strings{"Yes", "Not yet"};
  p.input_type = ping::InputType::Choice;
  // Written to the file alone, without `put()`, so the App can learn of the ping only from its own
  // poll.
  test::write_file(adapter().notifications_path(), json::to_json(std::vector{p}).dump(2));
  // Moves the clock on so the next pass polls the files again.
  clock.advance(seconds(1));
  pass();
  ASSERT_EQ(pending_ids(), Strings{"agent-1"});
  expect_screen("ping_tabs_queue");

  // Tab goes from the second tab back round to the first.
  pass(KeyInput::key(KeyKind::Tab));
  expect_screen("ping_tabs_pending");
  pass(KeyInput::key(KeyKind::Enter));
  ASSERT_TRUE(app->context.ping_response_dialog);
  // One step down from the first option, "Yes", reaches "Not yet", the answer expected in the
  // file.
  pass(KeyInput::key(KeyKind::Down));
  pass(KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(alert(), "Response sent");
  EXPECT_EQ(answer_of("agent-1"), "Not yet");
  EXPECT_FALSE(app->context.ping_response_dialog);
}

// Typing on the Pending tab types: the first character that is no shortcut
// there opens the selected ping's answer and is its first, and those after
// it, d among them, are text too. Nothing is dismissed.
TEST_F(PingAnswersTest, WhatIsTypedOnThePendingTabIsTheAnswerAndDismissesNothing) {
  pass();
  put({ping("a"), ping("b")});
  act(TuiActionKind::OpenPingNotificationsDialog);
  // "o" opens the answer of the selected ping and is kept as its first character; the space and
  // the "d" then go into the text.
  for (char32_t c : std::u32string(U"ok done")) pass(KeyInput::ch(c));
  ASSERT_TRUE(app->context.ping_response_dialog);
  EXPECT_EQ(app->context.ping_response_dialog->notification.id, "a");
  EXPECT_EQ(app->context.ping_response_dialog->input.lines().front(), "ok done");
  EXPECT_EQ(pending_ids(), (Strings{"a", "b"}));
  EXPECT_EQ(answer_of("a"), std::nullopt);
  EXPECT_EQ(answer_of("b"), std::nullopt);
  pass(KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(alert(), "Response sent");
  EXPECT_EQ(answer_of("a"), "ok done");
  EXPECT_EQ(answer_of("b"), std::nullopt);
}

// Three pings: what is typed answers the selected one, whatever its first
// letter (d, k and j are list keys elsewhere); Esc in the answer goes back
// to the list, and nothing is dismissed.
TEST_F(PingAnswersTest, TheFirstLetterStartsTheAnswerOfTheSelectedPing) {
  pass();
  put({ping("a"), ping("b"), ping("c")});
  // `downs` is how many times Down is pressed before typing. Each round opens the list again and
  // starts from the top row, so 0, 2 and 1 steps reach a, c and b.
  struct Case {
    std::size_t downs;
    std::u32string typed;
    const char* answered;
  } const cases[] = {{0, U"deploy main", "a"}, {2, U"keep the old name", "c"}, {1, U"just one", "b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answered);
    act(TuiActionKind::OpenPingNotificationsDialog);
    for (std::size_t i = 0; i < c.downs; ++i) pass(KeyInput::key(KeyKind::Down));
    for (char32_t ch : c.typed) pass(KeyInput::ch(ch));
    ASSERT_TRUE(app->context.ping_response_dialog);
    EXPECT_EQ(app->context.ping_response_dialog->notification.id, c.answered);
    // Narrows each char32_t to a char, which holds here because the typed texts are plain ASCII.
    EXPECT_EQ(app->context.ping_response_dialog->input.lines().front(),
              std::string(c.typed.begin(), c.typed.end()));
    // The first Esc closes the answer in front and throws its text away, the second closes the
    // list. Both dialogs are shut before the next round.
    pass(KeyInput::key(KeyKind::Esc));
    EXPECT_FALSE(app->context.ping_response_dialog);
    ASSERT_TRUE(app->context.ping_notifications_dialog) << "Esc closes the answer, not the list";
    EXPECT_EQ(dialog().pending.size(), 3U);
    pass(KeyInput::key(KeyKind::Esc));
    EXPECT_FALSE(app->context.ping_notifications_dialog);
  }
  EXPECT_EQ(pending_ids(), (Strings{"a", "b", "c"}));
  for (const char* id : {"a", "b", "c"}) EXPECT_EQ(answer_of(id), std::nullopt) << id;

  // Sent from the answer: the list shows what is left.
  act(TuiActionKind::OpenPingNotificationsDialog);
  pass(KeyInput::key(KeyKind::Down));
  for (char32_t ch : std::u32string(U"done")) pass(KeyInput::ch(ch));
  pass(KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(alert(), "Response sent");
  EXPECT_EQ(answer_of("b"), "done");
  ASSERT_TRUE(app->context.ping_notifications_dialog);
  // The sent ping has left the dialog's copy too, while the list stays open beneath the closed
  // answer.
  EXPECT_EQ(dialog().pending.size(), 2U);
}

// A pings file that cannot be read is said on screen and logged once while
// it stays broken; the pings shown stay and the file is not touched.
TEST_F(PingAnswersTest, ABrokenPingsFileIsSaidLoggedOnceAndLeftAsItIs) {
  pass();
  // A readable file first, so there is a ping on screen that the failed reads could wrongly drop.
  put({ping("a")});
  test::write_file(adapter().notifications_path(), "[{\"id\": ");
  // Three polls of the same broken file: the status line has to show the error, and the log must
  // not gain a row with each poll.
  for (int i = 0; i < 3; ++i) {
    clock.advance(seconds(1));
    pass();
  }
  ASSERT_TRUE(app->context.status_message);
  EXPECT_NE(app->context.status_message->first.find("Pings could not be read: Storage error: Corrupted JSON in "),
            std::string::npos)
      << app->context.status_message->first;
  EXPECT_EQ(pending_ids(), Strings{"a"});
  const std::string log = log_text();
  std::size_t rows = 0;
  // Counts how often the message occurs in the log, each search starting one character after the
  // last hit.
  for (std::size_t at = log.find("Pings could not be read"); at != std::string::npos;
       at = log.find("Pings could not be read", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, 1u) << log;
  EXPECT_EQ(test::read_file(adapter().notifications_path()), "[{\"id\": ");
}

// An answer being typed for the queue keeps its form in front when the
// agent takes the last queued answer meanwhile.
TEST_F(PingAnswersTest, TheQueueFormStaysWhenTheQueueEmptiesWhileTyping) {
  pass();
  ASSERT_TRUE(adapter().add_queued_response("first"));
  // The pending ping matters: it gives the first tab a row, and so a reason for the dialog to
  // switch there once the queue is empty.
  put({ping("a")});
  act(TuiActionKind::OpenPingNotificationsDialog);
  pass(KeyInput::key(KeyKind::Tab));
  pass(KeyInput::ch(U'a'));
  ASSERT_TRUE(dialog().typing);
  // Empties the queue file from outside while the form is open; the pass after the clock moves
  // lets the App notice.
  ASSERT_TRUE(adapter().clear_queued_responses());
  clock.advance(seconds(1));
  pass();
  EXPECT_EQ(dialog().tab, 1);
  // Had the dialog gone back to the Pending tab, these letters would have started an answer to "a"
  // instead of reaching the form.
  for (char32_t c : std::u32string(U"dd")) pass(KeyInput::ch(c));
  EXPECT_EQ(dialog().input, "dd");
  EXPECT_EQ(answer_of("a"), std::nullopt);
}

}  // namespace
}  // namespace mw::tui::testing
