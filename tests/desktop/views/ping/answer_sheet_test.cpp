// The sheet: which form a ping gets, one form per ping (what the user typed
// survives the sheet being shown again), and the sending every form shares.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/views/windows/ping/answer_sheet.hpp"
#include "desktop/views/windows/ping/choice_answer.hpp"
#include "desktop/views/windows/ping/plain_answer.hpp"
#include "desktop/views/windows/ping/text_answer.hpp"
#include "tests/desktop/views/ping/answer_sheet_test_support.hpp"

namespace mw::test {
namespace answer_sheet_tests {

using answer_sheets::ping_of;
using answer_sheets::Presenter;
using views::ping::AnswerKind;
using views::ping::AnswerSheet;

// Matching is exact and case-sensitive: "Choice" and "TEXT" get the plain form, as do an absent,
// an empty and an unknown type.
TEST(PingAnswerSheet, TheInputTypeChoosesTheFormExactly) {
  ManualClock clock;
  struct Case {
    std::optional<std::string> input_type;
    AnswerKind kind;
    const char* name;
  };
  const std::vector<Case> cases = {
      {std::nullopt, AnswerKind::plain, "plain"},
      {"", AnswerKind::plain, "plain"},
      {"notify", AnswerKind::plain, "plain"},
      {"Choice", AnswerKind::plain, "plain"},
      {"TEXT", AnswerKind::plain, "plain"},
      {"confirmation", AnswerKind::confirmation, "confirmation"},
      {"choice", AnswerKind::choice, "choice"},
      {"multi_select", AnswerKind::multi_select, "multi_select"},
      {"text", AnswerKind::text, "text"},
      {"secure_text", AnswerKind::secure_text, "secure_text"},
      {"questions", AnswerKind::questions, "questions"},
  };
  Presenter presenter;
  for (const auto& c : cases) {
    // The id is built from the type, so an absent type gives "ping-absent" and an empty one
    // "ping-". The id check below then shows that the form belongs to this very ping.
    const auto ping = ping_of(c.input_type, clock, "ping-" + c.input_type.value_or("absent"));
    EXPECT_EQ(views::ping::answer_kind_for(ping), c.kind) << c.input_type.value_or("(absent)");
    // A new sheet for each case, so no form is carried over from the case before.
    AnswerSheet sheet(clock, presenter.respond_action(), presenter.dismiss_action());
    sheet.show(ping);
    ASSERT_NE(sheet.form(), nullptr);
    EXPECT_EQ(sheet.kind(), QString::fromUtf8(c.name)) << c.input_type.value_or("(absent)");
    EXPECT_EQ(sheet.form()->notification_id().toStdString(), ping.id);
  }
}

TEST(PingAnswerSheet, TextAndSecureTextShareOneFormTheSecondMasked) {
  ManualClock clock;
  Presenter presenter;
  AnswerSheet sheet(clock, presenter.respond_action(), presenter.dismiss_action());
  sheet.show(ping_of("text", clock, "a"));
  auto* text = qobject_cast<views::ping::TextAnswer*>(sheet.form());
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->is_secure());
  // The different id makes this another ping, so the sheet must replace the first form; the
  // pointer to that form is not used after this.
  sheet.show(ping_of("secure_text", clock, "b"));
  auto* secret = qobject_cast<views::ping::TextAnswer*>(sheet.form());
  ASSERT_NE(secret, nullptr);
  EXPECT_TRUE(secret->is_secure());
}

TEST(PingAnswerSheet, ShowingTheSamePingAgainKeepsWhatTheUserTyped) {
  ManualClock clock;
  Presenter presenter;
  AnswerSheet sheet(clock, presenter.respond_action(), presenter.dismiss_action());
  auto ping = ping_of("text", clock);
  ping.default_value = "the default";
  sheet.show(ping);
  auto* form = qobject_cast<views::ping::TextAnswer*>(sheet.form());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->text(), QStringLiteral("the default"));
  // The typed text differs from the default, so a form rebuilt from the ping would show up as "the
  // default" again.
  form->set_text(QStringLiteral("typed by the user"));

