// The ping settings screen: the shared "pingEnabled" switch, and the test
// ping made by the real ping service on the emulator, answered from its
// sheet or dismissed with it.

#include <gtest/gtest.h>

#include <QSettings>
#include <QTest>

#include <coroutine>
#include <string>
#include <utility>
#include <vector>

#include "desktop/views/windows/ping/confirmation_answer.hpp"
#include "desktop/views/windows/ping/plain_answer.hpp"
#include "desktop/views/windows/ping/settings_state.hpp"
#include "tests/desktop/views/ping/answer_sheet_test_support.hpp"
#include "tests/desktop/views/ping/ping_views_home.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace ping_settings_tests {

using views::ping::PingSettingsState;

// Runs the settings screen's state against three kinds of ping service: a stub for the switch, the
// real service wrapped in a recorder, and one whose answers are held back. Sending a test ping
// stores it in the screen and opens the answer sheet with a form for it. The form's answer or
// dismissal goes back through the screen to the service, and the tests compare the screen's flags
// with the calls recorded and the rows in the emulator. Calls made on the screen return tasks that
// can be awaited, while those made on a form do not, so the latter need settle before the cloud is
// read.
TEST(PingSettingsSwitch, PingsAreOnUntilSwitchedOffAndTheChoiceIsKept) {
  TempDir dir;
  const QString file = QString::fromStdString((dir.path() / "desktop.ini").string());
  // The screen needs a ping service to be built, but the switch does not use it, so sending fails
  // and the other calls simply succeed.
  class NoPings final : public views::ping::TestPings {
   public:
    state::ProviderTask<models::AgentNotification> send_test_notification() override {
      co_return std::unexpected(models::MarblewickError{});
    }
    state::ProviderTask<void> respond(std::string, std::string) override { co_return state::ProviderResult<void>{}; }
    state::ProviderTask<void> dismiss(std::string) override { co_return state::ProviderResult<void>{}; }
  } pings;
  ManualClock clock;
  {
    // The inner block ends the first QSettings object, whose destructor writes pending changes,
    // before the same file is opened again.
    QSettings preferences(file, QSettings::IniFormat);
    PingSettingsState screen(pings, &preferences, clock);
    EXPECT_TRUE(screen.ping_enabled()) << "no stored value reads as on";
    screen.set_ping_enabled(false);
    EXPECT_FALSE(screen.ping_enabled());
  }
  QSettings again(file, QSettings::IniFormat);
  EXPECT_EQ(again.value("pingEnabled"), QVariant(false)) << "stored under the shared key";
  PingSettingsState next(pings, &again, clock);
  EXPECT_FALSE(next.ping_enabled());

  // Without a settings object the switch still works but lives only in this screen. It starts as
  // on, although the file above holds false.
  PingSettingsState this_run_only(pings, nullptr, clock);
  EXPECT_TRUE(this_run_only.ping_enabled());
  this_run_only.set_ping_enabled(false);
  EXPECT_FALSE(this_run_only.ping_enabled());
}

// The texts come from static functions, so neither a screen nor a service is needed to read them.
TEST(PingSettingsTexts, TheScreenNamesTheTwoSetUpCommands) {
  EXPECT_EQ(PingSettingsState::setup_add_command(),
            "claude mcp add --transport stdio marblewick-ping -- marblewick-ping");
  EXPECT_EQ(PingSettingsState::setup_auth_command(), "marblewick-ping auth");
  EXPECT_EQ(PingSettingsState::test_label(), "Send Test Ping");
}

// The ping service's calls, with what reached them and what came back.
class RecordedTestPings final : public views::ping::TestPings {
 public:
  // The wrapped service is held by reference and not owned, so it has to outlive this recorder.
  explicit RecordedTestPings(views::ping::TestPings& inner) : inner_(inner) {}

  struct Answer {
    std::string id;
    std::string response;
    bool operator==(const Answer&) const = default;
  };
  std::vector<Answer> answers;
  std::vector<std::string> dismissed;
  // Calls of respond and dismiss that have returned.
  int finished = 0;

  state::ProviderTask<models::AgentNotification> send_test_notification() override {
    return inner_.send_test_notification();
  }
  state::ProviderTask<void> respond(std::string notification_id, std::string response) override {
    // Recorded as soon as the call is made and before the strings are moved on. An entry here
    // shows that the screen asked, not that the service has answered; finished tells the latter.
    answers.push_back({notification_id, response});
    return finish(this, inner_.respond(std::move(notification_id), std::move(response)));
  }
  state::ProviderTask<void> dismiss(std::string notification_id) override {
    dismissed.push_back(notification_id);
    return finish(this, inner_.dismiss(std::move(notification_id)));
  }

