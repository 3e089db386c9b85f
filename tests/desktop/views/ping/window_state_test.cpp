// The ping notifications window over the application state and the real
// ping service on the emulator: the two lists loaded together, the alert of
// a failed first load only, the four flows, the add sheet's default expiry,
// and the relative times on a hand-moved clock.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "desktop/views/windows/ping/confirmation_answer.hpp"
#include "desktop/views/windows/ping/text_answer.hpp"
#include "desktop/views/windows/ping/window_rows.hpp"
#include "desktop/views/windows/ping/window_state.hpp"
#include "tests/desktop/views/ping/ping_views_home.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {
namespace ping_window_tests {

using views::ping::PingWindowState;

// Runs the ping window's state against the application's ping service and an emulated cloud,
// without drawing anything. Most window tests seed rows in the cloud, build a window, wait for
// load(), act through the window, a sheet or a row, and then compare two things: what the window
// lists and what the cloud's row or request journal says. Changes made through state_->pings() or
// the emulator bypass the window, so its lists stay stale until the next load. The window reads
// time from view_clock_, which tests move by hand to make pings expire.
TEST(PingWindowTimes, TheRelativeTimeCountsWholeUnits) {
  ManualClock clock;
  const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
  struct Case {
    std::chrono::seconds ago;
    std::string text;
  };
  // Each unit is cut, not rounded: 150 s is two and a half minutes and reads "2m ago", 3599 s is
  // still "59m ago". A time 30 s ahead counts as "Just now", which covers a cloud clock that runs
  // a little fast. Days have no larger unit above them, so nine days stay "9d ago".
  for (const auto& c : {Case{std::chrono::seconds(-30), "Just now"}, Case{std::chrono::seconds(0), "Just now"},
                        Case{std::chrono::seconds(59), "Just now"}, Case{std::chrono::seconds(60), "1m ago"},
                        Case{std::chrono::seconds(150), "2m ago"}, Case{std::chrono::seconds(3599), "59m ago"},
                        Case{std::chrono::seconds(3600), "1h ago"}, Case{std::chrono::seconds(86399), "23h ago"},
                        Case{std::chrono::seconds(86400), "1d ago"}, Case{std::chrono::hours(24 * 9), "9d ago"}}) {
    EXPECT_EQ(views::ping::relative_time(now - c.ago, clock), c.text) << c.ago.count() << " s";
  }
}

TEST(PingWindowTimes, ARowSaysExpiredFromItsExpiryOn) {
  ManualClock clock;
  models::AgentNotification ping;
  ping.message = "Deploy now?";
  ping.created_at = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now());
  ping.expires_at = ping.created_at + std::chrono::minutes(5);
  clock.advance(std::chrono::minutes(2));
  EXPECT_EQ(views::ping::notification_time_text(ping, clock), "2m ago");
  EXPECT_EQ(views::ping::notification_accessible_text(ping, clock), "Notification: Deploy now?, 2m ago");
  EXPECT_EQ(views::ping::notification_accessible_hint(ping, clock), "Double tap to respond");
  // 2 + 3 minutes lands exactly on expires_at, so that instant already counts as expired.
  clock.advance(std::chrono::minutes(3));
  EXPECT_EQ(views::ping::notification_time_text(ping, clock), "Expired");
  EXPECT_EQ(views::ping::notification_accessible_text(ping, clock), "Notification: Deploy now?, expired");
  EXPECT_EQ(views::ping::notification_accessible_hint(ping, clock), "Expired");
}

// Adds a window factory and two list readers to the shared home. make_window() doesn't load, so a
// test can prepare the cloud or look at the unloaded state first.
class PingWindowTest : public PingViewsHome {
 protected:
  std::unique_ptr<PingWindowState> make_window() {
    // The rows' minute timer is the rows' own test's.
    return std::make_unique<PingWindowState>(state_->pings(), view_clock_, nullptr, [this] { ++closed_; });
  }
  // Sorted, so expectations are written alphabetically and don't depend on the order in which the
  // cloud returns the pings.
  static std::vector<std::string> messages(const PingWindowState& window) {
    std::vector<std::string> found;
    for (const auto& ping : window.pending_notifications()) found.push_back(ping.message);
    std::ranges::sort(found);
    return found;
  }
  // Not sorted, unlike messages(): the result keeps the window's own queue order.
  static std::vector<std::string> queued(const PingWindowState& window) {
    std::vector<std::string> found;
    for (const auto& item : window.queue_items()) found.push_back(item.message);
    return found;
  }
  // Counts calls of the close action that make_window() hands to the window.
  int closed_ = 0;
};