  // The spy starts after the first show, which had to create a form, so that change is not
  // counted.
  QSignalSpy replaced(&sheet, &AnswerSheet::formChanged);
  sheet.show(ping);
  // The same object must still be there: a new form with the text copied over would fail here.
  EXPECT_EQ(sheet.form(), form);
  EXPECT_EQ(replaced.count(), 0);
  EXPECT_EQ(form->text(), QStringLiteral("typed by the user"));
}

TEST(PingAnswerSheet, AChoiceKeepsTheUsersPickWhenShownAgain) {
  ManualClock clock;
  Presenter presenter;
  AnswerSheet sheet(clock, presenter.respond_action(), presenter.dismiss_action());
  auto ping = ping_of("choice", clock);
  ping.options = std::vector<std::string>{"a", "b", "c"};
  ping.default_selection = "a";
  sheet.show(ping);
  auto* form = qobject_cast<views::ping::ChoiceAnswer*>(sheet.form());
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->selected_index(), 0);
  // Row 2 is not the default row 0, so applying the default again on the second show would be
  // noticed.
  form->select(2);
  sheet.show(ping);
  EXPECT_EQ(form->selected_index(), 2);
}

// The presenter drops a dismissed ping and shows the next pending one.
TEST(PingAnswerSheet, DismissingOneOfTwoPingsShowsAFreshFormForTheOther) {
  ManualClock clock;
  std::vector<models::AgentNotification> pending = {ping_of(std::nullopt, clock, "first"),
                                                    ping_of(std::nullopt, clock, "second")};
  // Declared before it is filled because the dismiss action needs the sheet that is being built
  // with it. The action reads the pointer by reference and runs only after the assignment.
  std::unique_ptr<AnswerSheet> sheet;
  Presenter presenter;
  sheet = std::make_unique<AnswerSheet>(clock, presenter.respond_action(), [&] {
    // This runs inside the dismiss() of the form on show, and the sheet then replaces that form.
    // The old form therefore has to last until its own call has returned.
    pending.erase(pending.begin());
    if (pending.empty()) {
      sheet->clear();
    } else {
      sheet->show(pending.front());
    }
  });
  sheet->show(pending.front());
  auto* first = qobject_cast<views::ping::PlainAnswer*>(sheet->form());
  ASSERT_NE(first, nullptr);
  first->set_response(QStringLiteral("half an answer"));

  // The whole change happens within this call: "first" leaves the list and the sheet shows
  // "second" before dismiss() returns.
  first->dismiss();
  auto* second = qobject_cast<views::ping::PlainAnswer*>(sheet->form());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->notification_id(), QStringLiteral("second"));
  // The half-typed answer belonged to the first ping and must not move to the next one, though
  // both are of the same kind.
  EXPECT_EQ(second->response(), QString());
  EXPECT_FALSE(second->is_responding());

  // The list is now empty, so the action clears the sheet, which leaves neither a form nor a kind.
  second->dismiss();
  EXPECT_EQ(sheet->form(), nullptr);
  EXPECT_EQ(sheet->kind(), QString());
  EXPECT_TRUE(presenter.responses.empty());
}