 private:
  // Being static, the coroutine takes the recorder as a pointer and owns the inner call as a
  // parameter, so the task stays alive in its frame until it is awaited. The recorder itself must
  // outlive the calls it has begun.
  static state::ProviderTask<void> finish(RecordedTestPings* self, state::ProviderTask<void> call) {
    auto done = co_await std::move(call);
    // Counts refused calls as well as successful ones, since the result is passed on without being
    // looked at.
    ++self->finished;
    co_return done;
  }

  views::ping::TestPings& inner_;
};

// The members are declared in the order they depend on each other: the screen refers to the
// recorder, which refers to the service. They are therefore built in that order and destroyed in
// reverse. The screen has no settings object, so these tests store no switch value.
class PingSettingsTest : public PingViewsHome {
 protected:
  // Until the screen's calls of respond and dismiss have all returned.
  void settle(int calls) {
    // The count runs from the start of the test, not from the last settle, so a test with two
    // calls would pass 1 and then 2. A failed assertion here leaves only this helper, and the test
    // itself goes on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorded_.finished >= calls; }, 30000)) << recorded_.finished;
  }

  views::ping::ServiceTestPings service_pings_{*pings_};
  RecordedTestPings recorded_{service_pings_};
  PingSettingsState screen_{recorded_, nullptr, view_clock_};
};

TEST_F(PingSettingsTest, TheTestPingOpensItsSheetAndItsAnswerReachesTheCloud) {
  // The task is kept instead of awaited at once, so that the busy state can be seen while the
  // request is still under way.
  auto testing = screen_.send_test_ping();
  EXPECT_TRUE(screen_.is_testing_ping());
  EXPECT_FALSE(screen_.test_button_enabled());
  wait(std::move(testing));
  EXPECT_FALSE(screen_.is_testing_ping());
  EXPECT_TRUE(screen_.test_button_enabled());
  EXPECT_FALSE(screen_.show_error());
  ASSERT_TRUE(screen_.test_notification());
  EXPECT_TRUE(screen_.show_test_response());
  const std::string id = screen_.test_notification()->id;
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "pending");
  EXPECT_FALSE(screen_.test_notification()->effective_options().value_or(std::vector<std::string>{}).empty());

  wait(screen_.respond_to_test("Option A"));
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "responded");
  EXPECT_EQ(row_of("agent_notifications", id)["response"], "Option A");
  // An answer given from this screen is stored without naming a device.
  EXPECT_TRUE(row_of("agent_notifications", id)["responded_device_id"].is_null());

  // Closing the sheet after the answer leaves the answer as it is.
  wait(screen_.dismiss_test_response());
  EXPECT_FALSE(screen_.show_test_response());
  EXPECT_FALSE(screen_.test_notification());
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "responded");
}

TEST_F(PingSettingsTest, DismissingTheSheetDismissesTheTestPingInTheCloud) {
  wait(screen_.send_test_ping());
  ASSERT_TRUE(screen_.test_notification());
  const std::string id = screen_.test_notification()->id;
  wait(screen_.dismiss_test_response());
  EXPECT_FALSE(screen_.show_test_response());
  EXPECT_FALSE(screen_.test_notification());
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "dismissed");
}

TEST_F(PingSettingsTest, AFailedTestShowsTheErrorAndLeavesTheEarlierPing) {
  wait(screen_.send_test_ping());
  ASSERT_TRUE(screen_.test_notification());
  const std::string first = screen_.test_notification()->id;
  // Closed by the platform: the ping is kept.
  screen_.set_show_test_response(false);
  EXPECT_TRUE(screen_.test_notification());

  // Makes the insert of the next ping fail with a server error whose text can be looked for in the
  // alert.
  emulator_.add_fault(cloud::Fault{.method = "POST",
                                   .path = "/rest/v1/agent_notifications",
                                   .status = 500,
                                   .body = R"({"message":"the server is down"})"});
  wait(screen_.send_test_ping());
  EXPECT_TRUE(screen_.show_error());
  EXPECT_FALSE(screen_.show_test_response());
  EXPECT_FALSE(screen_.is_testing_ping());
  EXPECT_NE(screen_.error_alert_message().toStdString().find("the server is down"), std::string::npos)
      << screen_.error_alert_message().toStdString();
  // The stored ping is replaced only by a successful send, so after the failure the screen still
  // has the first one, though its sheet stays closed.
  ASSERT_TRUE(screen_.test_notification());
  EXPECT_EQ(screen_.test_notification()->id, first);

  // The next press starts without the old message.
  screen_.set_show_error(false);
  emulator_.journal().clear_faults();
  auto next = screen_.send_test_ping();
  // Read before the task is awaited: the old message is cleared when the press begins, not when
  // the new ping arrives.
  EXPECT_EQ(screen_.error_message(), "");
  wait(std::move(next));
  EXPECT_NE(screen_.test_notification()->id, first);
}