TEST_F(PingWindowTest, TheFirstLoadFillsBothListsAndShowsTheContent) {
  start_with_pings();
  seed_ping("Deploy now?");
  seed_ping("Rename the branch?");
  ASSERT_TRUE(wait(state_->pings().queue_response("Use staging", std::nullopt)));

  auto window = make_window();
  // Building the window starts no visible load; load() has to be called.
  EXPECT_FALSE(window->has_loaded());
  EXPECT_EQ(window->selected_tab(), "Pending");
  EXPECT_EQ(PingWindowState::tabs(), (QStringList{"Pending", "Queue"}));
  wait(window->load());

  EXPECT_TRUE(window->has_loaded());
  EXPECT_FALSE(window->is_loading());
  EXPECT_FALSE(window->show_error_alert());
  EXPECT_EQ(messages(*window), (std::vector<std::string>{"Deploy now?", "Rename the branch?"}));
  EXPECT_EQ(queued(*window), (std::vector<std::string>{"Use staging"}));
  const auto rows = window->pending_rows();
  ASSERT_EQ(rows.size(), 2);
  // Pending rows are plain maps, read by key, while the queue rows below are objects read through
  // properties.
  EXPECT_EQ(rows[0].toMap()["timeText"].toString(), "Just now");
  EXPECT_TRUE(rows[0].toMap()["enabled"].toBool());
  ASSERT_EQ(window->queue_rows().size(), 1);
  EXPECT_EQ(window->queue_rows()[0]->property("message").toString(), "Use staging");

  // The "plus" button is only on the queue tab; "Done" closes the window.
  EXPECT_FALSE(window->add_button_visible());
  window->set_selected_tab("Queue");
  EXPECT_TRUE(window->add_button_visible());
  window->done();
  EXPECT_EQ(closed_, 1);
}

TEST_F(PingWindowTest, AFailedFirstLoadRaisesTheAlertAndAFailedReloadDoesNot) {
  start_with_pings();
  seed_ping("Deploy now?");
  // Hits the pending list alone; the queue has a path of its own.
  fail_requests_to("/rest/v1/agent_notifications");

  auto window = make_window();
  wait(window->load());
  EXPECT_TRUE(window->has_loaded()) << "a failed first load still shows the content";
  // The alert goes with the first load, when there is no earlier list to show instead. Later
  // failures just set error().
  EXPECT_TRUE(window->show_error_alert());
  ASSERT_TRUE(window->error());
  EXPECT_NE(window->error_alert_message().toStdString().find("the server is down"), std::string::npos)
      << window->error_alert_message().toStdString();
  EXPECT_TRUE(window->pending_notifications().empty());

  // "Retry" after the alert closed.
  window->set_show_error_alert(false);
  // Without this the fault would still be in force and the retry would fail as well.
  emulator_.journal().clear_faults();
  wait(window->load());
  EXPECT_FALSE(window->error());
  EXPECT_EQ(messages(*window), (std::vector<std::string>{"Deploy now?"}));

  // The same fault as before, now after a good load, so the different outcome comes from the
  // window's state and not from the kind of failure.
  fail_requests_to("/rest/v1/agent_notifications");
  wait(window->load());
  EXPECT_TRUE(window->error()) << "the message is kept";
  EXPECT_FALSE(window->show_error_alert()) << "a reload fails quietly";
  EXPECT_EQ(messages(*window), (std::vector<std::string>{"Deploy now?"})) << "the list stays as it was";
}