TEST(PingAnswerSheet, TheRespondActionRunsOnceWithTheTextWhileTheFormIsResponding) {
  ManualClock clock;
  Presenter presenter;
  // Set before sending: the presenter's coroutine then stops after recording the response, which
  // keeps the form in its responding state for the checks below.
  presenter.hold = true;
  AnswerSheet sheet(clock, presenter.respond_action(), presenter.dismiss_action());
  sheet.show(ping_of(std::nullopt, clock));
  auto* form = qobject_cast<views::ping::PlainAnswer*>(sheet.form());
  ASSERT_NE(form, nullptr);
  // Attached before the first send, so it sees the change in both directions.
  QSignalSpy responding(form, &views::ping::AnswerForm::isRespondingChanged);
  form->set_response(QStringLiteral("ship it"));
  EXPECT_EQ(form->send_label(), QStringLiteral("Send"));

  form->send();
  ASSERT_TRUE(presenter.waiting());
  EXPECT_TRUE(form->is_responding());
  EXPECT_FALSE(form->can_send());
  EXPECT_EQ(form->send_label(), QStringLiteral("Sending..."));
  form->send();  // a second press while the first is in flight
  // The presenter records a response before it waits, so a second run of the action would already
  // show here as a second entry.
  EXPECT_EQ(presenter.responses, std::vector<std::string>{"ship it"});

  // Resumes the waiting coroutine directly, and the form finishes within this call; the checks
  // that follow need no event loop.
  presenter.release();
  EXPECT_FALSE(form->is_responding());
  EXPECT_TRUE(form->can_send());
  EXPECT_EQ(form->send_label(), QStringLiteral("Send"));
  // One change to responding at the first send and one back at the release; the ignored second
  // press adds none.
  EXPECT_EQ(responding.count(), 2);
  EXPECT_EQ(presenter.responses, std::vector<std::string>{"ship it"});
  EXPECT_EQ(presenter.dismissals, 0);
  // The form stays as it was: closing it is the presenter's business.
  EXPECT_EQ(sheet.form(), form);
  EXPECT_EQ(form->response(), QStringLiteral("ship it"));
}

TEST(PingAnswerSheet, AResponseInFlightEndsWhenTheFormIsGone) {
  ManualClock clock;
  Presenter presenter;
  presenter.hold = true;
  // Held by pointer so that the test can destroy the sheet, and its form with it, while the
  // presenter lives on.
  auto sheet = std::make_unique<AnswerSheet>(clock, presenter.respond_action(), presenter.dismiss_action());
  sheet->show(ping_of(std::nullopt, clock));
  auto* form = qobject_cast<views::ping::PlainAnswer*>(sheet->form());
  ASSERT_NE(form, nullptr);
  form->set_response(QStringLiteral("answer"));
  form->send();
  ASSERT_TRUE(presenter.waiting());
  // The response is still suspended here. Its coroutine refers only to the presenter, so it can be
  // resumed, but whatever follows in the form must not touch the destroyed object.
  sheet.reset();
  presenter.release();
  EXPECT_EQ(presenter.responses, std::vector<std::string>{"answer"});
}

TEST(PingAnswerSheet, DismissIsUsableWhileRespondingAndAfterExpiry) {
  ManualClock clock;
  Presenter presenter;
  presenter.hold = true;
  AnswerSheet sheet(clock, presenter.respond_action(), presenter.dismiss_action());
  sheet.show(ping_of(std::nullopt, clock));
  auto* form = qobject_cast<views::ping::PlainAnswer*>(sheet.form());
  ASSERT_NE(form, nullptr);
  form->set_response(QStringLiteral("answer"));
  form->send();
  // Dismissing runs the presenter's action at once and does not wait for the response in flight.
  form->dismiss();
  EXPECT_EQ(presenter.dismissals, 1);
  // Ends the response first, so that from here on only the expiry can keep the form from sending.
  presenter.release();

  // ping_of() sets the expiry one hour after creation, so this lands exactly on it, and that
  // instant already counts as expired.
  clock.advance(std::chrono::hours(1));
  EXPECT_TRUE(form->is_expired());
  EXPECT_FALSE(form->can_send());
  // Called although can_send() is false: send() itself has to refuse, so the list of responses
  // stays at one entry.
  form->send();
  form->dismiss();
  EXPECT_EQ(presenter.dismissals, 2);
  EXPECT_EQ(presenter.responses, std::vector<std::string>{"answer"});
}

}  // namespace answer_sheet_tests
}  // namespace mw::test