TEST_F(PingSettingsTest, ARefusedAnswerShowsNothing) {
  wait(screen_.send_test_ping());
  ASSERT_TRUE(screen_.test_notification());
  const std::string id = screen_.test_notification()->id;
  // Goes straight to the service, past the recorder and the screen, so the screen still believes
  // that the ping is open when it tries to answer.
  ASSERT_TRUE(wait(service_pings_.dismiss(id)));
  wait(screen_.respond_to_test("Option A"));
  EXPECT_FALSE(screen_.show_error());
  EXPECT_EQ(screen_.error_message(), "");
  // A refused answer neither closes the sheet nor raises an alert, and the row keeps the status
  // "dismissed" that was there first.
  EXPECT_TRUE(screen_.show_test_response());
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "dismissed");
}

TEST_F(PingSettingsTest, TheSheetShowsTheTestPingAndStaysOpenAfterItsAnswer) {
  // The sheet object exists from the start and is the same one throughout; only its form comes and
  // goes, with null meaning that nothing is presented.
  views::ping::AnswerSheet& sheet = *screen_.answer_sheet();
  EXPECT_EQ(sheet.form(), nullptr) << "no sheet before the first test";
  wait(screen_.send_test_ping());
  ASSERT_TRUE(screen_.test_notification());
  const std::string id = screen_.test_notification()->id;
  ASSERT_NE(sheet.form(), nullptr);
  EXPECT_EQ(sheet.form()->notification().id, id);
  // The test ping asks nothing in particular: the plain form, with the
  // ping's suggested answers.
  EXPECT_EQ(sheet.kind(), "plain");
  auto* form = qobject_cast<views::ping::PlainAnswer*>(sheet.form());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->message(), "This is a test notification from Marblewick Ping!");
  EXPECT_EQ(form->suggestions(), (QStringList{"Looks good!", "Got it", "Test response"}));

  // The index counts from 0, so 1 picks "Got it". Choosing does not send by itself, which is why
  // send follows and only one answer is recorded.
  form->chooseSuggestion(1);
  form->send();
  // send returns nothing to await, so the row may be read only after the recorder has seen the
  // call come back.
  settle(1);
  EXPECT_EQ(recorded_.answers, (std::vector<RecordedTestPings::Answer>{{id, "Got it"}})) << "answered once";
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "responded");
  EXPECT_EQ(row_of("agent_notifications", id)["response"], "Got it");
  // Open and idle, on the same form.
  EXPECT_TRUE(screen_.show_test_response());
  // The pointer is compared, not just the contents: answering must leave the presented form in
  // place, or the pointer used below would no longer be the one on show.
  EXPECT_EQ(sheet.form(), form);
  EXPECT_FALSE(form->is_responding());
  EXPECT_FALSE(screen_.show_error());

  // Closing it afterwards does not take the answer back.
  form->dismiss();
  EXPECT_FALSE(screen_.show_test_response());
  EXPECT_EQ(sheet.form(), nullptr);
  // The form's dismissal closes the sheet, but because the ping was answered the screen makes no
  // dismiss call to the service.
  EXPECT_TRUE(recorded_.dismissed.empty());
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "responded");
}

TEST_F(PingSettingsTest, TheSheetsDismissDismissesTheTestPingInTheCloud) {
  wait(screen_.send_test_ping());
  ASSERT_TRUE(screen_.test_notification());
  const std::string id = screen_.test_notification()->id;
  ASSERT_NE(screen_.answer_sheet()->form(), nullptr);
  screen_.answer_sheet()->form()->dismiss();
  // The screen and the sheet are cleared at once, before the cloud has replied. Only the row's
  // status has to wait for settle.
  EXPECT_FALSE(screen_.show_test_response());
  EXPECT_FALSE(screen_.test_notification());
  EXPECT_EQ(screen_.answer_sheet()->form(), nullptr);
  settle(1);
  EXPECT_EQ(recorded_.dismissed, std::vector<std::string>{id});
  EXPECT_TRUE(recorded_.answers.empty());
  EXPECT_EQ(row_of("agent_notifications", id)["status"], "dismissed");
}