TEST_F(PingWindowTest, AFailedQueueLoadKeepsTheQueueAndStillTakesThePendingList) {
  start_with_pings();
  ASSERT_TRUE(wait(state_->pings().queue_response("Use staging", std::nullopt)));
  auto window = make_window();
  wait(window->load());
  ASSERT_EQ(queued(*window), (std::vector<std::string>{"Use staging"}));

  // Both lists gain an entry in the cloud before the second load, so the test can tell which half
  // of the load took effect.
  seed_ping("Deploy now?");
  ASSERT_TRUE(wait(state_->pings().queue_response("Ship it", std::nullopt)));
  fail_requests_to("/rest/v1/agent_notification_queue");
  wait(window->load());
  EXPECT_EQ(messages(*window), (std::vector<std::string>{"Deploy now?"}));
  // "Ship it" is in the cloud but its list failed to load, so the window keeps the older queue.
  // The two halves are applied separately: one failure must not throw away the other's result.
  EXPECT_EQ(queued(*window), (std::vector<std::string>{"Use staging"}));
  EXPECT_TRUE(window->error());
  EXPECT_FALSE(window->show_error_alert());
}

TEST_F(PingWindowTest, AnAnswerClosesTheSheetAndReloadsAndAFailedOneKeepsItOpen) {
  start_with_pings();
  const std::string asked = seed_ping("Deploy now?");
  const std::string other = seed_ping("Rename the branch?");
  auto window = make_window();
  wait(window->load());

  window->openNotification(QString::fromStdString(asked));
  ASSERT_TRUE(window->selected_notification());
  EXPECT_EQ(window->selected_notification()->message, "Deploy now?");
  // The one wait covers the answer, the closing of the sheet and the reload, so the checks below
  // need no further waiting.
  wait(window->respond_to_selected("Yes"));
  EXPECT_EQ(row_of("agent_notifications", asked)["status"], "responded");
  EXPECT_EQ(row_of("agent_notifications", asked)["response"], "Yes");
  EXPECT_FALSE(window->selected_notification());
  EXPECT_EQ(messages(*window), (std::vector<std::string>{"Rename the branch?"}));

  // Answered on another device meanwhile: the refusal is shown, the sheet
  // stays on its ping.
  window->openNotification(QString::fromStdString(other));
  // Goes to the service directly, so the window still lists the ping as pending and lets the
  // answer be tried.
  ASSERT_TRUE(wait(state_->pings().dismiss(other)));
  wait(window->respond_to_selected("Keep it"));
  EXPECT_TRUE(window->show_error_alert());
  ASSERT_TRUE(window->error());
  EXPECT_NE(window->error()->find("Notification has already been responded to"), std::string::npos) << *window->error();
  ASSERT_TRUE(window->selected_notification());
  // Keeping the selection leaves the person on the refused ping, with the reason in the alert.
  EXPECT_EQ(window->selected_notification()->id, other);
  // The refused answer must not overwrite the status set by the earlier dismissal.
  EXPECT_EQ(row_of("agent_notifications", other)["status"], "dismissed");

  // The sheet's own dismissal only closes it.
  window->closeResponseSheet();
  EXPECT_FALSE(window->selected_notification());
}

TEST_F(PingWindowTest, APickedPingShowsItsAnswerFormUntilTheSheetCloses) {
  start_with_pings();
  const std::string asked = seed_ping("Deploy now?", {{"input_type", "confirmation"}});
  auto window = make_window();
  wait(window->load());
  // Fetched once and used to the end: the window keeps this sheet and changes just the form inside
  // it.
  auto* sheet = window->answer_sheet();
  EXPECT_EQ(sheet->form(), nullptr) << "no ping picked, no form";
  EXPECT_EQ(sheet->kind(), "");

  window->openNotification(QString::fromStdString(asked));
  ASSERT_NE(sheet->form(), nullptr);
  EXPECT_EQ(sheet->kind(), "confirmation");
  EXPECT_EQ(sheet->form()->notification_id().toStdString(), asked);
  EXPECT_EQ(sheet->form()->message(), "Deploy now?");

  // The form's own Dismiss closes the sheet and answers nothing.
  sheet->form()->dismiss();
  EXPECT_FALSE(window->has_selected_notification());
  EXPECT_EQ(sheet->form(), nullptr);
  // Here the form's Dismiss is wired to closing the sheet, so the cloud row is untouched and the
  // ping can be picked again. Dismissing the ping itself is the row's job, through
  // dismiss_notification().
  EXPECT_EQ(row_of("agent_notifications", asked)["status"], "pending");

  // An expired ping opens no form.
  view_clock_.advance(std::chrono::hours(25));
  // The ping is still in the window's list, as nothing was reloaded; it is the expiry check on
  // opening that leaves the sheet without a form.
  window->openNotification(QString::fromStdString(asked));
  EXPECT_EQ(sheet->form(), nullptr);
}

