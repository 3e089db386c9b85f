// The main window's answer sheet over the real ping notification manager,
// with a scripted ping service behind it.

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <string>

#include "desktop/views/windows/ping/confirmation_answer.hpp"
#include "desktop/views/windows/ping/sheet_presenter.hpp"
#include "tests/desktop/state/ping/ping_fakes.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"

namespace mw::views::ping {
namespace {

using state::ping_test::PingManagerFixture;
using state::ping_test::settle;

// Drives the answer sheet from the manager's side and from the form's side and checks that the two
// stay in step. A test starts the manager, lets pings arrive and raises the manager's show flag;
// the presenter turns that into visibility, a form and a count. Answers and dismissals travel back
// through the manager to the scripted service, so settle() runs before their outcome is read. Both
// fixtures build the presenter on the first presenter() call, so it may meet a manager that
// already holds pings, and both destroy it while the base fixture still exists.
class PingSheetPresenterTest : public PingManagerFixture {
 protected:
  PingSheetPresenter& presenter() {
    if (!presenter_) presenter_ = std::make_unique<PingSheetPresenter>(manager(), clock_);
    return *presenter_;
  }
  ~PingSheetPresenterTest() override { presenter_.reset(); }

  std::unique_ptr<PingSheetPresenter> presenter_;
};

TEST_F(PingSheetPresenterTest, ShowsTheManagersPingOnlyWhileTheManagerWantsTheSheet) {
  start();
  arrive(ping("ping-1", "Deploy?", "confirmation"));
  EXPECT_FALSE(presenter().visible()) << "a ping that arrives only notifies";
  EXPECT_EQ(presenter().sheet()->form(), nullptr);
  // The presenter was built after the ping arrived, so this count has to come from what the
  // manager already held.
  EXPECT_EQ(presenter().pending_count(), 1);

  manager().set_show_response_sheet(true);
  EXPECT_TRUE(presenter().visible());
  EXPECT_EQ(presenter().sheet()->kind(), QStringLiteral("confirmation"));
  EXPECT_EQ(presenter().sheet()->form()->notification_id(), QStringLiteral("ping-1"));
}

TEST_F(PingSheetPresenterTest, DismissingOneOfTwoPingsShowsAFreshFormForTheOther) {
  start();
  arrive(ping("ping-1", "Deploy?", "confirmation"));
  arrive(ping("ping-2", "Which branch?", "text"));
  manager().set_show_response_sheet(true);
  // A QPointer turns null when its form is deleted, so the old form can be let go during settle()
  // without leaving a dangling pointer here.
  QPointer<AnswerForm> first = presenter().sheet()->form();
  ASSERT_TRUE(first);

  first->dismiss();
  settle();
  EXPECT_EQ(pings_.count("dismiss ping-1"), 1U);
  EXPECT_TRUE(presenter().visible());
  ASSERT_NE(presenter().sheet()->form(), nullptr);
  // If the old form is already gone, first.data() is null; the assertion above then keeps this
  // comparison from being null against null.
  EXPECT_NE(presenter().sheet()->form(), first.data());
  EXPECT_EQ(presenter().sheet()->form()->notification_id(), QStringLiteral("ping-2"));
  EXPECT_EQ(presenter().sheet()->kind(), QStringLiteral("text"));
  EXPECT_EQ(presenter().pending_count(), 1);

  presenter().sheet()->form()->dismiss();
  settle();
  EXPECT_FALSE(presenter().visible()) << "the last ping dismissed closes the sheet";
  EXPECT_EQ(presenter().pending_count(), 0);
}

TEST_F(PingSheetPresenterTest, AnAnswerGoesThroughTheManagerAndClosesTheSheet) {
  start();
  arrive(ping("ping-1", "Deploy?", "confirmation"));
  manager().set_show_response_sheet(true);
  auto* form = qobject_cast<ConfirmationAnswer*>(presenter().sheet()->form());
  ASSERT_NE(form, nullptr);

  form->answerYes();
  settle();
  ASSERT_EQ(pings_.responses.size(), 1U);
  EXPECT_EQ(pings_.responses.front().first, "ping-1");
  EXPECT_EQ(pings_.responses.front().second, "yes");
  EXPECT_FALSE(presenter().visible());
  EXPECT_TRUE(presenter().response_error().isEmpty());
}

TEST_F(PingSheetPresenterTest, ARefusedAnswerLeavesTheSheetOpenWithTheReason) {
  start();
  arrive(ping("ping-1", "Which branch?", "text"));
  manager().set_show_response_sheet(true);
  // Longer than an answer may be: the manager's check refuses it.
  manager().respond(std::string(10'001, 'a'));
  settle();
  // The text went straight to the manager, past the form and its own limit, so the empty list
  // shows the manager's check at work. The presenter is first built below, after the refusal, and
  // must still pick up the reason.
  EXPECT_TRUE(pings_.responses.empty());
  EXPECT_TRUE(presenter().visible());
  EXPECT_FALSE(presenter().response_error().isEmpty());
}

TEST_F(PingSheetPresenterTest, ClosingTheSheetFromOutsideKeepsThePing) {
  start();
  arrive(ping("ping-1", "Deploy?", "confirmation"));
  manager().set_show_response_sheet(true);
  ASSERT_TRUE(presenter().visible());

  // Hiding the sheet has to write back to the manager's flag; otherwise the manager would still
  // want a sheet that is no longer shown.
  presenter().set_visible(false);
  EXPECT_FALSE(presenter().visible());
  EXPECT_FALSE(manager().show_response_sheet());
  EXPECT_EQ(queued_ids(), std::vector<std::string>{"ping-1"});
  EXPECT_EQ(pings_.count("dismiss ping-1"), 0U);
}

class PingSheetPresenterExpiryTest : public PingManagerFixture {
 protected:
  ~PingSheetPresenterExpiryTest() override { presenter_.reset(); }

  PingSheetPresenter& presenter() {
    if (!presenter_) presenter_ = std::make_unique<PingSheetPresenter>(manager(), clock_, timers_);
    return *presenter_;
  }

  // Declared ahead of presenter_, because members are destroyed in reverse order and the presenter
  // is handed a reference to these timers.
  test::ManualViewTimers timers_{clock_};
  std::unique_ptr<PingSheetPresenter> presenter_;
};

TEST_F(PingSheetPresenterExpiryTest, TheCountDropsWhenAPingExpiresThoughTheQueueStaysTheSame) {
  start();
  presenter();
  arrive(ping("ping-soon", "Deploy?", "confirmation", std::chrono::minutes(2)));
  arrive(ping("ping-later", "Which branch?", "text", std::chrono::minutes(10)));
  ASSERT_EQ(presenter().pending_count(), 2);
  // The spy starts after both arrivals, so it counts expiries alone.
  QSignalSpy changed(&presenter(), &PingSheetPresenter::pendingCountChanged);
  const auto queue_before = queued_ids();

  timers_.advance(std::chrono::minutes(2));
  EXPECT_EQ(queued_ids(), queue_before) << "nothing left the queue";
  EXPECT_EQ(presenter().pending_count(), 1);
  EXPECT_EQ(changed.count(), 1) << "the badge hears of the expiry";

  // 2 + 8 minutes reaches the second ping's ten, which brings the second signal.
  timers_.advance(std::chrono::minutes(8));
  EXPECT_EQ(presenter().pending_count(), 0);
  EXPECT_EQ(changed.count(), 2);
}

}  // namespace
}  // namespace mw::views::ping