TEST_F(PingSettingsTest, ASheetClosedByThePlatformComesBackWithAFreshForm) {
  wait(screen_.send_test_ping());
  auto* first = qobject_cast<views::ping::PlainAnswer*>(screen_.answer_sheet()->form());
  ASSERT_NE(first, nullptr);
  // Leaves typed text behind, so that an old form being shown again could be told from a new one.
  first->set_response("typed");
  screen_.set_show_test_response(false);
  EXPECT_EQ(screen_.answer_sheet()->form(), nullptr);
  EXPECT_TRUE(screen_.test_notification()) << "the ping is kept";
  EXPECT_TRUE(recorded_.dismissed.empty()) << "only the sheet's own dismissal reaches the cloud";

  // Showing the sheet again presents the kept ping in a newly set up form, so the id is the same
  // while the typed text is gone. The first pointer is not used after the sheet was closed.
  screen_.set_show_test_response(true);
  auto* again = qobject_cast<views::ping::PlainAnswer*>(screen_.answer_sheet()->form());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->notification().id, screen_.test_notification()->id);
  EXPECT_EQ(again->response(), "") << "a new presentation starts from the initial state";
}

// A test ping that asks yes or no, and answers that wait until released.
class HeldTestPings final : public views::ping::TestPings {
 public:
  explicit HeldTestPings(const ManualClock& clock) : clock_(clock) {}

  std::vector<std::string> responses;
  std::vector<std::string> dismissed;

  state::ProviderTask<models::AgentNotification> send_test_notification() override {
    co_return answer_sheets::ping_of("confirmation", clock_, "test-ping");
  }
  state::ProviderTask<void> respond(std::string, std::string response) override {
    // The answer is recorded before the wait, so a test can see what was given while the call is
    // still unfinished.
    responses.push_back(std::move(response));
    co_await Gate{this};
    co_return state::ProviderResult<void>{};
  }
  state::ProviderTask<void> dismiss(std::string notification_id) override {
    dismissed.push_back(std::move(notification_id));
    co_return state::ProviderResult<void>{};
  }
  void release() {
    // The handle is taken out before it is resumed, so a second release finds nothing and a
    // coroutine that waits again while running can store a new handle. With no answer waiting this
    // does nothing.
    if (auto waiting = std::exchange(waiting_, nullptr)) waiting.resume();
  }

 private:
  // Never ready, so awaiting it always suspends and leaves the handle with the service, where
  // release finds it.
  struct Gate {
    HeldTestPings* pings;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { pings->waiting_ = handle; }
    void await_resume() const noexcept {}
  };

  const ManualClock& clock_;
  // There is room for one waiting answer, so a test has to release it before giving another.
  std::coroutine_handle<> waiting_;
};

TEST(PingSettingsSheet, ADismissalWhileTheAnswerIsOnItsWayDoesNotOvertakeIt) {
  ManualClock clock;
  HeldTestPings pings(clock);
  PingSettingsState screen(pings, nullptr, clock);
  wait(screen.send_test_ping());
  auto* card = qobject_cast<views::ping::ConfirmationAnswer*>(screen.answer_sheet()->form());
  ASSERT_NE(card, nullptr);
  // The answer runs as far as the gate and stops there: "yes" is recorded, and the card remains in
  // its responding state.
  card->answerYes();
  EXPECT_EQ(pings.responses, std::vector<std::string>{"yes"});
  EXPECT_TRUE(card->is_responding());
  // Closes the sheet while the answer is still pending. The screen has to remember that an answer
  // was given, because no reply has come back yet to tell it so.
  card->dismiss();
  EXPECT_FALSE(screen.show_test_response());
  EXPECT_TRUE(pings.dismissed.empty()) << "the answer given is not replaced by a dismissal";
  // Lets the answer finish after the sheet is gone. The check is repeated afterwards because a
  // dismissal put off until the reply would show up only now.
  pings.release();
  EXPECT_TRUE(pings.dismissed.empty());
}

}  // namespace ping_settings_tests
}  // namespace mw::test