TEST_F(PingWindowTest, AnAnswerFromTheFormReachesTheCloudOnceThenTheSheetClosesAndTheListReloads) {
  start_with_pings();
  const std::string asked = seed_ping("Deploy now?", {{"input_type", "confirmation"}});
  seed_ping("Rename the branch?");
  auto window = make_window();
  wait(window->load());
  window->openNotification(QString::fromStdString(asked));
  auto* form = qobject_cast<views::ping::ConfirmationAnswer*>(window->answer_sheet()->form());
  ASSERT_NE(form, nullptr);
  // Watches the form's deletion, since the raw pointer can't be trusted once the sheet has closed.
  const QPointer<views::ping::ConfirmationAnswer> watched(form);

  form->answerYes();
  // A second press while the first is under way sends nothing more.
  form->answerYes();
  form->answerNo();
  // The form's press returns no task to wait on, so the test runs the event loop until the
  // selection is cleared and the reload is over, for at most 30 seconds. Checking the selection
  // alone could read the list before the reload had finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window->has_selected_notification() && !window->is_loading(); }, 30000));
  // Three presses, one request: the form ignores further answers from the moment the first is
  // sent.
  EXPECT_EQ(count_requests("PATCH", "/rest/v1/agent_notifications"), 1U);
  EXPECT_EQ(row_of("agent_notifications", asked)["status"], "responded");
  // The form's own wording, in lower case; respond_to_selected() passes on whatever text it is
  // given.
  EXPECT_EQ(row_of("agent_notifications", asked)["response"], "yes");
  EXPECT_EQ(window->answer_sheet()->form(), nullptr);
  EXPECT_EQ(messages(*window), (std::vector<std::string>{"Rename the branch?"})) << "the answered ping left the list";
  // Waited for separately, because the deletion may come in a later turn of the event loop than
  // the closing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 30000)) << "the answered form is let go";
  EXPECT_FALSE(window->show_error_alert());
}

TEST_F(PingWindowTest, ClosingOnePingsSheetThenOpeningTheOtherGivesAFreshForm) {
  start_with_pings();
  // Both pings take a text, so the same kind of form serves each, and a form kept by kind would
  // carry the first ping's typing over to the second.
  const std::string first = seed_ping("Which branch?", {{"input_type", "text"}});
  const std::string second = seed_ping("Which tag?", {{"input_type", "text"}});
  auto window = make_window();
  wait(window->load());

  window->openNotification(QString::fromStdString(first));
  auto* typed = qobject_cast<views::ping::TextAnswer*>(window->answer_sheet()->form());
  ASSERT_NE(typed, nullptr);
  typed->set_text(QStringLiteral("half an answer"));
  typed->dismiss();
  EXPECT_FALSE(window->has_selected_notification());

  window->openNotification(QString::fromStdString(second));
  auto* other = qobject_cast<views::ping::TextAnswer*>(window->answer_sheet()->form());
  ASSERT_NE(other, nullptr);
  // Ties the new form to the second ping; an empty field alone wouldn't show which ping it
  // answers.
  EXPECT_EQ(other->notification_id().toStdString(), second);
  EXPECT_EQ(other->text(), "") << "nothing typed for the first ping shows up for the second";
  EXPECT_FALSE(other->is_responding());
  EXPECT_EQ(row_of("agent_notifications", first)["status"], "pending");
  // Together with the pending status this shows that closing a half-filled form sends nothing.
  EXPECT_EQ(count_requests("PATCH", "/rest/v1/agent_notifications"), 0U);
}

TEST_F(PingWindowTest, ARowDismissesItsPingAndAnExpiredRowNeitherOpensNorDismisses) {
  start_with_pings();
  const std::string first = seed_ping("Deploy now?");
  const std::string second = seed_ping("Rename the branch?");
  auto window = make_window();
  wait(window->load());

  // The task is kept and not yet waited on, so the mark set while the request is under way can be
  // seen. The call must set it before it first suspends.
  auto dismissing = window->dismiss_notification(first);
  EXPECT_TRUE(window->isDismissing(QString::fromStdString(first)));
  wait(std::move(dismissing));
  // The mark has to be taken off again once the request ends, or the row would stay busy.
  EXPECT_FALSE(window->isDismissing(QString::fromStdString(first)));
  EXPECT_EQ(row_of("agent_notifications", first)["status"], "dismissed");
  EXPECT_EQ(messages(*window), (std::vector<std::string>{"Rename the branch?"}));

  // A day later on the window's clock the remaining ping has expired.
  view_clock_.advance(std::chrono::hours(25));
  // Rows are worked out afresh from the clock, so the expired state shows without a reload.
  const auto row = window->pending_rows().front().toMap();
  EXPECT_EQ(row["timeText"].toString(), "Expired");
  EXPECT_FALSE(row["enabled"].toBool());
  window->openNotification(QString::fromStdString(second));
  EXPECT_FALSE(window->selected_notification());
  // Awaited like a real dismissal, but it ends without changing the row: the cloud still says
  // "pending".
  wait(window->dismiss_notification(second));
  EXPECT_EQ(row_of("agent_notifications", second)["status"], "pending");

  // A dismissal the cloud refuses raises the alert.
  view_clock_.advance(-std::chrono::hours(25));
  // Answered behind the window's back, with the clock already set back so that the expiry check
  // doesn't stop the dismissal before it reaches the cloud.
  ASSERT_TRUE(wait(state_->pings().respond(second, "Yes")));
  wait(window->dismiss_notification(second));
  EXPECT_TRUE(window->show_error_alert());
  EXPECT_EQ(row_of("agent_notifications", second)["status"], "responded");
}

TEST_F(PingWindowTest, ANewAutoResponseIsTrimmedAndExpiresAnHourAheadAndBlanksAddNothing) {
  start_with_pings();
  auto window = make_window();
  wait(window->load());
  window->set_selected_tab("Queue");
  auto* sheet = window->add_sheet();

  window->openAddQueueSheet();
  EXPECT_TRUE(window->show_add_queue_sheet());
  sheet->set_message(" \n\t \n");
  EXPECT_FALSE(sheet->can_add());
  // The sheet and the window are both asked directly, past the disabled button, so each path has
  // to turn the blank text away.
  wait(sheet->submit_task());
  wait(window->add_queued_response());
  EXPECT_EQ(count_requests("POST", "/rest/v1/agent_notification_queue"), 0U) << "blanks never reach the cloud";
  // A refused blank leaves the sheet open, so the person can type something.
  EXPECT_TRUE(window->show_add_queue_sheet());

  sheet->set_message("  Use the staging branch\n");
  // Taken just before the submit, as the base for the expected expiry. The view clock moves by
  // hand, so the time spent waiting doesn't count towards the difference.
  const models::Date asked_at = view_now();
  wait(sheet->submit_task());
  EXPECT_FALSE(window->show_add_queue_sheet());
  ASSERT_EQ(window->queue_items().size(), 1U);
  const models::QueuedResponse& added = window->queue_items().front();
  EXPECT_EQ(added.message, "Use the staging branch");
  ASSERT_TRUE(added.expires_at) << "a new entry never waits for ever";
  // The cloud keeps milliseconds.
  const auto off_by = *added.expires_at - (asked_at + std::chrono::hours(1));
  // The difference is compared by size alone, so the tolerance covers an expiry cut or rounded to
  // a whole millisecond.
  EXPECT_LT(std::chrono::abs(off_by), std::chrono::milliseconds(1)) << off_by.count() << " us";
  const auto rows = emulator_.rows("agent_notification_queue");
  ASSERT_EQ(rows.size(), 1U);
  // Checked in the cloud's row as well, so an expiry that existed just in the window would not
  // pass.
  EXPECT_FALSE(rows.front()["expires_at"].is_null());
  // The stored time falls a fraction of a millisecond short of the full hour, and whole minutes
  // are counted, which gives 59 and not 60.
  EXPECT_EQ(window->queue_rows().front()->property("expirationText").toString(), "Expires in 59m");

  // Each opening starts from an empty text.
  window->openAddQueueSheet();
  EXPECT_EQ(sheet->message(), "");
}

TEST_F(PingWindowTest, AFailedAddKeepsTheSheetAndItsText) {
  start_with_pings();
  auto window = make_window();
  wait(window->load());
  window->openAddQueueSheet();
  window->add_sheet()->set_message("Ship it");
  // Only the POST fails, so the alert comes from the add and not from a list that couldn't be
  // read.
  emulator_.add_fault(cloud::Fault{.method = "POST", .path = "/rest/v1/agent_notification_queue", .status = 500});
  wait(window->add_sheet()->submit_task());
  EXPECT_TRUE(window->show_error_alert());
  EXPECT_TRUE(window->show_add_queue_sheet());
  // The text is kept so the same entry can be tried again without retyping.
  EXPECT_EQ(window->add_sheet()->message(), "Ship it");
  // The busy mark must go after a failure too, or the sheet could not be submitted a second time.
  EXPECT_FALSE(window->add_sheet()->is_adding());
}

TEST_F(PingWindowTest, ARowRemovesItsAutoResponseAndTheQueueReloads) {
  start_with_pings();
  const auto kept = wait(state_->pings().queue_response("Keep this", std::nullopt));
  const auto removed = wait(state_->pings().queue_response("Remove this", std::nullopt));
  ASSERT_TRUE(kept && removed);
  auto window = make_window();
  wait(window->load());
  ASSERT_EQ(window->queue_rows().size(), 2);
  auto* row = qobject_cast<views::ping::QueueItemRowState*>(window->queue_rows()[1]);
  ASSERT_NE(row, nullptr);
  // Checks that the second row is the second response queued. If the order differed, the test
  // would remove the wrong entry, so it stops here.
  ASSERT_EQ(row->item().id, removed->id);

  // Held back from waiting, so the row can be seen in its busy state, where a second removal is
  // barred.
  auto removing = row->remove_task();
  EXPECT_TRUE(row->is_deleting());
  EXPECT_FALSE(row->remove_enabled());
  // The reload replaces the row: it is not read again.
  wait(std::move(removing));
  // Both rows are looked up: the removal must take out the one entry and leave its neighbour.
  EXPECT_TRUE(row_of("agent_notification_queue", removed->id).is_null());
  EXPECT_FALSE(row_of("agent_notification_queue", kept->id).is_null());
  EXPECT_EQ(queued(*window), (std::vector<std::string>{"Keep this"}));
}

TEST_F(PingWindowTest, AQueuedAnswerLeavesAConfirmationPingToThePerson) {
  start_with_pings();
  auto window = make_window();
  wait(window->load());
  window->openAddQueueSheet();
  // The queued text is one that would answer a yes-or-no question, so a service that matched on
  // text alone would use it here.
  window->add_sheet()->set_message("Yes");
  wait(window->add_sheet()->submit_task());
  // Seeded after the response is queued, so the entry is already waiting when the ping turns up
  // and the next load brings the two together.
  const std::string asked = seed_ping("Delete the production database?", {{"input_type", "confirmation"}});

  wait(window->load());
  EXPECT_EQ(row_of("agent_notifications", asked)["status"], "pending");
  // The status alone would not show a response written without a change of status, so the response
  // field is checked too.
  EXPECT_TRUE(row_of("agent_notifications", asked)["response"].is_null());
  EXPECT_EQ(messages(*window), (std::vector<std::string>{"Delete the production database?"}));
  EXPECT_EQ(queued(*window), (std::vector<std::string>{"Yes"})) << "the auto-response was not spent on it";
}

}  // namespace ping_window_tests
}  // namespace mw::test
